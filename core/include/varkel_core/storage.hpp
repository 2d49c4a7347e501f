#pragma once
// Entity-component storage grouped by component set: entities with the same set of
// component types share an archetype whose columns hold their components contiguously.
// Replacing a component the entity has writes in place; adding or removing a type
// moves the entity to the archetype of its new set.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_base/check.hpp>
#include <varkel_core/component_type.hpp>
#include <varkel_core/entity.hpp>

namespace varkel_core::storage {

using component_type::Key;
using entity::EntityId;

// One column of type-erased values of a single component type.
class Column {
 public:
  explicit Column(const component_type::Info* info) : info_(info) {}
  Column(Column&& other) noexcept;
  Column& operator=(Column&&) = delete;
  Column(const Column&) = delete;
  ~Column();

  [[nodiscard]] Key key() const { return info_->key; }
  [[nodiscard]] const component_type::Info& info() const { return *info_; }
  [[nodiscard]] void* at(std::size_t row) { return data_ + row * info_->size; }
  [[nodiscard]] const void* at(std::size_t row) const { return data_ + row * info_->size; }
  // Room for one more value at the end; the caller constructs it there.
  [[nodiscard]] void* push_uninitialized() {
    if (size_ == capacity_) grow();
    return data_ + size_++ * info_->size;
  }
  // One more value at the end, moved from `value` (which stays valid, moved-from).
  void push_moved(void* value) {
    void* slot = push_uninitialized();
    if (info_->trivially_copyable) {
      std::memcpy(slot, value, info_->size);
    } else {
      info_->move_construct(slot, value);
    }
  }
  // Drops the value at row and moves the last value into its place.
  void swap_remove(std::size_t row) {
    const std::size_t last = size_ - 1;
    if (!info_->trivially_copyable) {
      swap_remove_moving(row, last);
    } else if (row != last) {
      std::memcpy(at(row), at(last), info_->size);
    }
    --size_;
  }

 private:
  // Doubles the room, moving the values over.
  void grow();
  // swap_remove of a value that moves through its type's operations.
  void swap_remove_moving(std::size_t row, std::size_t last);

  const component_type::Info* info_;
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct Archetype {
  std::vector<Key> types;       // ascending
  std::vector<Column> columns;  // parallel to types
  std::vector<EntityId> entities;
  boost::unordered_flat_map<Key, std::uint32_t> add_edges;
  boost::unordered_flat_map<Key, std::uint32_t> remove_edges;

  // Index of the column of that type, or -1.
  [[nodiscard]] int column_index(Key key) const {
    auto it = std::lower_bound(types.begin(), types.end(), key);
    return it != types.end() && *it == key ? static_cast<int>(it - types.begin()) : -1;
  }
};

class Storage {
 public:
  Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // A new empty entity: the most recently freed index with its current generation,
  // else the next never-used index with generation 1.
  EntityId alloc();
  // The same rule without exclusive access; the id is live at once and becomes a real
  // entry at the start of the next mutating call.
  EntityId reserve() const;
  // Spawns an empty entity at exactly this id. A live entity holding the index (of any
  // generation) is evicted and its components dropped; skipped indices go on the free
  // list. Returns whether an entity was evicted.
  bool spawn_at(EntityId id);
  // Drops the components, bumps the generation (wrapping to 1), frees the index.
  // False when the id is not live.
  bool free(EntityId id);

  [[nodiscard]] bool contains(EntityId id) const;
  // Slots ever used (live or free), reservations not yet flushed excluded.
  [[nodiscard]] std::size_t table_size() const { return slots_.size(); }
  // The largest index of a live entity (reserved ones included), 0 when none.
  [[nodiscard]] std::uint64_t max_live_index() const;
  // Whether any live entity, of whatever generation, holds the index.
  [[nodiscard]] bool index_live(std::uint32_t index);

  template <class T>
  [[nodiscard]] T* get(EntityId id);
  template <class T>
  [[nodiscard]] const T* get(EntityId id) const;
  // Adds T or replaces the entity's T in place; only the replacement is allowed while a
  // query runs. Precondition: contains(id).
  template <class T>
  void insert(EntityId id, T&& value);
  // Adds or replaces each of Ts (distinct types) as insert does, moving the entity to the
  // archetype of its new set once however many of them it lacked: a record read into an
  // entity adds its components without passing through every set in between. Only
  // replacements are allowed while a query runs. Precondition: contains(id).
  template <class... Ts>
  void insert_all(EntityId id, Ts&&... values);
  // Removes T and returns it; none when the entity lacks it. Precondition: contains(id).
  template <class T>
  std::optional<T> remove(EntityId id);
  // A new entity carrying exactly these components.
  template <class... Ts>
  EntityId spawn_with(Ts&&... values);

  // Visits every entity having all of Ts, archetype by archetype in creation order,
  // rows in storage order. The callback must not change the storage's structure.
  template <class... Ts, class F>
  void each(F&& f);
  // The same with read-only components. Reservations not yet placed by a mutable call are
  // not visited: placing them is a change.
  template <class... Ts, class F>
  void each(F&& f) const;

