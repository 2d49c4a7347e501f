#include "types/branch.hpp"

#include "structs/block.hpp"

namespace crdt {

Item* KeyedItems::find(const std::string* key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : entries_[it->second].second;
}

void KeyedItems::set(const std::string* key, Item* item) {
  const auto [it, fresh] = index_.try_emplace(key, entries_.size());
  if (fresh) {
    entries_.emplace_back(key, item);
  } else {
    entries_[it->second].second = item;
  }
}

bool Branch::is_deleted() const { return item_id && (item == nullptr || item->deleted); }

void KeyedItems::clear() {
  index_.clear();
  entries_.clear();
}

}  // namespace crdt
