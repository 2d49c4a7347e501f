#pragma once
// The preview of a stroke being drawn. Optimizing every captured point again after each new
// one would cost the whole stroke per pointer move, so a stable prefix, optimized from the
// raw points up to twelve behind the pointer and refreshed at most every 300 ms, is followed
// by the raw points after it; one smoothing pass with the tail-hook fix runs over the result.
// That pass reads only neighbours, so between refreshes only the newest points of the shown
// stroke and their handles are computed again.
#include <cstddef>
#include <span>
#include <vector>

#include <varkel_plugin_pen_element/components.hpp>

namespace varkel_plugin_pen_element::live_stroke {

using components::Stroke;
using components::Vec2;

// Raw points the stable prefix stays behind the pointer.
inline constexpr std::size_t kPrefixLag = 12;
// Accumulated update time between prefix refreshes.
inline constexpr double kPrefixRefreshMs = 300.0;
// Raw points closer than this to the last live point are left out.
inline constexpr float kMinLiveGap = 0.001f;

// Optimized points of raw points 0..b, b >= 3: the kind's own pipeline.
using PrefixPoints = std::vector<Vec2> (*)(std::span<const Vec2> raw, float zoom);

class LiveStroke {
 public:
  LiveStroke();

  // A stroke begins: no prefix, no timers, an update due.
  void start();
  // The stroke ends: every list emptied (their room kept), nothing due.
  void clear();
  // A raw point was captured.
  void captured() { needs_update_ = true; }
  // Whether the preview changes for this many raw points.
  [[nodiscard]] bool due(std::size_t raw_count) const {
    return raw_count >= 2 && (needs_update_ || raw_count != live_point_count_);
  }

  // Brings `shown` (points and handles) up to date with the raw points at time now_ms.
  // `shown` is taken as the result of the previous update when `shown_current`, else it is
  // computed whole. False when fewer than two live points remain: nothing to show.
  bool update(std::span<const Vec2> raw, float zoom, double now_ms, PrefixPoints prefix, Stroke& shown,
              bool shown_current);

  [[nodiscard]] std::span<const Vec2> stable_prefix() const { return stable_prefix_; }
  [[nodiscard]] std::size_t stable_prefix_end() const { return stable_prefix_end_; }
  // The bytes of points the preview keeps besides the shown stroke.
  [[nodiscard]] std::size_t bytes() const;

 private:
  // Whether this update refreshes the prefix, advancing the timer.
  bool refresh_due(double now_ms);
  void append_live(Vec2 point);

  std::vector<Vec2> stable_prefix_;
  // The last raw point the prefix covers; 0: no prefix.
  std::size_t stable_prefix_end_ = 0;
  // The prefix, then the raw points after it that lie apart.
  std::vector<Vec2> live_points_;
  // The next raw point to consider for live_points_.
  std::size_t tail_next_ = 0;
  // How many of live_points_ the shown stroke was computed from.
  std::size_t shown_count_ = 0;
  double last_update_ms_ = 0.0;
  double prefix_timer_ms_ = 0.0;
  std::size_t live_point_count_ = 0;
  bool needs_update_ = false;
};

}  // namespace varkel_plugin_pen_element::live_stroke
