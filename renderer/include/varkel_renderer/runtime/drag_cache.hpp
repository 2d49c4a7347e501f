#pragma once
// What a drag redraws live: the moving set grown from the dragged entities, and the key a
// cached background was drawn for.
#include <cstdint>
#include <span>
#include <vector>

#include <varkel_core/world.hpp>
#include <varkel_renderer/runtime/render_item.hpp>

namespace varkel_renderer::runtime::drag_cache {

using varkel_core::world::VoskWorld;

// Children and followers are taken along for at most this many rounds.
inline constexpr int kMovingSetRounds = 16;

// The seeds, their children and their followers, transitively up to kMovingSetRounds levels.
[[nodiscard]] EntitySet moving_set(VoskWorld& world, const EntitySet& seeds);

// The 64-bit forms of the entities, ascending.
[[nodiscard]] std::vector<std::uint64_t> sorted_keys(const EntitySet& entities);

// What a background texture was drawn for.
struct CacheKey {
  std::vector<std::uint64_t> entities;  // the moving set, ascending
  float centre_x = 0.0f;
  float centre_y = 0.0f;
  std::uint32_t width = 1;  // each at least 1
  std::uint32_t height = 1;
  float zoom = 1.0f;
  // Exact float comparison.
  friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

// The cache's state as far as the per-frame decision reads it.
struct DragCache {
  CacheKey key;
  std::vector<std::uint64_t> snapshot_keys;
  float snapshot_zoom = 0.0f;
  bool background_valid = false;
  bool moving_snapshot_valid = false;
  bool has_colour_view = false;
  bool has_moving_view = false;

  [[nodiscard]] bool moving_snapshot_matches(std::span<const std::uint64_t> keys, float zoom) const;
  void mark_moving_snapshot_valid(std::vector<std::uint64_t> keys, float zoom);
};

}  // namespace varkel_renderer::runtime::drag_cache
