/*
 * Stores entities in archetypes, one for each sorted set of component types, where an entity's id
 * and its components share one row number across the entity list and the columns. A slot per
 * entity index records the archetype and row, or the position in the free list. Ids can be
 * reserved through an atomic cursor without touching the tables; alloc, spawn_at and free first
 * call flush, which turns those reservations into rows of archetype 0. The archetype reached by
 * adding or removing a component is cached as an edge, so repeated changes skip building the type
 * list.
 */
#include <varkel_core/storage.hpp>

#include <cstring>

#include <varkel_base/check.hpp>

namespace varkel_core::storage {

// ---- Column ----

Column::Column(Column&& other) noexcept
    : info_(other.info_), data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  // With no data and no size left, the destructor of the source destroys nothing and frees null.
  // Its info_ stays set because the destructor still reads it.
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

Column::~Column() {
  if (!info_->trivially_copyable) {
    for (std::size_t i = 0; i < size_; ++i) info_->destroy(at(i));
  }
  ::operator delete(data_, std::align_val_t(info_->align));
}

// Capacity runs 8, 16, 32 and so on. Elements change address here, so pointers into the column do
// not survive it.
void Column::grow() {
  const std::size_t grown = capacity_ == 0 ? 8 : capacity_ * 2;
  auto* fresh = static_cast<std::byte*>(::operator new(grown * info_->size, std::align_val_t(info_->align)));
  if (info_->trivially_copyable) {
    // On the first growth data_ is null, which memcpy must not be given even for zero bytes.
    if (size_ > 0) std::memcpy(fresh, data_, size_ * info_->size);
  } else {
    for (std::size_t i = 0; i < size_; ++i) {
      info_->move_construct(fresh + i * info_->size, at(i));
      // Each source is destroyed right after its move, so the old block holds no live objects when
      // it is freed.
      info_->destroy(at(i));
    }
  }
  ::operator delete(data_, std::align_val_t(info_->align));
  data_ = fresh;
  capacity_ = grown;
}

// Fills the gap with the last element to keep rows dense. The row is destroyed first because
// move_construct builds a new object there. When row is the last one, destroying it is enough.
// size_ is not changed here.
void Column::swap_remove_moving(std::size_t row, std::size_t last) {
  info_->destroy(at(row));
  if (row != last) {
    info_->move_construct(at(row), at(last));
    info_->destroy(at(last));
  }
}

// ---- Storage ----

Storage::Storage() {
  // The archetype without components must be number 0, because place_empty puts entities there by
  // that number. Registering it under the empty type list lets removal of the last component find
  // it again.
  archetypes_.emplace_back();
  archetype_by_types_.emplace(std::vector<Key>{}, 0);
}

void Storage::guard_structure() const {
  VARKEL_CHECK(iterating_ == 0, "structural change while a query holds access");
}

// Leaves the free list and the cursor alone; the callers bring those into line.
void Storage::place_empty(std::uint32_t index, std::uint32_t generation) {
  Slot& slot = slots_[index];
  Archetype& empty = archetypes_[0];
  slot.generation = generation;
  slot.archetype = 0;
  slot.row = static_cast<std::uint32_t>(empty.entities.size());
  empty.entities.push_back(EntityId{index, generation});
}

void Storage::flush() {
  // The cursor equals the free list's size when nothing is reserved, and each reservation lowers
  // it by one. Below zero it counts indices past the end of slots_: with a free list of 3 and a
  // cursor of -2, all 3 listed entries and 2 new slots are placed.
  const std::int64_t cursor = free_cursor_.load(std::memory_order_relaxed);
  const auto kept = static_cast<std::size_t>(std::max<std::int64_t>(cursor, 0));
  // Reserved free-list entries were taken from the top down.
  for (std::size_t pos = free_list_.size(); pos > kept; --pos) {
    const std::uint32_t index = free_list_[pos - 1];
    place_empty(index, slots_[index].generation);
  }
  free_list_.resize(kept);
  if (cursor < 0) {
    const std::size_t added = static_cast<std::size_t>(-cursor);
    const std::size_t start = slots_.size();
    VARKEL_CHECK(start + added <= std::size_t{UINT32_MAX} + 1, "more than 2^32 entity indices");
    slots_.resize(start + added);
    // Generation 1 is what reserve already handed out for these new indices.
    for (std::size_t i = 0; i < added; ++i) place_empty(static_cast<std::uint32_t>(start + i), 1);
  }
  free_cursor_.store(static_cast<std::int64_t>(free_list_.size()), std::memory_order_relaxed);
}

EntityId Storage::alloc() {
  // Reserved ids sit at the end of the free list until they are flushed, so popping without this
  // could give out an index twice.
  flush();
  guard_structure();
  std::uint32_t index;
  if (!free_list_.empty()) {
    index = free_list_.back();
    free_list_.pop_back();
  } else {
    VARKEL_CHECK(slots_.size() <= UINT32_MAX, "more than 2^32 entity indices");
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  free_cursor_.store(static_cast<std::int64_t>(free_list_.size()), std::memory_order_relaxed);
  // For a reused slot, free has already advanced the generation, so the new id differs from the
  // last one at this index.
  place_empty(index, slots_[index].generation);
  return EntityId{index, slots_[index].generation};
}

EntityId Storage::reserve() const {
  // The atomic subtraction gives each caller its own n. With two free entries, successive calls
  // see 2, 1, 0 and -1, giving free_list_[1], free_list_[0], slots_.size() and slots_.size() + 1.
  const std::int64_t n = free_cursor_.fetch_sub(1, std::memory_order_relaxed);
  if (n > 0) {
    const std::uint32_t index = free_list_[static_cast<std::size_t>(n - 1)];
    return EntityId{index, slots_[index].generation};
  }
  const std::uint64_t index = slots_.size() + static_cast<std::uint64_t>(-n);
  VARKEL_CHECK(index <= UINT32_MAX, "more than 2^32 entity indices");
  return EntityId{static_cast<std::uint32_t>(index), 1};
}

bool Storage::contains(EntityId id) const {
  if (live_slot(id)) return true;
  // A reservation not yet flushed.
  const std::int64_t cursor = free_cursor_.load(std::memory_order_relaxed);
  if (id.index < slots_.size()) {
    const Slot& slot = slots_[id.index];
    // Free-list positions from the cursor upwards are reserved, while those below it are still
    // free.
    return slot.archetype == kFree && slot.generation == id.generation &&
           static_cast<std::int64_t>(slot.free_pos) >= std::max<std::int64_t>(cursor, 0) &&
           slot.free_pos < free_list_.size();
  }
  // The index is at least slots_.size() here, so the subtraction cannot wrap. With 10 slots and a
  // cursor of -2, indices 10 and 11 count as reserved.
  return cursor < 0 && id.generation == 1 && id.index - slots_.size() < static_cast<std::uint64_t>(-cursor);
}

// Places an entity at an exact index and generation. Returns true when a live entity had to give
// up that index.
bool Storage::spawn_at(EntityId id) {
  flush();
  guard_structure();
  bool evicted = false;
  if (id.index < slots_.size()) {
    Slot& slot = slots_[id.index];
    if (slot.archetype != kFree) {
      drop_row(slot.archetype, slot.row);
      evicted = true;
    } else {
      // Take it off the free list, keeping the order of the others.
      free_list_.erase(free_list_.begin() + slot.free_pos);
      // The entries behind the gap have moved down by one, and free_pos must follow because
      // contains and the erase above rely on it.
      for (std::size_t pos = slot.free_pos; pos < free_list_.size(); ++pos) {
        slots_[free_list_[pos]].free_pos = static_cast<std::uint32_t>(pos);
      }
    }
  } else {
    const std::size_t start = slots_.size();
    slots_.resize(std::size_t{id.index} + 1);
    // Indices skipped over become free: with 5 slots and id.index 8, slots 5, 6 and 7 join the
    // list.
    for (std::size_t index = start; index < id.index; ++index) {
      slots_[index].free_pos = static_cast<std::uint32_t>(free_list_.size());
      free_list_.push_back(static_cast<std::uint32_t>(index));
    }
  }
  free_cursor_.store(static_cast<std::int64_t>(free_list_.size()), std::memory_order_relaxed);
  place_empty(id.index, id.generation);
  return evicted;
}

bool Storage::free(EntityId id) {
  flush();
  guard_structure();
  Slot* slot = live_slot(id);
  if (!slot) return false;
  drop_row(slot->archetype, slot->row);
  slot->archetype = kFree;
  // Wraps to 1, so generation 0 is not produced here.
  slot->generation = slot->generation == UINT32_MAX ? 1 : slot->generation + 1;
  slot->free_pos = static_cast<std::uint32_t>(free_list_.size());
  free_list_.push_back(id.index);
  free_cursor_.store(static_cast<std::int64_t>(free_list_.size()), std::memory_order_relaxed);
  return true;
}

// Counts reservations as live. An answer of 0 can mean either that index 0 is live or that nothing
// is.
std::uint64_t Storage::max_live_index() const {
  std::uint64_t best = 0;
  for (std::size_t index = slots_.size(); index-- > 0;) {
    if (slots_[index].archetype != kFree) {
      best = index;
      break;
    }
  }
  const std::int64_t cursor = free_cursor_.load(std::memory_order_relaxed);
  // New indices reserved past the end are above every slot: 10 slots and a cursor of -2 give 11.
  if (cursor < 0) return slots_.size() + static_cast<std::uint64_t>(-cursor) - 1;
  for (std::size_t pos = static_cast<std::size_t>(cursor); pos < free_list_.size(); ++pos) {
    best = std::max<std::uint64_t>(best, free_list_[pos]);
  }
  return best;
}

// Flushes first, so a reserved index counts as live, which is why this is not const.
bool Storage::index_live(std::uint32_t index) {
  flush();
  return index < slots_.size() && slots_[index].archetype != kFree;
}

// Every column and the entity list fill the gap from the same last row, so row numbers keep
// matching. The slot of the entity that moved is corrected here; the slot of the removed one is
// left to the caller.
void Storage::drop_row(std::uint32_t archetype, std::uint32_t row) {
  Archetype& arch = archetypes_[archetype];
  for (Column& column : arch.columns) column.swap_remove(row);
  const std::size_t last = arch.entities.size() - 1;
  if (row != last) {
    arch.entities[row] = arch.entities[last];
    slots_[arch.entities[row].index].row = row;
  }
  arch.entities.pop_back();
}

// The type list is the lookup key, so it must be sorted, or one set of types could get two
// archetypes. infos may be in another order but must cover each type.
std::uint32_t Storage::archetype_for(std::vector<Key> types, std::vector<const component_type::Info*> infos) {
  if (auto it = archetype_by_types_.find(types); it != archetype_by_types_.end()) return it->second;
  Archetype arch;
  arch.types = types;
  for (Key key : types) {
    auto info = std::find_if(infos.begin(), infos.end(), [&](auto* i) { return i->key == key; });
    arch.columns.emplace_back(*info);
  }
  const auto index = static_cast<std::uint32_t>(archetypes_.size());
  archetypes_.push_back(std::move(arch));
  archetype_by_types_.emplace(std::move(types), index);
  return index;
}

std::uint32_t Storage::add_target(std::uint32_t from, const component_type::Info& info) {
  if (auto it = archetypes_[from].add_edges.find(info.key); it != archetypes_[from].add_edges.end()) {
    return it->second;
  }
  std::vector<Key> types = archetypes_[from].types;
  std::vector<const component_type::Info*> infos;
  for (const Column& column : archetypes_[from].columns) infos.push_back(&column.info());
  // Inserting at the sorted place keeps the order archetype_for needs. The type must not be in the
  // archetype already.
  types.insert(std::upper_bound(types.begin(), types.end(), info.key), info.key);
  infos.push_back(&info);
  const std::uint32_t to = archetype_for(std::move(types), std::move(infos));
  // archetypes_ is indexed afresh here, since archetype_for may have appended to it. Both
  // directions are cached, so undoing the change is a lookup too.
  archetypes_[from].add_edges.emplace(info.key, to);
  archetypes_[to].remove_edges.emplace(info.key, from);
  return to;
}

// Bit i of missing says that infos[i] has to be added: a value of 5 adds infos[0] and infos[2].
// The cache key is only from and list, so missing must follow from those two.
std::uint32_t Storage::add_all_target(std::uint32_t from, const void* list, std::uint32_t missing,
                                      std::span<const component_type::Info* const> infos) {
  const auto [it, fresh] = add_all_edges_.try_emplace(AddAllKey{from, list}, from);
  if (fresh) {
    std::uint32_t to = from;
    for (std::size_t i = 0; i < infos.size(); ++i) {
      if ((missing >> i & 1u) != 0) to = add_target(to, *infos[i]);
    }
    it->second = to;
  }
  return it->second;
}

std::uint32_t Storage::remove_target(std::uint32_t from, Key key) {
  if (auto it = archetypes_[from].remove_edges.find(key); it != archetypes_[from].remove_edges.end()) {
    return it->second;
  }
  std::vector<Key> types;
  std::vector<const component_type::Info*> infos;
  // Columns were created in the order of the sorted types, so leaving one out keeps the list
  // sorted.
  for (const Column& column : archetypes_[from].columns) {
    if (column.key() == key) continue;
    types.push_back(column.key());
    infos.push_back(&column.info());
  }
  const std::uint32_t to = archetype_for(std::move(types), std::move(infos));
  archetypes_[from].remove_edges.emplace(key, to);
  archetypes_[to].add_edges.emplace(key, from);
  return to;
}

}  // namespace varkel_core::storage
