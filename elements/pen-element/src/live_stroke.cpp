/*
 * Keeps a stroke presentable while it is being drawn, without recomputing all of it for each new
 * point. Raw input is split into a stable prefix, refreshed at intervals by the caller's function,
 * and a tail appended point by point. Each update joins the two in the live points, then smooths
 * just the part that changed. A new stroke begins with start, which drops the state of the last
 * one.
 */
#include <varkel_plugin_pen_element/live_stroke.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_plugin_pen_element/stroke_points.hpp>

namespace varkel_plugin_pen_element::live_stroke {
namespace {

constexpr std::size_t kInitialRoom = 256;

}  // namespace

LiveStroke::LiveStroke() {
  stable_prefix_.reserve(kInitialRoom);
  live_points_.reserve(kInitialRoom);
}

void LiveStroke::start() {
  clear();
  needs_update_ = true;
}

void LiveStroke::clear() {
  stable_prefix_.clear();
  live_points_.clear();
  stable_prefix_end_ = 0;
  tail_next_ = 0;
  shown_count_ = 0;
  last_update_ms_ = 0.0;
  prefix_timer_ms_ = 0.0;
  live_point_count_ = 0;
  needs_update_ = false;
}

bool LiveStroke::refresh_due(double now_ms) {
  // Zero marks a stroke without an update so far, whose first call is due at once.
  if (last_update_ms_ <= 0.0) {
    last_update_ms_ = now_ms;
    return true;
  }
  prefix_timer_ms_ += now_ms - last_update_ms_;
  last_update_ms_ = now_ms;
  if (prefix_timer_ms_ < kPrefixRefreshMs) return false;
  // The surplus over one interval is carried on, so late frames do not push later refreshes back.
  prefix_timer_ms_ -= kPrefixRefreshMs;
  return true;
}

void LiveStroke::append_live(Vec2 point) {
  if (!live_points_.empty()) {
    const Vec2 last = live_points_.back();
    // Points this close to the last kept one are dropped; the caller's index still moves past
    // them.
    if (std::hypot(point.x - last.x, point.y - last.y) <= kMinLiveGap) return;
  }
  live_points_.push_back(point);
}

bool LiveStroke::update(std::span<const Vec2> raw, float zoom, double now_ms, PrefixPoints prefix, Stroke& shown,
                        bool shown_current) {
  // Live points from this index on differ from those the shown stroke was computed from.
  std::size_t changed = shown_current ? shown_count_ : 0;
  if (refresh_due(now_ms)) {
    const std::size_t b = raw.size() >= kPrefixLag ? raw.size() - kPrefixLag : 0;
    if (b >= 3 && b > stable_prefix_end_) {
      stable_prefix_ = prefix(raw.first(b + 1), zoom);
      stable_prefix_end_ = b;
      // The tail continues after the raw point the prefix ends at, never behind it.
      live_points_.assign(stable_prefix_.begin(), stable_prefix_.end());
      tail_next_ = b + 1;
      changed = 0;
    }
  }
  for (; tail_next_ < raw.size(); ++tail_next_) append_live(raw[tail_next_]);
  live_point_count_ = raw.size();
  needs_update_ = false;

  const std::size_t n = live_points_.size();
  shown_count_ = n;
  if (n < 2) return false;
  changed = std::min(changed, n);
  // A point of the pass reads its neighbours: the one before the first changed point moves too.
  const std::size_t first_point = changed > 0 ? changed - 1 : 0;
  shown.points.resize(n);
  for (std::size_t j = first_point; j < n; ++j) shown.points[j] = stroke_points::corner_smoothed(live_points_, j);
  stroke_points::fix_tail_hook(shown.points);
  if (n < 4) {
    shown.handles.reset();
  } else if (!shown.handles || first_point < 2) {
    shown.handles = stroke_points::build_handles(shown.points);
  } else {
    // With 10 points shown and 12 live, points are redone from 9 and handles from 7.
    stroke_points::build_handles_from(shown.points, *shown.handles, first_point - 2);
  }
  return true;
}

std::size_t LiveStroke::bytes() const {
  return (stable_prefix_.capacity() + live_points_.capacity()) * sizeof(Vec2);
}

}  // namespace varkel_plugin_pen_element::live_stroke
