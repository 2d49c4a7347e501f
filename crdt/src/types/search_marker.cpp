#include "types/search_marker.hpp"

#include <algorithm>
#include <cassert>

#include <crdt/block.hpp>
#include "types/branch.hpp"
#include "structs/integrate.hpp"

namespace crdt {

namespace {

std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

void SearchMarkers::inserted(std::uint64_t index, std::uint64_t length) {
  for (auto& m : markers_) {
    if (m.index >= index) m.index += length;
  }
}

void SearchMarkers::removed(const Item* item, std::uint64_t index) {
  std::erase_if(markers_, [&](const Marker& m) { return m.item == item; });
  for (auto& m : markers_) {
    if (m.index > index) m.index -= item->length;
  }
}

void SearchMarkers::joined(Item* left, const Item* right, std::uint64_t left_length) {
  const auto moved = std::find_if(markers_.begin(), markers_.end(), [&](const Marker& m) { return m.item == right; });
  if (moved == markers_.end()) return;
  const bool left_marked =
      std::any_of(markers_.begin(), markers_.end(), [&](const Marker& m) { return m.item == left; });
  if (left_marked || left->deleted || !left->countable()) {
    markers_.erase(moved);
  } else {
    moved->item = left;
    moved->index -= left_length;
  }
}

std::size_t SearchMarkers::nearest(std::uint64_t index) const {
  std::size_t best = npos;
  std::uint64_t best_distance = index;  // from the list's start
  for (std::size_t i = 0; i < markers_.size(); ++i) {
    const std::uint64_t d = distance(markers_[i].index, index);
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

void SearchMarkers::place(std::size_t from, Item* item, std::uint64_t index, std::uint64_t list_length) {
  const std::uint64_t now = ++tick_;
  for (auto& m : markers_) {
    if (m.item == item) {
      assert(m.index == index);
      m.used = now;
      return;
    }
  }
  // Short walks count as near: the distance below which every hint is worth the same.
  const bool short_walk =
      distance(from == npos ? 0 : markers_[from].index, index) * kMaxMarkers < list_length;
  if (short_walk) {
    if (from != npos) markers_[from] = Marker{item, index, now};
    return;
  }
  if (markers_.size() < kMaxMarkers) {
    markers_.push_back(Marker{item, index, now});
    return;
  }
  *std::min_element(markers_.begin(), markers_.end(),
                    [](const Marker& a, const Marker& b) { return a.used < b.used; }) = Marker{item, index, now};
}

namespace detail {

namespace {

struct Walk {
  Located at;
  std::size_t from = SearchMarkers::npos;  // the hint the walk started from
};

Walk walk_to(const Branch& list, std::uint64_t index) {
  Walk out;
  out.from = list.markers.nearest(index);
  Item* n = list.start;
  std::uint64_t first = 0;
  if (out.from != SearchMarkers::npos) {
    n = list.markers.markers()[out.from].item;
    first = list.markers.markers()[out.from].index;
  }
  if (index >= first) {
    for (; n != nullptr; n = n->right) {
      if (n->deleted || !n->countable()) continue;
      if (index < first + n->length) {
        out.at = Located{n, first};
        return out;
      }
      first += n->length;
    }
  } else {
    for (n = n->left; n != nullptr; n = n->left) {
      if (n->deleted || !n->countable()) continue;
      first -= n->length;
      if (first <= index) {
        out.at = Located{n, first};
        return out;
      }
    }
  }
  return out;
}

}  // namespace

Located locate(const Branch& list, std::uint64_t index) { return walk_to(list, index).at; }

Item* item_before(TransactionState& txn, Branch* list, std::uint64_t index) {
  if (index == 0) return nullptr;
  const Walk walk = walk_to(*list, index - 1);
  Item* item = walk.at.item;
  assert(item != nullptr && "the hints or the list's length disagree with its items");
  if (item == nullptr) return nullptr;
  if (index - walk.at.index < item->length) split_at(txn, item, index - walk.at.index);
  list->markers.place(walk.from, item, walk.at.index, list->length);
  return item;
}

}  // namespace detail

}  // namespace crdt
