/*
 * Works out how far a moved or resized box must shift to line up with candidate boxes, and which
 * guide lines show it. Each axis has its own AxisMatch, which is fed signed distances one by one
 * and keeps the winner, so the order of the candidates can affect the result. A move compares five
 * points of each box, then goes through the candidates again for whatever lines up after the
 * shift. A resize compares only the dragged edge or corner and gathers its guide points while
 * matching. Distances are divided by the zoom, so they stay constant on screen.
 */
#include <varkel_snap_guides/snap_guides.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace varkel_snap_guides {

namespace {

// The best match on one axis so far and the distance a newcomer must stay within.
class AxisMatch {
 public:
  enum class Outcome { Ignored, Taken, Tied };

  explicit AxisMatch(float threshold) : threshold_(threshold) {}

  // Another candidate must beat the hysteresis share of the current distance; a closer
  // point of the matched candidate always wins; an equal distance keeps the match.
  Outcome consider(std::size_t candidate, float delta) {
    const float distance = std::fabs(delta);
    // The negated comparison also ignores a NaN distance, which "distance > threshold_" would let
    // through.
    if (!(distance <= threshold_)) return Outcome::Ignored;
    // After an exact match threshold_ is 0, so no other candidate can replace it and the first one
    // in the list stays.
    if (matched_ && candidate_ != candidate && distance >= kHysteresis * threshold_) return Outcome::Ignored;
    // Without the matched_ test a first distance exactly on the limit, such as 8 with a threshold
    // of 8, would come out as Tied with no match recorded.
    if (distance < threshold_ || !matched_) {
      matched_ = true;
      candidate_ = candidate;
      offset_ = delta;
      threshold_ = distance;
      return Outcome::Taken;
    }
    return Outcome::Tied;
  }

  [[nodiscard]] std::optional<float> offset() const {
    return matched_ ? std::optional<float>(offset_) : std::nullopt;
  }

 private:
  // The snap range until something matches, then the distance of the match.
  float threshold_;
  bool matched_ = false;
  std::size_t candidate_ = 0;
  float offset_ = 0.0f;
};

// A guide not yet turned into a line: at lies on the matched axis, from and to bound it on the
// other axis.
struct Guide {
  float at = 0.0f;
  float from = 0.0f;
  float to = 0.0f;
};

GuideLine guide_line(bool vertical, float at, float from, float to) {
  return vertical ? GuideLine{{at, from}, {at, to}, kGuideColour} : GuideLine{{from, at}, {to, at}, kGuideColour};
}

// For a vertical guide along gives x, the coordinate being compared, and across gives y, the one
// the line stretches over; for a horizontal guide they swap.
float along(bool vertical, Vec2 p) { return vertical ? p.x : p.y; }
float across(bool vertical, Vec2 p) { return vertical ? p.y : p.x; }

}  // namespace

std::array<Vec2, 5> box_points(const BoundingBox& box) {
  return {Vec2{box.min.x, box.min.y}, Vec2{box.max.x, box.min.y}, Vec2{box.min.x, box.max.y},
          Vec2{box.max.x, box.max.y}, box.center()};
}

float bounds_distance(const BoundingBox& a, const BoundingBox& b) {
  const Vec2 ca = a.center();
  const Vec2 cb = b.center();
  return std::hypot(cb.x - ca.x, cb.y - ca.y);
}

SnapResult calculate_snap_guides_with_threshold(const BoundingBox& moving, std::span<const SnapCandidate> candidates,
                                                float zoom) {
  AxisMatch match_x(1.0f / zoom);
  AxisMatch match_y(1.0f / zoom);
  const auto points = box_points(moving);
  // The outcomes are dropped because axis_guide_lines searches again with the final offset, which
  // also finds guides at candidates that did not win the match.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    for (const Vec2 p : points) {
      for (const Vec2 q : box_points(candidates[i].bounds)) {
        (void)match_x.consider(i, q.x - p.x);
        (void)match_y.consider(i, q.y - p.y);
      }
    }
  }
  SnapResult result;
  result.offset_x = match_x.offset();
  result.offset_y = match_y.offset();
  // A quarter of a screen pixel, 0.5 units at zoom 0.5: much tighter than the snap range, so only
  // what really lines up after the shift gets a guide.
  const float tolerance = 0.25f / zoom;
  const Vec2 centre = moving.center();
  if (result.offset_x) {
    result.guides = axis_guide_lines(true, points, candidates, *result.offset_x, centre.x + *result.offset_x,
                                     tolerance);
  }
  if (result.offset_y) {
    auto horizontal =
        axis_guide_lines(false, points, candidates, *result.offset_y, centre.y + *result.offset_y, tolerance);
    result.guides.insert(result.guides.end(), horizontal.begin(), horizontal.end());
  }
  return result;
}

