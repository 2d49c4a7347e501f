#include "types/search_marker.hpp"

#include <algorithm>

#include "structs/block.hpp"
#include <varkel_base/check.hpp>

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
      VARKEL_CHECK(m.index == index, "a hint disagrees with the index its item was found at");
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

}  // namespace crdt