 private:
  static constexpr std::uint32_t kFree = UINT32_MAX;
  struct Slot {
    std::uint32_t generation = 1;
    std::uint32_t archetype = kFree;  // kFree: not live
    std::uint32_t row = 0;
    std::uint32_t free_pos = 0;  // position on the free list while free
  };

  void flush();
  template <class... Ts, class Self, class F>
  static void visit(Self& self, F&& f);
  void place_empty(std::uint32_t index, std::uint32_t generation);
  void drop_row(std::uint32_t archetype, std::uint32_t row);
  std::uint32_t archetype_for(std::vector<Key> types, std::vector<const component_type::Info*> infos);
  std::uint32_t add_target(std::uint32_t from, const component_type::Info& info);
  // Where an insert_all that adds the types of `infos` picked by `missing` (bit i: infos[i])
  // takes an entity of archetype `from`. `list` names the insert's type list.
  std::uint32_t add_all_target(std::uint32_t from, const void* list, std::uint32_t missing,
                               std::span<const component_type::Info* const> infos);
  std::uint32_t remove_target(std::uint32_t from, Key key);
  // Moves the entity's row to another archetype, constructing the columns the source
  // lacks through `fill` and dropping the columns the target lacks.
  template <class Fill>
  void move_entity(EntityId id, std::uint32_t to, Fill&& fill);
  // Inline: every component lookup starts here.
  Slot* live_slot(EntityId id) { return const_cast<Slot*>(std::as_const(*this).live_slot(id)); }
  const Slot* live_slot(EntityId id) const {
    if (id.index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[id.index];
    if (slot.archetype == kFree || slot.generation != id.generation) return nullptr;
    return &slot;
  }
  void guard_structure() const;

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_list_;
  // Free-list cursor for reservations: free_list_.size() when none are pending; below 0
  // it counts reserved never-used indices past the end of the table.
  mutable std::atomic<std::int64_t> free_cursor_{0};
  std::vector<Archetype> archetypes_;  // [0] is the empty set
  std::map<std::vector<Key>, std::uint32_t> archetype_by_types_;
  // add_all_target's answers: a record read into a new entity reaches the archetype of its
  // whole set in one lookup, not in one add edge per type (each edge map another table). The
  // types a list adds follow from the archetype it starts at, so the two name the answer.
  struct AddAllKey {
    std::uint32_t from;
    const void* list;
    friend bool operator==(const AddAllKey&, const AddAllKey&) = default;
  };
  struct AddAllKeyHash {
    std::size_t operator()(const AddAllKey& key) const noexcept {
      return std::hash<const void*>{}(key.list) ^ (std::size_t{key.from} << 32);
    }
  };
  boost::unordered_flat_map<AddAllKey, std::uint32_t, AddAllKeyHash> add_all_edges_;
  mutable int iterating_ = 0;
};

// ---- templates ----

template <class T>
T* Storage::get(EntityId id) {
  return const_cast<T*>(std::as_const(*this).get<T>(id));
}

template <class T>
const T* Storage::get(EntityId id) const {
  const Slot* slot = live_slot(id);
  if (!slot || slot->archetype == kFree) return nullptr;
  const Archetype& arch = archetypes_[slot->archetype];
  const int column = arch.column_index(component_type::key_of<T>());
  if (column < 0) return nullptr;
  return static_cast<const T*>(arch.columns[column].at(slot->row));
}

template <class T>
void Storage::insert(EntityId id, T&& value) {
  using V = std::remove_cvref_t<T>;
  if (V* existing = get<V>(id)) {
    // In place: the structure stays, so a running query is not disturbed.
    *existing = std::forward<T>(value);
    return;
  }
  flush();
  guard_structure();
  Slot* slot = live_slot(id);
  if (!slot) return;
  const auto& info = component_type::info_of<V>();
  const std::uint32_t to = add_target(slot->archetype, info);
  move_entity(id, to, [&](Column& column) { ::new (column.push_uninitialized()) V(std::forward<T>(value)); });
}

template <class... Ts>
inline constexpr bool kDistinctTypes = true;
template <class T, class... Ts>
inline constexpr bool kDistinctTypes<T, Ts...> = (!std::is_same_v<T, Ts> && ...) && kDistinctTypes<Ts...>;

// One object per type list of insert_all, naming it in add_all_target's answers.
template <class... Ts>
inline constexpr char kTypeList = 0;

template <class... Ts>
void Storage::insert_all(EntityId id, Ts&&... values) {
  static_assert(kDistinctTypes<std::remove_cvref_t<Ts>...>, "a component type given twice");
  static_assert(sizeof...(Ts) <= 32, "at most 32 components in one step");
  const std::array<const component_type::Info*, sizeof...(Ts)> infos{
      &component_type::info_of<std::remove_cvref_t<Ts>>()...};
  const std::array<bool, sizeof...(Ts)> had{(get<std::remove_cvref_t<Ts>>(id) != nullptr)...};
  const bool moves = std::ranges::find(had, false) != had.end();
  // As with insert, replacing every value leaves the structure (and reservations) alone.
  if (moves) {
    flush();
    guard_structure();
  }
  Slot* slot = live_slot(id);
  if (!slot) return;
  std::uint32_t missing = 0;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          if (had[I]) {
            *get<std::remove_cvref_t<Ts>>(id) = std::forward<Ts>(values);
          } else {
            missing |= std::uint32_t{1} << I;
          }
        }(),
        ...);
  }(std::index_sequence_for<Ts...>{});
  if (!moves) return;
  const std::uint32_t to =
      add_all_target(slot->archetype, &kTypeList<std::remove_cvref_t<Ts>...>, missing, infos);
  move_entity(id, to, [&](Column& column) {
    // The column is one of the types the entity lacked: the first match ends the search.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((!had[I] && column.key() == infos[I]->key &&
              (::new (column.push_uninitialized()) std::remove_cvref_t<Ts>(std::forward<Ts>(values)), true)) ||
             ...);
    }(std::index_sequence_for<Ts...>{});
  });
}

