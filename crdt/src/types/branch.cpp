/*
 * Keeps the current item of each key as an item number, in first-appearance order. Up to two
 * entries lie in the map itself, more on the heap, and above sixteen a hash index gives each key's
 * position. The size alone tells which layout holds, so growth copies the entries, switches the
 * storage and only then raises the size.
 */
#include "types/branch.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "structs/block.hpp"
#include <varkel_base/check.hpp>

namespace crdt {

const std::string& KeyedItems::key_of(const Item* item) { return *item->parent_sub(); }

std::size_t KeyedItems::position(const std::string* key) const {
  if (size_ <= kScanned) {
    const std::uint32_t* entries = numbers();
    const std::vector<std::byte*>& chunks = chunk_head(this).tables->item_chunks;
    for (std::size_t i = 0; i < size_; ++i) {
      if (numbered<Item>(chunks, entries[i])->parent_sub() == key) return i;
    }
    return size_;
  }
  const auto it = index()->find(key);
  return it == index()->end() ? size_ : it->second;
}

KeyedItems::Index* KeyedItems::index() const { return load<Index*>(numbers() + spill()->capacity); }

void KeyedItems::release(Spill* spill, std::uint32_t capacity) {
  spill->~Spill();
  std::allocator<char>().deallocate(reinterpret_cast<char*>(spill), spill_bytes(capacity));
}

void KeyedItems::set_index(Index* index) { std::memcpy(numbers() + spill()->capacity, &index, sizeof index); }

Item* KeyedItems::find(const std::string* key) const {
  const std::size_t at = position(key);
  return at == size_ ? nullptr : item_at(at);
}

void KeyedItems::set(const std::string* key, Item* item) {
  VARKEL_CHECK(item->parent_sub() == key, "a map entry under a key other than its item's");
  const std::uint32_t number = slot_number(item);
  if (const std::size_t at = position(key); at < size_) {
    // The key keeps its position, so the index needs no change.
    numbers()[at] = number;
    return;
  }
  add(item);
}

void KeyedItems::add(Item* item) {
  const std::string* const key = item->parent_sub();
  const std::uint32_t number = slot_number(item);
  const std::uint32_t capacity = in_place() ? kInPlace : spill()->capacity;
  if (size_ == capacity) {
    // Room goes from 2 to 8 one slot at a time, then to 12, 18 and 27.
    const std::uint32_t room = capacity < 8 ? capacity + 1 : capacity + capacity / 2;
    Index* const kept = size_ > kScanned ? index() : nullptr;
    auto* grown = new (std::allocator<char>().allocate(spill_bytes(room))) Spill{room};
    std::copy_n(numbers(), size_, reinterpret_cast<std::uint32_t*>(grown + 1));
    if (!in_place()) release(spill(), capacity);
    set_spill(grown);
    // The index address lies past the last slot, so it is written again for the new room. Going
    // from 12 to 18 stores null, as the index is made with the 17th entry.
    if (room > kScanned) set_index(kept);
  }
  // Raised before the write: at the third entry this turns numbers() from place_ to the heap.
  ++size_;
  numbers()[size_ - 1] = number;
  if (size_ == kScanned + 1) {
    set_index(new Index());
    for (std::size_t i = 0; i < size_; ++i) index()->emplace(item_at(i)->parent_sub(), i);
  } else if (size_ > kScanned + 1) {
    index()->emplace(key, size_ - 1);
  }
}

bool Branch::is_deleted() const { return item_id() && (item == nullptr || item->deleted); }

void KeyedItems::clear() {
  if (!in_place()) {
    // The index address lies in the spill, so the index must go first.
    if (size_ > kScanned) delete index();
    release(spill(), spill()->capacity);
  }
  size_ = 0;
}

}  // namespace crdt
