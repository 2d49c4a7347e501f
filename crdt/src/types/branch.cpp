#include "types/branch.hpp"

#include <algorithm>

#include "structs/block.hpp"
#include <varkel_base/check.hpp>

namespace crdt {

const std::string& KeyedItems::key_of(const Item* item) { return *item->parent_sub(); }

std::size_t KeyedItems::position(const std::string* key) const {
  if (size_ <= kScanned) {
    for (std::size_t i = 0; i < size_; ++i) {
      if (item_at(i)->parent_sub() == key) return i;
    }
    return size_;
  }
  const auto it = index_->find(key);
  return it == index_->end() ? size_ : it->second;
}

Item* KeyedItems::find(const std::string* key) const {
  const std::size_t at = position(key);
  return at == size_ ? nullptr : item_at(at);
}

void KeyedItems::set(const std::string* key, Item* item) {
  VARKEL_CHECK(item->parent_sub() == key, "a map entry under a key other than its item's");
  const std::uint32_t number = slot_number(item);
  if (const std::size_t at = position(key); at < size_) {
    numbers()[at] = number;
    return;
  }
  if (size_ == capacity_) {
    const std::uint32_t room = capacity_ < 8 ? capacity_ + 1 : capacity_ + capacity_ / 2;
    auto* grown = new std::uint32_t[room];
    std::copy_n(numbers(), size_, grown);
    if (capacity_ > kInPlace) delete[] heap_;
    heap_ = grown;
    capacity_ = room;
  }
  numbers()[size_++] = number;
  if (size_ == kScanned + 1) {
    index_ = std::make_unique<boost::unordered_flat_map<const std::string*, std::size_t>>();
    for (std::size_t i = 0; i < size_; ++i) index_->emplace(item_at(i)->parent_sub(), i);
  } else if (size_ > kScanned + 1) {
    index_->emplace(key, size_ - 1);
  }
}

bool Branch::is_deleted() const { return item_id() && (item == nullptr || item->deleted); }

void KeyedItems::clear() {
  index_.reset();
  if (capacity_ > kInPlace) delete[] heap_;
  size_ = 0;
  capacity_ = kInPlace;
}

}  // namespace crdt
