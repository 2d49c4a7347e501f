#pragma once
// Equal spacing along one axis: where a moving box sits with the same gap to its
// neighbours, or continues a row of boxes at the row's own gap, and the markers that show
// the two equal gaps.
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/preview.hpp>

namespace varkel_snap_guides::distribution {

using varkel_core::preview::GuideLine;

// A box seen along one axis: its extent along it and its extent across it.
struct AxisBox {
  float min = 0.0f;
  float max = 0.0f;
  float cross_min = 0.0f;
  float cross_max = 0.0f;
};

// Whether `box` overlaps `moving` across the axis: only such boxes can be its neighbours.
[[nodiscard]] inline bool overlaps_across(const AxisBox& box, const AxisBox& moving) {
  return box.cross_min < moving.cross_max && moving.cross_min < box.cross_max;
}

// A placement with two equal gaps, each from its start to its end along the axis, and the
// offset that moves the box there.
struct DistCandidate {
  float gap_a_start = 0.0f;
  float gap_a_end = 0.0f;
  float gap_b_start = 0.0f;
  float gap_b_end = 0.0f;
  float offset = 0.0f;
  friend bool operator==(const DistCandidate&, const DistCandidate&) = default;
};

// The placement within `tolerance` that needs the smallest move; between the nearest
// neighbours first, then continuing the row before, then the row after. Only boxes that
// overlap the moving one across the axis are neighbours.
[[nodiscard]] std::optional<DistCandidate> axis_distribution(const AxisBox& moving, std::span<const AxisBox> boxes,
                                                             float tolerance);

// Each gap as a line along the axis at `cross` with a tick across it at either end, the
// ticks reaching `half_tick` to each side: six lines, gap A's first. Vertical markers run
// along y (a distribution on the y axis).
[[nodiscard]] std::vector<GuideLine> build_dist_overlays(bool vertical, const DistCandidate& placement, float cross,
                                                         float half_tick);

}  // namespace varkel_snap_guides::distribution
