#include <varkel_renderer/runtime/drag_cache.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/components/core.hpp>

namespace varkel_renderer::runtime::drag_cache {

using varkel_core::components::Follower;
using varkel_core::components::Parent;

EntitySet moving_set(VoskWorld& world, const EntitySet& seeds) {
  EntitySet result = seeds;
  if (result.empty()) return result;
  for (int round = 0; round < kMovingSetRounds; ++round) {
    // Entities found in this round join only after it, so that one round adds one level.
    std::vector<EntityId> found;
    world.each<Parent>([&](EntityId entity, const Parent& parent) {
      if (result.contains(parent.entity) && !result.contains(entity)) found.push_back(entity);
    });
    for (const EntityId entity : found) result.insert(entity);
    const std::size_t after_children = found.size();
    world.each<Follower>([&](EntityId entity, const Follower& follower) {
      if (result.contains(follower.leader) && !result.contains(entity)) found.push_back(entity);
    });
    for (std::size_t i = after_children; i < found.size(); ++i) result.insert(found[i]);
    if (found.empty()) break;
  }
  return result;
}

std::vector<std::uint64_t> sorted_keys(const EntitySet& entities) {
  std::vector<std::uint64_t> keys;
  keys.reserve(entities.size());
  for (const EntityId entity : entities) keys.push_back(entity.to_bits());
  std::ranges::sort(keys);
  return keys;
}

bool DragCache::moving_snapshot_matches(std::span<const std::uint64_t> keys, float zoom) const {
  return moving_snapshot_valid && has_moving_view && std::ranges::equal(snapshot_keys, keys) &&
         std::fabs(snapshot_zoom - zoom) <= 0.0001f;
}

void DragCache::mark_moving_snapshot_valid(std::vector<std::uint64_t> keys, float zoom) {
  snapshot_keys = std::move(keys);
  snapshot_zoom = zoom;
  moving_snapshot_valid = true;
}

}  // namespace varkel_renderer::runtime::drag_cache
