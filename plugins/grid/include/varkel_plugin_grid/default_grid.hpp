#pragma once
// The grid entity every board has: the board's load puts it in unless the document already
// spawns one.
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_grid::default_grid {

using varkel_base::json::Json;

// The records of a grid that covers any board, drawn behind everything.
[[nodiscard]] std::vector<Json> records();

// Whether an entity of the world draws a grid.
[[nodiscard]] bool has_grid(const varkel_core::world::VoskWorld& world);

}  // namespace varkel_plugin_grid::default_grid
