#pragma once
// The grid entity every board has: the board's load puts it in unless the document already
// spawns one.
#include <vector>

#include <varkel_base/json.hpp>

namespace varkel_plugin_grid::default_grid {

using varkel_base::json::Json;

// The records of a grid that covers any board, drawn behind everything.
[[nodiscard]] std::vector<Json> records();

// Whether a spawn's record is the grid component's.
[[nodiscard]] bool is_grid_record(const Json& record);

}  // namespace varkel_plugin_grid::default_grid
