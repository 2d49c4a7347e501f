#pragma once
// Elbow routes between two points in world units: axis-parallel polylines that leave and
// enter through required sides and avoid the obstacles between. Cheap fixed shapes first;
// a best-first search over guide lines derived from the obstacles when none is valid or a
// deviation weight asks for it. Pure functions; the caller's obstacle list is never changed.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_plugin_line_element/binding.hpp>

namespace varkel_plugin_line_element::routing {

using binding::Side;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;

using Route = std::vector<Vec2>;

struct Obstacle {
  std::optional<std::vector<Vec2>> outline;  // the exact polygon; none: the bounds are the shape
  BoundingBox bounds;
};

// Obstacles are grown by this, and guide lines run this far outside the grown boxes.
inline constexpr float kClearance = 12.0f;
inline constexpr float kSearchMargin = 200.0f;
inline constexpr float kTurnCost = 20.0f;
// The grid search gives up after this many expansions; the fallback then answers.
inline constexpr std::size_t kMaxGridExpansions = 250'000;

// Maximum leg length 48, deviation weight 0.
[[nodiscard]] std::optional<Route> route_orthogonal(std::optional<Side> start_side, std::optional<Side> end_side,
                                                    std::span<const Obstacle> obstacles, Vec2 start, Vec2 end);
// A route's first point is exactly start and its last exactly end. None without obstacles in
// the window, or when nothing valid is found.
[[nodiscard]] std::optional<Route> route_orthogonal_with_options(std::optional<Side> start_side,
                                                                 std::optional<Side> end_side,
                                                                 std::span<const Obstacle> obstacles, Vec2 start,
                                                                 Vec2 end, float max_leg_length,
                                                                 float deviation_weight);

// 48 from a taxicab distance of 160 on (a jump), else a quarter of it within 8..48.
[[nodiscard]] float leg_length(Vec2 start, Vec2 end);
[[nodiscard]] Vec2 side_normal(Side side);

[[nodiscard]] Route simple_elbow(bool horizontal_first, Vec2 a, Vec2 b);
[[nodiscard]] Route z_shape(bool horizontal_first, Vec2 a, Vec2 b);
// Inserts a leg of length len out of each given side (the end first).
void apply_entry_legs_with_len(Route& route, std::optional<Side> start_side, std::optional<Side> end_side, float len);
// Drops the middle points of straight runs, then points within 0.5 of the last kept one.
[[nodiscard]] Route simplify_path(std::span<const Vec2> route);

[[nodiscard]] std::size_t count_turns(std::span<const Vec2> route);
// Length + 20 per turn + (1 − len/18)·24 for each short interior segment of a longer route.
[[nodiscard]] float score_path(std::span<const Vec2> route);
[[nodiscard]] bool segment_matches_start_leg(Side side, Vec2 a, Vec2 b);
[[nodiscard]] bool segment_matches_end_leg(Side side, Vec2 a, Vec2 b);

// Whether the segment runs through the box shrunk by 0.5 on every side (an empty shrunk box
// is never crossed); a segment that only ends at the box does not cross it.
[[nodiscard]] bool segment_crosses_aabb(const BoundingBox& box, Vec2 a, Vec2 b);
[[nodiscard]] bool point_on_or_inside_aabb(const BoundingBox& box, Vec2 p);
// Even-odd.
[[nodiscard]] bool point_in_polygon(std::span<const Vec2> polygon, Vec2 p);
// For axis-parallel segments: running along an edge or outside is free.
[[nodiscard]] bool segment_blocked(const Obstacle& obstacle, Vec2 a, Vec2 b);
// window and grown hold the same obstacles, as given and grown by the clearance. The route
// may cross the box holding its first (last) point only along the required side's leg.
[[nodiscard]] bool polyline_blocked_with_endpoint_legs(std::span<const Vec2> route,
                                                       std::span<const Obstacle> window,
                                                       std::span<const Obstacle> grown,
                                                       std::optional<Side> start_side, std::optional<Side> end_side);
// Replaces detours by elbows where that saves a turn, a point, or more than 0.5 of score.
[[nodiscard]] Route canonicalize_route(std::span<const Vec2> route, std::span<const Obstacle> window,
                                       std::span<const Obstacle> grown, std::optional<Side> start_side,
                                       std::optional<Side> end_side);

namespace grid_route {

// The lines of the search grid, ascending, none within 0.5 of another: the ends and their
// midpoint, each grown obstacle's edges plus clearance, outline vertices, and the midlines of
// gaps between neighbouring obstacles (more than 1 and at most 400 wide between guides).
struct GuideLines {
  std::vector<float> xs;
  std::vector<float> ys;
};
[[nodiscard]] GuideLines collect_guide_lines(std::span<const Obstacle> grown, Vec2 s_prime, Vec2 g_prime);

// The best-first search over those lines: the grid points from s_prime's node to g_prime's,
// uncleaned; none when the goal is not reached within kMaxGridExpansions. Among paths of equal
// cost, the one a binary heap run as the standard library runs one hands out first.
[[nodiscard]] std::optional<Route> search(std::span<const Obstacle> grown, Vec2 s_prime, Vec2 g_prime,
                                          std::optional<Side> start_side, float deviation_weight);

// Two of the ways search answers, each over the whole grid. The exact one breaks ties among
// queued states as that heap does; the other hands its states out of a cheaper queue and answers
// only when that cannot have made a difference: never two queued states of the order it hands
// out, never an order below the one its buckets are sorted against (a consistent estimate sends
// none). Where it can, search first leaves out the states that no route of the cheapest cost
// passes through, and so expands far fewer.
enum class Undecided : std::uint8_t { EqualOrders, OrderBelowLast };
[[nodiscard]] std::optional<Route> search_exact(std::span<const Obstacle> grown, Vec2 s_prime, Vec2 g_prime,
                                                std::optional<Side> start_side, float deviation_weight);
[[nodiscard]] std::expected<std::optional<Route>, Undecided> search_without_ties(std::span<const Obstacle> grown,
                                                                                 Vec2 s_prime, Vec2 g_prime,
                                                                                 std::optional<Side> start_side,
                                                                                 float deviation_weight);

}  // namespace grid_route

}  // namespace varkel_plugin_line_element::routing
