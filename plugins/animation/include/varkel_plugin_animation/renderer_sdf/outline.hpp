#pragma once
// The geometry of an animation's bake: shape items as cubic outlines, strokes cut into
// dashes, and cubic outlines as the quadratic curves the signed-distance shader measures, in
// the composition's unit square. Plain values in, plain values out.
#include <cstdint>
#include <utility>
#include <vector>

#include <varkel_plugin_animation/lottie/model.hpp>

namespace varkel_plugin_animation::renderer_sdf {

using lottie::Affine;
using lottie::BezierPath;
using lottie::Vec2;

// The tangent length of a quarter circle of radius 1 drawn as one cubic.
inline constexpr float kKappa = 0.5522848f;
// More sides than any drawing needs; a star's point count is clamped to it.
inline constexpr std::uint32_t kMaxStarPoints = 1000;

struct Cubic {
  Vec2 p0, p1, p2, p3;
  friend bool operator==(const Cubic&, const Cubic&) = default;
};

[[nodiscard]] Vec2 eval_cubic(const Cubic& cubic, float t);
// De Casteljau at t: the part before and the part after.
[[nodiscard]] std::pair<Cubic, Cubic> split_cubic_at(const Cubic& cubic, float t);

// The path of a "Path" item at frame t: keyframes blended vertex by vertex over the shorter
// of the two, eased by the earlier keyframe, closed as it is.
[[nodiscard]] BezierPath path_at_time(const lottie::Value<BezierPath>& value, float t);
[[nodiscard]] BezierPath rect_outline(Vec2 position, Vec2 size, float roundness);
[[nodiscard]] BezierPath ellipse_outline(Vec2 position, Vec2 size);
// The polystar's values at frame t.
[[nodiscard]] BezierPath star_outline(const lottie::Polystar& star, float t);

// Appends the path's quadratics (start, control, end) under the transform, divided by the
// composition's size; gives how many. A segment with a point that is not finite there is
// skipped: the grid would list it in its first cell.
std::uint32_t add_bezier_curves(const BezierPath& path, const Affine& transform, std::vector<Vec2>& curves, float width,
                                float height);

struct DashResult {
  std::vector<BezierPath> dashes;  // open paths, already transformed
  bool too_many = false;           // more dashes than a stroke may have: draw it undashed
};
// An outline that would need more dashes than this is stroked undashed: a tiny pattern on a
// long outline would walk without end.
inline constexpr std::size_t kMaxDashes = 10000;
[[nodiscard]] DashResult dash_outline(const BezierPath& path, const Affine& transform, const std::vector<float>& pattern,
                                      float offset);

}  // namespace varkel_plugin_animation::renderer_sdf
