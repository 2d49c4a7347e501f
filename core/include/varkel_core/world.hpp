#pragma once
// The in-memory store of one open board: entity-component storage, dirty tracking,
// typed resources and the maps between synced ids and local entities.
#include <cassert>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/component_type.hpp>
#include <varkel_core/dirty.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/storage.hpp>

namespace varkel_core::world {

using entity::EntityId;
using entity::SyncedId;

struct WorldError {
  enum class Kind {
    EntityNotFound,
    ComponentNotFound,
    // Spawning at an index that far past the table would allocate without bound.
    IndexTooFar,
    // Every 32-bit index part of minted ids is taken.
    WireIdsExhausted,
    // A spawn at an id whose index another generation holds: replayed or pasted records
    // must never evict an unrelated live element.
    IndexInUse,
  };
  Kind kind = Kind::EntityNotFound;
  EntityId entity{};
  std::string detail;  // ComponentNotFound: the component type

  static WorldError entity_not_found(EntityId id) { return {Kind::EntityNotFound, id, {}}; }
  template <class T>
  static WorldError component_not_found(EntityId id) {
    return {Kind::ComponentNotFound, id, std::string(component_type::info_of<T>().name)};
  }
  friend bool operator==(const WorldError&, const WorldError&) = default;
};

// Debug form embedded in other messages: EntityNotFound(Entity(7v2)).
[[nodiscard]] std::string to_string(const WorldError& error);

template <class T = void>
using WorldResult = std::expected<T, WorldError>;

// The generation part of ids minted for the shared document: 2^52 + n stays below 2^53.
inline constexpr std::uint32_t kMintedGeneration = 0x100000;
// How far past the end of the table spawn_empty_at may reach.
inline constexpr std::uint64_t kMaxSpawnGap = 1u << 20;

class VoskWorld {
 public:
  VoskWorld() = default;
  VoskWorld(const VoskWorld&) = delete;
  VoskWorld& operator=(const VoskWorld&) = delete;

  // ---- entity life cycle ----
  EntityId spawn_empty();
  // Spawns at exactly that id, evicting a live holder of the index unreported.
  // Refuses an index more than kMaxSpawnGap past the table (ids come from outside).
  [[nodiscard]] WorldResult<> spawn_empty_at(EntityId id);
  // Whether a live entity of any generation holds the index.
  [[nodiscard]] bool index_in_use(std::uint32_t index) { return ecs_.index_live(index); }
  template <class... Ts>
  EntityId spawn(Ts&&... components) {
    ++version_;
    const EntityId id = ecs_.spawn_with(std::forward<Ts>(components)...);
    dirty.mark_created_unindexed(id);
    return id;
  }
  [[nodiscard]] WorldResult<> despawn(EntityId id);
  // Needs only shared access; the id is live at once.
  [[nodiscard]] EntityId reserve_entity() const { return ecs_.reserve(); }
  [[nodiscard]] bool contains(EntityId id) const { return ecs_.contains(id); }

