#pragma once
// Distances from a point to the pieces ink strokes are drawn with: a straight segment and a
// cubic Bezier segment (sampled). The line element's hit test may share them.
#include <cstddef>

#include <varkel_core/vec2.hpp>

namespace varkel_plugin_eraser::distance {

using varkel_core::Vec2;

// |p - a| for a segment shorter than 1e-5, else the distance to its nearest point.
[[nodiscard]] float point_to_segment_distance(Vec2 p, Vec2 a, Vec2 b);

// The samples of a curve after its start: (control polygon plus chord) / 6, within [64, 256];
// 256 when that length is not finite.
[[nodiscard]] std::size_t bezier_steps(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3);

// The least distance to B(i / n), i = 0 .. n, n = bezier_steps; a distance that is not a
// number never counts, and none at all gives the largest finite float.
[[nodiscard]] float point_to_bezier_distance(Vec2 p, Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3);

}  // namespace varkel_plugin_eraser::distance
