/*
 * Small updates for per-session state: camera extents, frame step limits, fading laser trails and
 * versioned plugin settings.
 */
#include <varkel_core/components/runtime_resources.hpp>

#include <algorithm>
#include <utility>

namespace varkel_core::components::runtime_resources {

CameraViewport CameraViewport::from_view(Vec2 center, float width_px, float height_px, float zoom) {
  // The floor keeps the division finite for zero or negative zoom, while the returned zoom stays
  // as passed. At 800 px wide and zoom 2 the half width is 200.
  const float z = zoom <= 0.0001f ? 0.0001f : zoom;
  return {center, width_px * 0.5f / z, height_px * 0.5f / z, zoom};
}

FrameDeltaSeconds FrameDeltaSeconds::clamped(float seconds) {
  // A NaN step counts as the shortest.
  if (!(seconds >= kMin)) return {kMin};
  return {std::min(seconds, kMax)};
}

void LaserTrails::push(const std::string& user_id, const std::array<float, 3>& colour, float x, float y,
                       double t) {
  LaserTrail& trail = trails[user_id];
  trail.colour = colour;
  trail.points.push_back({x, y, t});
  while (trail.points.size() > kMaxPoints) trail.points.pop_front();
}

void LaserTrails::prune(double now_ms) {
  for (auto it = trails.begin(); it != trails.end();) {
    // Written as the survival test so that a point with a NaN time goes too.
    std::erase_if(it->second.points, [now_ms](const LaserPoint& p) { return !(now_ms - p.t < kLifetimeMs); });
    it = it->second.points.empty() ? trails.erase(it) : std::next(it);
  }
}

bool LaserTrails::any_active(double now_ms) const {
  return std::ranges::any_of(trails, [now_ms](const auto& entry) {
    // Uses the same strict limit as prune, so a point aged exactly kLifetimeMs counts as expired
    // in both.
    return std::ranges::any_of(entry.second.points, [now_ms](const LaserPoint& p) { return now_ms - p.t < kLifetimeMs; });
  });
}

void PluginConfigs::set(const std::string& plugin, varkel_base::json::Json value) {
  // Counts every call, even one that stores an equal value.
  ++version;
  configs.insert_or_assign(plugin, std::move(value));
}

}  // namespace varkel_core::components::runtime_resources
