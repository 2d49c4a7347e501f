#include "types/branch.hpp"

#include "structs/block.hpp"

namespace crdt {

Item* KeyedItems::find(const std::string* key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : it->second;
}

void KeyedItems::set(const std::string* key, Item* item) {
  const auto [it, fresh] = index_.try_emplace(key, item);
  if (fresh) {
    order_.push_back(key);
  } else {
    it->second = item;
  }
}

bool Branch::is_deleted() const { return item_id && (item == nullptr || item->deleted); }

void KeyedItems::clear() {
  index_.clear();
  order_.clear();
}

}  // namespace crdt
