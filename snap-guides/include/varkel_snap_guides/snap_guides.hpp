#pragma once
// Pulling a moved or resized box into line with the edges and centres of nearby boxes, and
// the guide lines that show each alignment. Knows boxes and numbers only: the caller
// gathers the candidates (nearest first) and places the offsets. Every distance is in
// world units; each threshold is a number of screen pixels divided by the zoom.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_snap_guides {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::preview::Colour;
using varkel_core::preview::GuideLine;

inline constexpr Colour kGuideColour{0.231f, 0.51f, 0.965f, 1.0f};
inline constexpr Colour kDistributionColour{0.957f, 0.263f, 0.212f, 1.0f};

// Another candidate takes a match over only when it is closer than this share of the
// current distance, so that the guide does not flicker between near neighbours.
inline constexpr float kHysteresis = 0.9f;

// A box to align with: the element's 64-bit key and its world box.
struct SnapCandidate {
  std::uint64_t key = 0;
  BoundingBox bounds;
};

// What a snap found: the guides to draw and the offsets to add on each matched axis.
struct SnapResult {
  std::vector<GuideLine> guides;
  std::optional<float> offset_x;
  std::optional<float> offset_y;
};

// The corners (min-min, max-min, min-max, max-max) and then the centre.
[[nodiscard]] std::array<Vec2, 5> box_points(const BoundingBox& box);

// The distance between the centres of the two boxes.
[[nodiscard]] float bounds_distance(const BoundingBox& a, const BoundingBox& b);

// Aligns any of the moving box's five points with any of each candidate's, within one
// screen pixel.
[[nodiscard]] SnapResult calculate_snap_guides_with_threshold(const BoundingBox& moving,
                                                              std::span<const SnapCandidate> candidates, float zoom);

// Aligns the edges a resize handle moves (the centre on an axis it does not move, where
// only centres are compared) within eight screen pixels. A direction is -1 for the min
// edge, +1 for the max edge and 0 when the handle leaves that axis alone: that axis is
// then never compared.
[[nodiscard]] SnapResult calculate_resize_snap_guides(const BoundingBox& resized, int direction_x, int direction_y,
                                                      std::span<const SnapCandidate> candidates, float zoom);

// The guides of an alignment on one axis: vertical lines (at x) when `vertical`, else
// horizontal ones. `points` are the moving box's five points before the offset; every
// candidate point within `tolerance` of a shifted moving point extends the guide at its
// coordinate. A centre guide between two edge guides on either side is dropped.
[[nodiscard]] std::vector<GuideLine> axis_guide_lines(bool vertical, std::span<const Vec2> points,
                                                      std::span<const SnapCandidate> candidates, float offset,
                                                      float centre_line, float tolerance);

}  // namespace varkel_snap_guides
