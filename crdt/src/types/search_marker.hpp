#pragma once
// Position hints of a list: live countable items with the index of their first unit, so
// that a lookup by index walks from the hint nearest to it rather than from the start.
//
// A hint is only ever a shortcut, and a wrong one corrupts documents, so every change to
// the list keeps them exact or drops them: insertions and deletions whose index the caller
// knows move the hints after them; any other insertion or deletion of live countable
// content drops all of the list's hints; a hinted item joined into its left neighbour
// passes its hint on; collected content takes the hints of its list with it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace crdt {

struct Item;

class SearchMarkers {
 public:
  // Enough to spread over a long text; more only lengthens the scans of every change.
  static constexpr std::size_t kMaxMarkers = 32;

  struct Marker {
    Item* item;
    std::uint64_t index;  // of the item's first unit
    std::uint64_t used;   // when last found or placed, for eviction
  };

  [[nodiscard]] bool empty() const { return markers().empty(); }
  [[nodiscard]] const std::vector<Marker>& markers() const;

  // Live countable units were inserted at the index: the hints at or after it follow.
  void inserted(std::uint64_t index, std::uint64_t length);
  // The live item whose first unit was at the index was deleted.
  void removed(const Item* item, std::uint64_t index);
  // The right item was joined into the left one, which was left_length long before.
  void joined(Item* left, const Item* right, std::uint64_t left_length);
  // Live countable content came or went at a place nobody counted.
  void clear() {
    if (state_) state_->markers.clear();
  }

  // The position of the marker closest to the index, or npos when the list's start is
  // at least as close.
  [[nodiscard]] std::size_t nearest(std::uint64_t index) const;
  // Records where a lookup ended. A short walk from a hint moves that hint along; a long
  // one leaves a new hint, so that hints spread over the list.
  void place(std::size_t from, Item* item, std::uint64_t index, std::uint64_t list_length);

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  // Out of line until a lookup by index leaves the first hint: most lists of a board (its
  // maps' and short texts') never have one.
  struct State {
    std::vector<Marker> markers;
    std::uint64_t tick = 0;  // when last found or placed, for eviction
  };
  std::unique_ptr<State> state_;
};

}  // namespace crdt
