/*
 * Creates and frees entities and keeps the map between local entity ids and synced ids in both
 * directions. Successful spawns and despawns raise version_ and are recorded in dirty. A synced id
 * that is referred to before its entity is known gets an empty placeholder, which
 * materialize_synced or bind_synced later turns into a full entity.
 */
#include <varkel_core/world.hpp>

#include <fmt/format.h>

namespace varkel_core::world {

std::string to_string(const WorldError& error) {
  switch (error.kind) {
    case WorldError::Kind::EntityNotFound:
      return fmt::format("EntityNotFound({})", entity::to_string(error.entity));
    case WorldError::Kind::ComponentNotFound: return fmt::format("ComponentNotFound(\"{}\")", error.detail);
    case WorldError::Kind::IndexTooFar: return fmt::format("IndexTooFar({})", entity::to_string(error.entity));
    case WorldError::Kind::WireIdsExhausted: return "WireIdsExhausted";
    case WorldError::Kind::IndexInUse: return fmt::format("IndexInUse({})", entity::to_string(error.entity));
  }
  return "WorldError";
}

EntityId VoskWorld::spawn_empty() {
  ++version_;
  const EntityId id = ecs_.alloc();
  dirty.mark_created(id);
  return id;
}

WorldResult<> VoskWorld::spawn_empty_at(EntityId id) {
  // The bound is exclusive: with a table of 10 and a gap of 5, index 14 would pass and 15 would be
  // refused.
  if (id.index >= ecs_.table_size() + kMaxSpawnGap) {
    return std::unexpected(WorldError{WorldError::Kind::IndexTooFar, id, {}});
  }
  ++version_;
  ecs_.spawn_at(id);
  dirty.mark_created(id);
  return {};
}

WorldResult<> VoskWorld::despawn(EntityId id) {
  if (!ecs_.free(id)) return std::unexpected(WorldError::entity_not_found(id));
  ++version_;
  // Dropping the synced-to-local direction lets the same synced id be spawned again later, under a
  // new local id.
  if (auto it = local_to_synced_.find(id); it != local_to_synced_.end()) {
    // The local-to-synced entry stays: synced_of answers for despawned entities.
    synced_to_local_.erase(it->second);
  }
  placeholders_.erase(id);
  dirty.record_despawn(id);
  return {};
}

std::optional<SyncedId> VoskWorld::synced_of(EntityId id) const {
  auto it = local_to_synced_.find(id);
  if (it == local_to_synced_.end()) return std::nullopt;
  return it->second;
}

std::optional<EntityId> VoskWorld::lookup_synced(SyncedId synced) const {
  auto it = synced_to_local_.find(synced);
  if (it == synced_to_local_.end()) return std::nullopt;
  return it->second;
}

EntityId VoskWorld::materialize_synced(SyncedId synced) {
  if (auto it = synced_to_local_.find(synced); it != synced_to_local_.end()) {
    // A placeholder keeps its local id when the real spawn arrives, so references already pointing
    // at it stay valid.
    placeholders_.erase(it->second);
    return it->second;
  }
  const EntityId id = spawn_empty();
  synced_to_local_[synced] = id;
  local_to_synced_[id] = synced;
  return id;
}

EntityId VoskWorld::placeholder_for_synced(SyncedId synced) {
  // Real entities and placeholders are both returned as they are, so repeated references to one
  // synced id share one local entity.
  if (auto it = synced_to_local_.find(synced); it != synced_to_local_.end()) return it->second;
  const EntityId id = spawn_empty();
  synced_to_local_[synced] = id;
  local_to_synced_[id] = synced;
  placeholders_.insert(id);
  return id;
}

void VoskWorld::bind_synced(EntityId id, SyncedId synced) {
  synced_to_local_[synced] = id;
  local_to_synced_[id] = synced;
  placeholders_.erase(id);
}

bool VoskWorld::is_synced_materialized(EntityId id) const {
  return local_to_synced_.contains(id) && !placeholders_.contains(id);
}

std::uint64_t VoskWorld::max_synced_index() const {
  std::uint64_t best = 0;
  for (const auto& [synced, id] : synced_to_local_) best = std::max<std::uint64_t>(best, synced.index_part());
  return best;
}

WorldResult<EntityId> VoskWorld::mint_wire_id() {
  // Summed in 64 bits: a highest index of 4294967295 gives 4294967296, which fails the test below
  // instead of wrapping to 0.
  const std::uint64_t n = 1 + std::max({max_entity_index(), max_synced_index(), last_minted_index_});
  if (n <= UINT32_MAX) {
    last_minted_index_ = n;
    return EntityId{static_cast<std::uint32_t>(n), kMintedGeneration};
  }
  // A peer's id took the top index: the next index would not fit in 32 bits. Take the
  // lowest index part that no live entity, no known synced id and no id minted here before
  // uses: a caller may mint several ids before binding any of them.
  boost::unordered_flat_set<std::uint32_t> used(fallback_minted_.begin(), fallback_minted_.end());
  for (const auto& [synced, id] : synced_to_local_) used.insert(synced.index_part());
  // This direction also holds despawned entities, so their synced indexes are not handed out
  // again.
  for (const auto& [id, synced] : local_to_synced_) used.insert(synced.index_part());
  // The counter is 64 bits wide so that the loop can end; a 32-bit one would wrap to 0 after
  // UINT32_MAX and go on for ever.
  for (std::uint64_t candidate = 1; candidate <= UINT32_MAX; ++candidate) {
    const auto index = static_cast<std::uint32_t>(candidate);
    if (used.contains(index) || ecs_.index_live(index)) continue;
    fallback_minted_.insert(index);
    return EntityId{index, kMintedGeneration};
  }
  return std::unexpected(WorldError{WorldError::Kind::WireIdsExhausted, {}, {}});
}

}  // namespace varkel_core::world
