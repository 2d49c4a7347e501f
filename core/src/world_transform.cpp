/*
 * Works out where an entity stands in the world by climbing its Parent links and then composing
 * the local transforms from the top back down. resolve_parent_chain does both passes, using
 * compose_with_parent for each step down, and can read substitute transforms in place of the
 * stored ones. resolve_world_transform is the plain case, with no overrides and a broken chain
 * tolerated.
 */
#include <varkel_core/world_transform.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>

namespace varkel_core::world_transform {

using components::BoundingBox;
using components::Parent;

// The child is scaled and turned about the centre of the parent's box, not the parent's origin.
// With the parent at (100, 100), scale 2, a quarter turn and centre (5, 5), a local position of
// (10, 0) gives offsets (10, -10) and lands at (120, 120).
Transform compose_with_parent(const Transform& local, const Transform& parent_world, Vec2 parent_box_center) {
  const Transform& w = parent_world;
  const Vec2 c = parent_box_center;
  const float dx = (local.position.x - c.x) * w.scale.x;
  const float dy = (local.position.y - c.y) * w.scale.y;
  const float cos_r = std::cos(w.rotation);
  const float sin_r = std::sin(w.rotation);
  Transform out;
  out.position = {w.position.x + c.x * w.scale.x + (cos_r * dx - sin_r * dy),
                  w.position.y + c.y * w.scale.y + (sin_r * dx + cos_r * dy)};
  out.scale = {local.scale.x * w.scale.x, local.scale.y * w.scale.y};
  out.rotation = local.rotation + w.rotation;
  out.remaining = 0.0f;
  return out;
}

std::optional<Transform> resolve_parent_chain(const VoskWorld& world, EntityId entity,
                                              const TransformOverrides* overrides, UnresolvedParent policy) {
  const auto local_of = [&](EntityId e) -> const Transform* {
    if (overrides != nullptr) {
      if (auto it = overrides->find(e); it != overrides->end()) return &it->second;
    }
    return world.get<Transform>(e);
  };

  const Transform* own = local_of(entity);
  if (own == nullptr) return std::nullopt;
  if (world.get<Parent>(entity) == nullptr) return *own;

  // Child first; the last entry is the topmost entity reached. Chains are short in
  // practice: a linear scan finds a repeat until a chain grows long enough for a set.
  constexpr std::size_t kScanLimit = 32;
  boost::container::small_vector<std::pair<EntityId, Transform>, 8> chain{{entity, *own}};
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> seen;
  const auto on_chain = [&](EntityId e) {
    if (chain.size() <= kScanLimit) {
      return std::ranges::any_of(chain, [e](const auto& link) { return link.first == e; });
    }
    // The set is filled once from the whole chain. The chain is never empty, so an empty set means
    // it has not been filled yet.
    if (seen.empty()) {
      for (const auto& link : chain) seen.insert(link.first);
    }
    return seen.contains(e);
  };
  for (;;) {
    const Parent* parent = world.get<Parent>(chain.back().first);
    if (parent == nullptr) break;
    // A parent already on the chain is treated like one without a transform, which is what ends
    // the loop on a cycle.
    const Transform* placed = on_chain(parent->entity) ? nullptr : local_of(parent->entity);
    if (placed == nullptr) {
      if (policy == UnresolvedParent::Unresolved) return std::nullopt;
      // The topmost entity reached then counts as a root, with its local transform taken as its
      // world one.
      break;
    }
    chain.emplace_back(parent->entity, *placed);
    if (!seen.empty()) seen.insert(parent->entity);
  }

  Transform placed = chain.back().second;
  // Starts one below the top, as the top needs no composing: a chain of three visits 1 and then 0.
  // Each parent must be placed before its child.
  for (std::size_t i = chain.size() - 1; i-- > 0;) {
    const BoundingBox* parent_box = world.get<BoundingBox>(chain[i + 1].first);
    placed = compose_with_parent(chain[i].second, placed, parent_box != nullptr ? parent_box->center() : Vec2{});
  }
  return placed;
}

std::optional<Transform> resolve_world_transform(const VoskWorld& world, EntityId entity) {
  return resolve_parent_chain(world, entity, nullptr, UnresolvedParent::KeepOwn);
}

}  // namespace varkel_core::world_transform
