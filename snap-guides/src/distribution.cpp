/*
 * Sorts the boxes beside the moving one into those before and those after it along the axis, then
 * tries up to three placements built from the nearest of them. The gap ends of a placement already
 * include its offset, so the marker lines can be built from it without the moving box.
 */
#include <varkel_snap_guides/distribution.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_snap_guides/snap_guides.hpp>

namespace varkel_snap_guides::distribution {

namespace {

// Boxes that touch the moving box's edge still count as beside it.
constexpr float kEdgeSlack = 0.001f;
// A gap narrower than one unit is no spacing worth matching.
constexpr float kMinGap = 1.0f;

}  // namespace

std::optional<DistCandidate> axis_distribution(const AxisBox& m, std::span<const AxisBox> boxes, float tolerance) {
  std::vector<AxisBox> before;
  std::vector<AxisBox> after;
  for (const AxisBox& box : boxes) {
    if (!overlaps_across(box, m)) continue;
    // A box that overlaps the moving one along the axis by more than the slack joins neither list.
    if (box.max <= m.min + kEdgeSlack) {
      before.push_back(box);
    } else if (box.min >= m.max - kEdgeSlack) {
      after.push_back(box);
    }
  }
  // The nearest box must come first, since the code below reads only the first one or two entries.
  std::ranges::stable_sort(before, [](const AxisBox& a, const AxisBox& b) { return a.max > b.max; });
  std::ranges::stable_sort(after, [](const AxisBox& a, const AxisBox& b) { return a.min < b.min; });

  std::optional<DistCandidate> best;
  const auto offer = [&](const DistCandidate& placement) {
    const bool counts = std::fabs(placement.offset) <= tolerance &&
                        placement.gap_a_end - placement.gap_a_start >= kMinGap &&
                        placement.gap_b_end - placement.gap_b_start >= kMinGap;
    // The strict comparison keeps the earlier offer on a tie, so the order of the three blocks
    // below sets the priority.
    if (counts && (!best || std::fabs(placement.offset) < std::fabs(best->offset))) best = placement;
  };
  if (!before.empty() && !after.empty()) {
    const AxisBox& b = before.front();
    const AxisBox& a = after.front();
    const float left = m.min - b.max;
    const float right = a.min - m.max;
    // The slack lets a touching box overlap slightly, which makes a gap negative and rules out
    // centring.
    if (left >= 0.0f && right >= 0.0f) {
      // Moving by half the difference evens the gaps: with 10 on the left and 20 on the right, u
      // is 5 and both become 15.
      const float u = (right - left) / 2.0f;
      offer({b.max, m.min + u, m.max + u, a.min, u});
    }
  }
  if (before.size() >= 2) {
    const AxisBox& b1 = before[0];
    const AxisBox& b2 = before[1];
    const float gap = b1.min - b2.max;
    if (gap >= kMinGap) {
      // With neighbours at 0..10 and 15..25 the gap is 5, so a box starting at 32 gets v = 5 + 25
      // - 32 = -2 and starts at 30.
      const float v = gap + b1.max - m.min;
      offer({b2.max, b1.min, b1.max, m.min + v, v});
    }
  }
  if (after.size() >= 2) {
    const AxisBox& a1 = after[0];
    const AxisBox& a2 = after[1];
    const float gap = a2.min - a1.max;
    if (gap >= kMinGap) {
      // Mirrors the case before: the box's max edge must end one gap short of a1.
      const float v = a1.min - gap - m.max;
      offer({m.max + v, a1.min, a1.max, a2.min, v});
    }
  }
  return best;
}

std::vector<GuideLine> build_dist_overlays(bool vertical, const DistCandidate& placement, float cross,
                                           float half_tick) {
  // Swapping the coordinates here lets the loop below serve both axes.
  const auto point = [vertical](float along, float across) {
    return vertical ? varkel_core::Vec2{across, along} : varkel_core::Vec2{along, across};
  };
  std::vector<GuideLine> lines;
  lines.reserve(6);
  for (const auto& [start, end] : {std::pair{placement.gap_a_start, placement.gap_a_end},
                                  std::pair{placement.gap_b_start, placement.gap_b_end}}) {
    lines.push_back({point(start, cross), point(end, cross), kDistributionColour});
    for (const float at : {start, end}) {
      lines.push_back({point(at, cross - half_tick), point(at, cross + half_tick), kDistributionColour});
    }
  }
  return lines;
}

}  // namespace varkel_snap_guides::distribution
