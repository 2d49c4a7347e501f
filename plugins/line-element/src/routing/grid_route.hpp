#pragma once
// The best-first search of the router over a sparse grid of guide lines: obstacle edges plus
// clearance, outline vertices, corridor midlines, the two ends and their midpoint.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <varkel_plugin_line_element/routing.hpp>

namespace varkel_plugin_line_element::routing::grid_route {

// The direction of the last move.
enum class Dir : std::uint8_t { None = 0, PlusX = 1, MinusX = 2, PlusY = 3, MinusY = 4 };

// The grid points from s_prime's node to g_prime's, uncleaned; none when the goal is not
// reached within kMaxGridExpansions.
[[nodiscard]] std::optional<Route> search(std::span<const Obstacle> grown, Vec2 s_prime, Vec2 g_prime,
                                          std::optional<Side> start_side, float deviation_weight);

}  // namespace varkel_plugin_line_element::routing::grid_route
