#include "types/branch.hpp"

#include "structs/block.hpp"

namespace crdt {

std::size_t KeyedItems::position(const std::string* key) const {
  if (entries_.size() <= kScanned) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == key) return i;
    }
    return entries_.size();
  }
  const auto it = index_->find(key);
  return it == index_->end() ? entries_.size() : it->second;
}

Item* KeyedItems::find(const std::string* key) const {
  const std::size_t at = position(key);
  return at == entries_.size() ? nullptr : entries_[at].second;
}

void KeyedItems::set(const std::string* key, Item* item) {
  if (const std::size_t at = position(key); at < entries_.size()) {
    entries_[at].second = item;
    return;
  }
  entries_.emplace_back(key, item);
  if (entries_.size() == kScanned + 1) {
    index_ = std::make_unique<boost::unordered_flat_map<const std::string*, std::size_t>>();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, i);
  } else if (entries_.size() > kScanned + 1) {
    index_->emplace(key, entries_.size() - 1);
  }
}

bool Branch::is_deleted() const { return item_id && (item == nullptr || item->deleted); }

void KeyedItems::clear() {
  index_.reset();
  entries_.clear();
}

}  // namespace crdt