template <class T>
std::optional<T> Storage::remove(EntityId id) {
  flush();
  guard_structure();
  Slot* slot = live_slot(id);
  if (!slot) return std::nullopt;
  const Key key = component_type::key_of<T>();
  const int column = archetypes_[slot->archetype].column_index(key);
  if (column < 0) return std::nullopt;
  std::optional<T> out(std::move(*static_cast<T*>(archetypes_[slot->archetype].columns[column].at(slot->row))));
  const std::uint32_t to = remove_target(slot->archetype, key);
  move_entity(id, to, [](Column&) {});
  return out;
}

template <class... Ts>
EntityId Storage::spawn_with(Ts&&... values) {
  flush();
  guard_structure();
  std::vector<const component_type::Info*> infos{&component_type::info_of<std::remove_cvref_t<Ts>>()...};
  std::vector<Key> keys;
  for (auto* info : infos) keys.push_back(info->key);
  std::sort(keys.begin(), keys.end());
  VARKEL_CHECK(std::adjacent_find(keys.begin(), keys.end()) == keys.end(), "a component type given twice");
  const EntityId id = alloc();
  const std::uint32_t to = archetype_for(keys, infos);
  move_entity(id, to, [&](Column& column) {
    // Exactly one of the values has this column's type.
    (
        [&] {
          using V = std::remove_cvref_t<Ts>;
          if (column.key() == component_type::key_of<V>()) ::new (column.push_uninitialized()) V(std::forward<Ts>(values));
        }(),
        ...);
  });
  return id;
}

template <class Fill>
void Storage::move_entity(EntityId id, std::uint32_t to, Fill&& fill) {
  Slot& slot = slots_[id.index];
  const std::uint32_t from = slot.archetype;
  const std::uint32_t from_row = slot.row;
  Archetype& src = archetypes_[from];
  Archetype& dst = archetypes_[to];
  const auto new_row = static_cast<std::uint32_t>(dst.entities.size());
  dst.entities.push_back(id);
  // Both type lists ascend: one walk along the source's finds each column it shares.
  const std::size_t sources = src.types.size();
  std::size_t source = 0;
  for (std::size_t i = 0; i < dst.columns.size(); ++i) {
    const Key key = dst.types[i];
    while (source < sources && src.types[source] < key) ++source;
    if (source < sources && src.types[source] == key) {
      dst.columns[i].push_moved(src.columns[source].at(from_row));
    } else {
      fill(dst.columns[i]);
    }
  }
  drop_row(from, from_row);
  slot.archetype = to;
  slot.row = new_row;
}

template <class... Ts, class Self, class F>
void Storage::visit(Self& self, F&& f) {
  const std::array<Key, sizeof...(Ts)> keys{component_type::key_of<Ts>()...};
  ++self.iterating_;
  for (auto& arch : self.archetypes_) {
    if (arch.entities.empty()) continue;
    std::array<int, sizeof...(Ts)> columns{};
    bool matches = true;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      columns[i] = arch.column_index(keys[i]);
      matches = matches && columns[i] >= 0;
    }
    if (!matches) continue;
    const std::size_t rows = arch.entities.size();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      for (std::size_t row = 0; row < rows; ++row) {
        f(arch.entities[row],
          *static_cast<std::conditional_t<std::is_const_v<Self>, const Ts*, Ts*>>(arch.columns[columns[I]].at(row))...);
      }
    }(std::index_sequence_for<Ts...>{});
  }
  --self.iterating_;
}

template <class... Ts, class F>
void Storage::each(F&& f) {
  flush();
  visit<Ts...>(*this, std::forward<F>(f));
}

template <class... Ts, class F>
void Storage::each(F&& f) const {
  visit<Ts...>(*this, std::forward<F>(f));
}

}  // namespace varkel_core::storage
