/*
 * Keeps a list's hints exact through edits and picks the one a lookup starts from. A lookup calls
 * nearest, walks, then hands the returned position to place, so no hint may be dropped or
 * reordered between the two calls. The state is allocated by the first place; until then the
 * change notifications return at once and nearest answers npos.
 */
#include "types/search_marker.hpp"

#include <algorithm>

#include "structs/block.hpp"
#include <varkel_base/check.hpp>

namespace crdt {

namespace {

std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

const std::vector<SearchMarkers::Marker>& SearchMarkers::markers() const {
  static const std::vector<Marker> kNone;
  return state_ ? state_->markers : kNone;
}

void SearchMarkers::inserted(std::uint64_t index, std::uint64_t length) {
  if (!state_) return;
  for (auto& m : state_->markers) {
    // Inserting 3 units at index 5 moves a hint at 5 to 8, since its item now starts after them; a
    // hint at 4 stays.
    if (m.index >= index) m.index += length;
  }
}

void SearchMarkers::removed(const Item* item, std::uint64_t index) {
  if (!state_) return;
  auto& hints = state_->markers;
  std::erase_if(hints, [&](const Marker& m) { return m.item == item; });
  for (auto& m : hints) {
    if (m.index > index) m.index -= item->length;
  }
}

void SearchMarkers::joined(Item* left, const Item* right, std::uint64_t left_length) {
  if (!state_) return;
  auto& hints = state_->markers;
  const auto moved = std::find_if(hints.begin(), hints.end(), [&](const Marker& m) { return m.item == right; });
  if (moved == hints.end()) return;
  // An item carries at most one hint and must be live and countable to carry it, so otherwise the
  // right item's hint is dropped.
  const bool left_marked =
      std::any_of(hints.begin(), hints.end(), [&](const Marker& m) { return m.item == left; });
  if (left_marked || left->deleted || !left->countable()) {
    hints.erase(moved);
  } else {
    moved->item = left;
    moved->index -= left_length;
  }
}

std::size_t SearchMarkers::nearest(std::uint64_t index) const {
  if (!state_) return npos;
  const auto& hints = state_->markers;
  std::size_t best = npos;
  std::uint64_t best_distance = index;  // from the list's start
  for (std::size_t i = 0; i < hints.size(); ++i) {
    const std::uint64_t d = distance(hints[i].index, index);
    // Strict, so a tie goes to the start: for index 10, a hint at 20 is not used.
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

void SearchMarkers::place(std::size_t from, Item* item, std::uint64_t index, std::uint64_t list_length) {
  if (!state_) state_ = std::make_unique<State>();
  auto& hints = state_->markers;
  const std::uint64_t now = ++state_->tick;
  for (auto& m : hints) {
    if (m.item == item) {
      VARKEL_CHECK(m.index == index, "a hint disagrees with the index its item was found at");
      m.used = now;
      return;
    }
  }
  // Short walks count as near: the distance below which every hint is worth the same.
  const bool short_walk =
      distance(from == npos ? 0 : hints[from].index, index) * kMaxMarkers < list_length;
  // In a list of 3200 units a walk of 99 is short (99 * 32 < 3200) and one of 100 is long.
  if (short_walk) {
    if (from != npos) hints[from] = Marker{item, index, now};
    return;
  }
  if (hints.size() < kMaxMarkers) {
    hints.push_back(Marker{item, index, now});
    return;
  }
  *std::min_element(hints.begin(), hints.end(),
                    [](const Marker& a, const Marker& b) { return a.used < b.used; }) = Marker{item, index, now};
}

}  // namespace crdt
