#pragma once
// From a captured pointer path to the stroke a record stores: pre-smoothing (pen only),
// simplification that follows the zoom, smoothing that keeps corners, the fix of the hook a
// pointer draws as it lifts, and Bezier handles from a centripetal Catmull-Rom spline. Each
// step is a pure function of the points; only the simplification works in doubles.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include <varkel_plugin_pen_element/components.hpp>

namespace varkel_plugin_pen_element::stroke_points {

using components::Vec2;
using components::VertexHandles;

// Simplification tolerance in world units: 0.8 screen pixels, within [0.15, 2.5].
[[nodiscard]] double tol(float zoom);

// A radial-distance pass, then Ramer-Douglas-Peucker, both on squared distances; two points
// or fewer come back unchanged.
[[nodiscard]] std::vector<Vec2> simplify_points(std::span<const Vec2> points, double tolerance);

// Five passes of the (1/4, 1/2, 1/4) kernel over the interior points; the ends stay.
[[nodiscard]] std::vector<Vec2> pre_smooth(std::span<const Vec2> points);

// One pass of the same kernel at gentle turns only; sharp turns and repeated points stay.
[[nodiscard]] std::vector<Vec2> smooth_keeping_corners(std::span<const Vec2> points);
// Point j of that pass, which reads only its two neighbours: a list that grows at its end
// changes only its last points.
[[nodiscard]] Vec2 corner_smoothed(std::span<const Vec2> points, std::size_t j);

// A short last segment that turns back by more than 60 degrees is laid onto the
// continuation of the segment before it.
void fix_tail_hook(std::vector<Vec2>& points);

// The pen's pipeline: empty for one point or none, two points unchanged.
[[nodiscard]] std::vector<Vec2> build_pen_points(std::span<const Vec2> points, float zoom);

// The highlighter's pipeline: no pre-smoothing, and simplification only when asked for.
[[nodiscard]] std::vector<Vec2> build_highlighter_points(std::span<const Vec2> points, bool simplify, float zoom);

// One entry per point for four points or more (the first has only `out`, the last only
// `in`); none for fewer, which are drawn straight.
[[nodiscard]] std::optional<std::vector<VertexHandles>> build_handles(std::span<const Vec2> points);
// The same for four points or more, recomputing only the segments from first_segment on:
// each reads the points from one before its start to one after its end, so the handles of a
// list changed from point j on are those from segment j - 2 on. Resized to one per point.
void build_handles_from(std::span<const Vec2> points, std::vector<VertexHandles>& handles, std::size_t first_segment);

}  // namespace varkel_plugin_pen_element::stroke_points
