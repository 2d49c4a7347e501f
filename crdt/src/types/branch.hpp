#pragma once
// The state of one shared type: its list of items and the current item of each map key.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <crdt/id.hpp>
#include <varkel_base/check.hpp>
#include <crdt/type_ref.hpp>
#include "structs/block.hpp"
#include "types/search_marker.hpp"

namespace crdt {

struct Item;

// The current (rightmost) item of each key, keys in the order they first appeared. Keys are
// the document's one copy of each (BlockArena::numbered_key), which outlives the type: a key is known
// by its address, and none is a key no item ever had. An entry is the item's number alone,
// whose key is its parent_sub, read through the chunk of types the map lies in: a board
// holds many small maps, each of a few entries.
class KeyedItems {
 public:
  KeyedItems() = default;
  KeyedItems(const KeyedItems&) = delete;
  KeyedItems& operator=(const KeyedItems&) = delete;
  ~KeyedItems() { clear(); }

  [[nodiscard]] Item* find(const std::string* key) const;
  // The item's key is its parent_sub.
  void set(const std::string* key, Item* item);
  // The same for a key the map does not hold yet, which it need not look for.
  void add(Item* item);
  void clear();
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  // The current item of the index-th key in first-appearance order.
  [[nodiscard]] Item* item_at(std::size_t index) const {
    return numbered<Item>(chunk_head(this).tables->item_chunks, numbers()[index]);
  }
  // Visits (key, item) in first-appearance order.
  template <typename F>
  void for_each(F&& visit) const {
    const std::vector<std::byte*>& chunks = chunk_head(this).tables->item_chunks;
    for (std::uint32_t i = 0; i < size_; ++i) {
      Item* item = numbered<Item>(chunks, numbers()[i]);
      visit(key_of(item), item);
    }
  }

 private:
  // Most maps hold a few keys (a component's fields): those are found by a scan, and only a
  // larger map pays for an index.
  static constexpr std::size_t kScanned = 16;
  // Entries held in place of the heap's address: most of a board's maps hold one or two.
  static constexpr std::uint32_t kInPlace = 2;
  using Index = boost::unordered_flat_map<const std::string*, std::size_t>;
  // What leads the entries of a map of more than kInPlace on the heap: their room. Past
  // the room of more than kScanned entries follows the address of the index of where each
  // key's entry is, out of line, as a board holds many small maps that never need it.
  struct Spill {
    std::uint32_t capacity;
  };
  [[nodiscard]] static std::size_t spill_bytes(std::uint32_t capacity) {
    return sizeof(Spill) + capacity * sizeof(std::uint32_t) + (capacity > kScanned ? sizeof(Index*) : 0);
  }
  static void release(Spill* spill, std::uint32_t capacity);
  // The index, in a map of more than kScanned entries.
  [[nodiscard]] Index* index() const;
  void set_index(Index* index);

  [[nodiscard]] static const std::string& key_of(const Item* item);
  [[nodiscard]] std::size_t position(const std::string* key) const;
  [[nodiscard]] bool in_place() const { return size_ <= kInPlace; }
  [[nodiscard]] Spill* spill() const { return load<Spill*>(place_); }
  void set_spill(Spill* spill) { std::memcpy(place_, &spill, sizeof spill); }
  [[nodiscard]] const std::uint32_t* numbers() const {
    return in_place() ? place_ : std::launder(reinterpret_cast<const std::uint32_t*>(spill() + 1));
  }
  [[nodiscard]] std::uint32_t* numbers() { return const_cast<std::uint32_t*>(std::as_const(*this).numbers()); }

  // The entries in place, or the heap's address: a map of more than kInPlace entries holds
  // them on the heap, grown by one slot at a time while small, then by half, as small maps
  // stop growing soon. Aligned as the type's 32-bit fields, so that the map packs beside
  // them.
  std::uint32_t place_[kInPlace] = {};
  std::uint32_t size_ = 0;
};

// A type lies in a chunk of its document's types (see DocState::branches), as items do in
// theirs: it holds its item, its first item and its item's client as 32-bit numbers, and a
// board holds a type per record and per text.
struct Branch {
  Branch() = default;
  Branch(const Branch&) = delete;
  Branch& operator=(const Branch&) = delete;

  // None for a root that an update named before the document declared it.
  std::optional<wire::TypeRef> kind;
  // Set once formatting content was ever integrated into the list.
  bool has_formatting = false;
  // Set once formatting content was integrated since the type got its kind: the peers clean
  // up after remote transactions only the formatting of such a text, and a root named by
  // updates before the document declared it becomes a new text when it is declared.
  bool formatted_since_declared = false;
  // The item holding the type: none for a root, and none once that item was collected.
  ItemNumber item;
  ItemNumber start;

  // The id of that item, kept after it was collected (none for a root).
  [[nodiscard]] MaybeId item_id() const {
    return item_clock_ == kNoClock ? MaybeId() : MaybeId(Id{chunk_head(this).tables->clients.at(item_client_), item_clock_});
  }
  void set_item_id(Id id) {
    item_client_ = chunk_head(this).tables->clients.index(id.client);
    item_clock_ = static_cast<std::uint32_t>(id.clock);
  }
  // The name of a root type: the document's key of its roots, which outlives the type.
  [[nodiscard]] const std::string* root_name() const { return item_id() ? nullptr : name(); }
  // The node name of an XML element (or the hook name of an XML hook); none for the many
  // types without one.
  [[nodiscard]] const std::string* node_name() const { return item_id() ? name() : nullptr; }
  // The root name or the node name: a document's copy that outlives the type (the root's
  // key of its roots, or the node name's copy from BlockArena::numbered_key), held by its
  // number among the document's keys.
  void set_name(std::uint32_t key_number) { name_ = key_number; }

 private:
  static constexpr std::uint32_t kNoClock = ~std::uint32_t{0};
  static constexpr std::uint32_t kNoName = ~std::uint32_t{0};
  [[nodiscard]] const std::string* name() const {
    return name_ == kNoName ? nullptr : chunk_head(this).tables->keys.at(name_);
  }

  std::uint32_t item_client_ = 0;
  std::uint32_t item_clock_ = kNoClock;

 public:
  // Countable units of live content in the list, which 32 bits hold as they hold clocks.
  std::uint32_t length = 0;

 private:
  std::uint32_t name_ = kNoName;

 public:
  KeyedItems map;
  // Where lookups by index start from.
  SearchMarkers markers;

  // A type whose holding item was deleted (or collected) takes no live content.
  [[nodiscard]] bool is_deleted() const;
};
static_assert(sizeof(Branch) == 48, "a board holds a type per record and per text");

inline TypeNumber& TypeNumber::operator=(Branch* type) {
  number_ = type == nullptr ? kNone : slot_number(type);
  return *this;
}

inline TypeNumber::operator Branch*() const {
  return number_ == kNone ? nullptr : numbered<Branch>(chunk_head(this).tables->type_chunks, number_);
}

inline Branch* TypeContent::branch() const {
  return branch_ == kNoBranch ? nullptr : numbered<Branch>(chunk_head(this).tables->type_chunks, branch_);
}

inline void TypeContent::set_branch(Branch* branch) {
  VARKEL_CHECK(branch != nullptr && branch_ == kNoBranch, "a type's content gets its type once");
  // The document keeps the node name from now on: the content holds its copy.
  const std::string* copy = branch->node_name();
  delete name();
  bits_ = static_cast<std::uintptr_t>(kind()) | reinterpret_cast<std::uintptr_t>(copy);
  branch_ = slot_number(branch);
}

}  // namespace crdt