std::vector<GuideLine> axis_guide_lines(bool vertical, std::span<const Vec2> points,
                                        std::span<const SnapCandidate> candidates, float offset, float centre_line,
                                        float tolerance) {
  std::vector<Guide> guides;
  for (const SnapCandidate& candidate : candidates) {
    for (const Vec2 q : box_points(candidate.bounds)) {
      const float at = along(vertical, q);
      for (const Vec2 p : points) {
        if (!(std::fabs(at - (along(vertical, p) + offset)) <= tolerance)) continue;
        const float from = std::min(across(vertical, q), across(vertical, p));
        const float to = std::max(across(vertical, q), across(vertical, p));
        // A guide keeps the position it was created with. At tolerance 0.25, a point at 100.2
        // joins a guide at 100, while one at 100.3 starts its own.
        const auto near = std::ranges::find_if(guides, [&](const Guide& g) { return std::fabs(g.at - at) <= tolerance; });
        if (near == guides.end()) {
          guides.push_back({at, from, to});
        } else {
          near->from = std::min(near->from, from);
          near->to = std::max(near->to, to);
        }
      }
    }
  }
  // With both edges aligned the centre line between them says nothing more.
  const bool below = std::ranges::any_of(guides, [&](const Guide& g) { return g.at < centre_line - tolerance; });
  const bool above = std::ranges::any_of(guides, [&](const Guide& g) { return g.at > centre_line + tolerance; });
  // For guides at 0, 10 and 5 with the centre line at 5, the one at 5 is removed; a guide at 5
  // alone has nothing on either side and stays.
  if (below && above) {
    const auto centre =
        std::ranges::find_if(guides, [&](const Guide& g) { return std::fabs(g.at - centre_line) <= tolerance; });
    if (centre != guides.end()) guides.erase(centre);
  }
  std::vector<GuideLine> lines;
  lines.reserve(guides.size());
  for (const Guide& g : guides) lines.push_back(guide_line(vertical, g.at, g.from, g.to));
  return lines;
}

SnapResult calculate_resize_snap_guides(const BoundingBox& resized, int direction_x, int direction_y,
                                        std::span<const SnapCandidate> candidates, float zoom) {
  const Vec2 centre = resized.center();
  const auto reference = [](int direction, float min, float max, float mid) {
    return direction < 0 ? min : direction > 0 ? max : mid;
  };
  // The point that follows the handle: a negative direction picks the min edge, a positive one the
  // max edge, and 0 the middle of an axis that is not dragged.
  const Vec2 r{reference(direction_x, resized.min.x, resized.max.x, centre.x),
               reference(direction_y, resized.min.y, resized.max.y, centre.y)};
  const auto lines = [](int direction, float min, float max, float mid) {
    // An undragged axis offers only the candidate's centre, so a right handle tests three points
    // at centre height and a corner handle all nine combinations.
    return direction != 0 ? std::vector<float>{min, max, mid} : std::vector<float>{mid};
  };

  AxisMatch match_x(8.0f / zoom);
  AxisMatch match_y(8.0f / zoom);
  std::vector<std::pair<Vec2, Vec2>> pairs_x;
  std::vector<std::pair<Vec2, Vec2>> pairs_y;
  const auto collect = [&r](AxisMatch::Outcome outcome, std::vector<std::pair<Vec2, Vec2>>& pairs, Vec2 q) {
    // A new best match makes the earlier points obsolete, while ties add to them. With a corner
    // handle, the three points on a candidate's left edge share one x, so the guide comes to span
    // that whole edge.
    if (outcome == AxisMatch::Outcome::Taken) pairs.clear();
    if (outcome != AxisMatch::Outcome::Ignored) pairs.emplace_back(r, q);
  };
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const BoundingBox& box = candidates[i].bounds;
    const Vec2 c = box.center();
    for (const float x : lines(direction_x, box.min.x, box.max.x, c.x)) {
      for (const float y : lines(direction_y, box.min.y, box.max.y, c.y)) {
        const Vec2 q{x, y};
        // An undragged axis is never fed to its match, so its offset stays empty and it gets no
        // guide.
        if (direction_x != 0) collect(match_x.consider(i, q.x - r.x), pairs_x, q);
        if (direction_y != 0) collect(match_y.consider(i, q.y - r.y), pairs_y, q);
      }
    }
  }

  SnapResult result;
  result.offset_x = match_x.offset();
  result.offset_y = match_y.offset();
  // Needs at least one pair. The callers check the offset first, and an offset exists only after a
  // Taken outcome, which has stored a pair.
  const auto span_of = [](const std::vector<std::pair<Vec2, Vec2>>& pairs, bool vertical) {
    float from = across(vertical, pairs.front().first);
    float to = from;
    for (const auto& [a, b] : pairs) {
      from = std::min({from, across(vertical, a), across(vertical, b)});
      to = std::max({to, across(vertical, a), across(vertical, b)});
    }
    return std::pair{from, to};
  };
  if (result.offset_x) {
    const auto [from, to] = span_of(pairs_x, true);
    // The first pair is the one that set the offset; a later tie may lie equally far away on the
    // other side of the reference point, so its x would not do.
    result.guides.push_back(guide_line(true, pairs_x.front().second.x, from, to));
  }
  if (result.offset_y) {
    const auto [from, to] = span_of(pairs_y, false);
    result.guides.push_back(guide_line(false, pairs_y.front().second.y, from, to));
  }
  return result;
}

}  // namespace varkel_snap_guides
