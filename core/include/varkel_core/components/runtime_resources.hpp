#pragma once
// Board-wide values that systems and plugins share through the world's resources. They
// belong to no entity and are never stored, synchronised or dirty-tracked; a reader treats
// a missing one as empty or off.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include <varkel_core/entity.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_core::components::runtime_resources {

using entity::EntityId;

// The camera zoom (screen pixels per board unit) of the frame being built.
struct CameraZoom {
  float value = 1.0f;
};

// The camera of the frame being built, as culling and hover systems need it.
struct CameraViewport {
  Vec2 center;
  // Half the view size in board units.
  float half_width = 0.0f;
  float half_height = 0.0f;
  float zoom = 1.0f;

  // From the view size in screen pixels; a zoom of 0.0001 or less counts as 0.0001.
  [[nodiscard]] static CameraViewport from_view(Vec2 center, float width_px, float height_px, float zoom);
};

// Seconds since the previous frame, within [1/240, 0.05].
struct FrameDeltaSeconds {
  float value = kMin;

  static constexpr float kMin = 1.0f / 240.0f;
  static constexpr float kMax = 0.05f;
  // A clock that jumped or went backwards still gives a step within the bounds.
  [[nodiscard]] static FrameDeltaSeconds clamped(float seconds);
};

struct LaserPoint {
  float x = 0.0f;
  float y = 0.0f;
  double t = 0.0;  // board clock, milliseconds
};

// One user's laser trail, oldest point first.
struct LaserTrail {
  std::deque<LaserPoint> points;
  std::array<float, 3> colour{};  // red, green, blue in 0..1
};

// Laser trails of every user, by user id.
struct LaserTrails {
  static constexpr std::size_t kMaxPoints = 256;
  // A point lives while it is younger than this.
  static constexpr double kLifetimeMs = 2000.0;

  std::map<std::string, LaserTrail, std::less<>> trails;

  // Appends a point, creating the trail, recolours the whole trail, and keeps the newest
  // kMaxPoints.
  void push(const std::string& user_id, const std::array<float, 3>& colour, float x, float y, double t);
  // Keeps only points younger than the lifetime, then drops trails left empty.
  void prune(double now_ms);
  // Some trail has a point younger than the lifetime.
  [[nodiscard]] bool any_active(double now_ms) const;
};

// Elements that other users hold locked, each with the id of the user who holds it;
// ordered by entity so that walks over the locks are reproducible.
struct RemoteLocks {
  std::map<EntityId, std::string> holders;

  [[nodiscard]] bool contains(EntityId entity) const { return holders.contains(entity); }
};

// Settings the host hands to plugins, by plugin name.
struct PluginConfigs {
  std::map<std::string, varkel_base::json::Json, std::less<>> configs;
  // Counts every set, also of an equal value, so watchers notice each one.
  std::uint64_t version = 0;

  void set(const std::string& plugin, varkel_base::json::Json value);
};

struct ReadOnlyMode {
  bool value = false;
};

// Privacy mode as the application switched it; user_id is the local user's id.
struct PrivacyMode {
  std::string user_id;
  bool enabled = false;
};

}  // namespace varkel_core::components::runtime_resources