  // ---- components ----
  // Adds the component or replaces the entity's value; marks it changed. Allowed inside
  // a query (each) when it only replaces a value the entity has.
  template <class T>
  [[nodiscard]] WorldResult<> insert(EntityId id, T&& value) {
    using V = std::remove_cvref_t<T>;
    if (!ecs_.contains(id)) return std::unexpected(WorldError::entity_not_found(id));
    ++version_;
    ecs_.insert(id, std::forward<T>(value));
    dirty.mark_component_changed<V>(id);
    return {};
  }
  // Adds or replaces every one of the components (of distinct types) in one step, each
  // marked changed in the order given.
  template <class... Ts>
  [[nodiscard]] WorldResult<> insert_all(EntityId id, Ts&&... values) {
    if (!ecs_.contains(id)) return std::unexpected(WorldError::entity_not_found(id));
    ++version_;
    ecs_.insert_all(id, std::forward<Ts>(values)...);
    dirty.mark_components_changed<std::remove_cvref_t<Ts>...>(id);
    return {};
  }
  // insert and insert_all for an entity the caller holds alive (just spawned, or reached
  // through a query or a live relation), where a missing entity would be the caller's fault:
  // asserted where assertions are on, and no dearer than a discarded insert where they are off.
  template <class T>
  void put(EntityId id, T&& value) {
    [[maybe_unused]] const WorldResult<> placed = insert(id, std::forward<T>(value));
    assert(placed && "put on an entity that is not alive");
  }
  template <class... Ts>
  void put_all(EntityId id, Ts&&... values) {
    [[maybe_unused]] const WorldResult<> placed = insert_all(id, std::forward<Ts>(values)...);
    assert(placed && "put_all on an entity that is not alive");
  }
  // Takes the component off the entity. A live entity without it is ComponentNotFound, a
  // missing entity EntityNotFound; either way nothing changes.
  template <class T>
  [[nodiscard]] WorldResult<T> remove(EntityId id) {
    if (!ecs_.contains(id)) return std::unexpected(WorldError::entity_not_found(id));
    std::optional<T> removed = ecs_.remove<T>(id);
    if (!removed) return std::unexpected(WorldError::component_not_found<T>(id));
    ++version_;
    dirty.mark_component_changed<T>(id);
    return std::move(*removed);
  }
  template <class T>
  [[nodiscard]] const T* get(EntityId id) const {
    return ecs_.get<T>(id);
  }
  // Write access that marks nothing: for state no observer follows. An edit others must
  // see goes through patch.
  template <class T>
  [[nodiscard]] T* get_mut(EntityId id) {
    return ecs_.get<T>(id);
  }
  // Edits the entity's component in place and marks it changed; the entity must have it.
  // Allowed inside a query.
  template <class T, class F>
  [[nodiscard]] WorldResult<> patch(EntityId id, F&& edit) {
    if (!ecs_.contains(id)) return std::unexpected(WorldError::entity_not_found(id));
    T* component = ecs_.get<T>(id);
    if (component == nullptr) return std::unexpected(WorldError::component_not_found<T>(id));
    ++version_;
    std::forward<F>(edit)(*component);
    dirty.mark_component_changed<T>(id);
    return {};
  }
  // Typed query over every entity having all of Ts (storage order).
  template <class... Ts, class F>
  void each(F&& f) {
    ecs_.each<Ts...>(std::forward<F>(f));
  }
  // The same, read-only: components by const reference; an entity only reserved is not
  // visited until a mutable call places it.
  template <class... Ts, class F>
  void each(F&& f) const {
    ecs_.each<Ts...>(std::forward<F>(f));
  }

  // ---- resources: one value per type ----
  template <class T>
  void insert_resource(T value) {
    resources_.insert_or_assign(component_type::key_of<T>(),
                                ErasedBox(new T(std::move(value)), [](void* p) { delete static_cast<T*>(p); }));
  }
  template <class T>
  [[nodiscard]] const T* resource() const {
    auto it = resources_.find(component_type::key_of<T>());
    return it == resources_.end() ? nullptr : static_cast<const T*>(it->second.get());
  }
  template <class T>
  [[nodiscard]] T* resource_mut() {
    auto it = resources_.find(component_type::key_of<T>());
    return it == resources_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  void remove_resource() {
    resources_.erase(component_type::key_of<T>());
  }

  // ---- synced ids ----
  [[nodiscard]] std::optional<SyncedId> synced_of(EntityId id) const;
  [[nodiscard]] std::optional<EntityId> lookup_synced(SyncedId synced) const;
  EntityId materialize_synced(SyncedId synced);
  EntityId placeholder_for_synced(SyncedId synced);
  void bind_synced(EntityId id, SyncedId synced);
  [[nodiscard]] bool is_synced_materialized(EntityId id) const;
  [[nodiscard]] bool is_placeholder(EntityId id) const { return placeholders_.contains(id); }
  [[nodiscard]] std::uint64_t max_synced_index() const;
  [[nodiscard]] std::uint64_t max_entity_index() const { return ecs_.max_live_index(); }
  // A fresh id for the shared document: 2^52 + n with n past every index in use.
  [[nodiscard]] WorldResult<EntityId> mint_wire_id();

  // Moves with every change of entities or components, and only then: a refused or
  // ineffective operation leaves it.
  [[nodiscard]] std::uint64_t version() const { return version_; }

  dirty::DirtyTracker dirty;

 private:
  using ErasedBox = std::unique_ptr<void, void (*)(void*)>;

  storage::Storage ecs_;
  boost::unordered_flat_map<component_type::Key, ErasedBox> resources_;
  boost::unordered_flat_map<SyncedId, EntityId, std::hash<SyncedId>> synced_to_local_;
  boost::unordered_flat_map<EntityId, SyncedId, std::hash<EntityId>> local_to_synced_;
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> placeholders_;
  std::uint64_t version_ = 0;
  std::uint64_t last_minted_index_ = 0;
  // Index parts handed out once minting ran past 32 bits.
  boost::unordered_flat_set<std::uint32_t> fallback_minted_;
};

}  // namespace varkel_core::world
