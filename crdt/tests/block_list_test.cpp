#include "structs/store.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace crdt {
namespace {

// The index of the block holding the clock, by walking the list.
std::size_t walked_index(const BlockList& list, Clock clock) {
  std::size_t index = 0;
  while (index + 1 < list.size() && list[index + 1]->clock <= clock) ++index;
  return index;
}

// Lookups guess where an even spread of clocks puts a clock and search outwards from there:
// lists whose clocks are spread far from evenly, with the gap left by a split before, inside
// or past the part searched, must find every clock where a walk does.
TEST(BlockListTest, FindsEveryClockHoweverUnevenlyTheBlocksAreSpread) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> lengths;
  };
  std::vector<Case> cases{{"even", std::vector<std::uint32_t>(200, 1)},
                          {"short then long", {}},
                          {"long then short", {}},
                          {"one long among short", std::vector<std::uint32_t>(150, 2)},
                          {"one block", {7}}};
  for (int i = 0; i < 150; ++i) cases[1].lengths.push_back(i < 140 ? 1 : 97);
  for (int i = 0; i < 150; ++i) cases[2].lengths.push_back(i < 10 ? 97 : 1);
  cases[3].lengths[75] = 5000;

  for (const auto& c : cases) {
    // Splitting the block at the index: none, the first, one in the middle, the last.
    for (const std::size_t split : {c.lengths.size(), std::size_t{0}, c.lengths.size() / 3, c.lengths.size() - 1}) {
      BlockArena arena;
      BlockList list(arena);
      Clock clock = 0;
      for (const std::uint32_t length : c.lengths) {
        list.push_back(arena.make_gc(Id{1, clock}, length));
        clock += length;
      }
      const Clock state = clock;
      if (split < c.lengths.size() && c.lengths[split] > 1) {
        Block* block = list[split];
        const std::uint32_t head = block->length / 2;
        list.insert_after(split, arena.make_gc(Id{1, Clock{block->clock} + head}, block->length - head));
        block->length = head;
      }
      ASSERT_EQ(list.state(), state);
      for (Clock at = 0; at < state; ++at) {
        const std::size_t expected = walked_index(list, at);
        ASSERT_EQ(list.find_index(at), expected) << c.name << ", split at " << split << ", clock " << at;
        // From a nearby index, as the delete set's ranges look blocks up, and from one past.
        ASSERT_EQ(list.find_index(at, expected == 0 ? 0 : expected - 1), expected) << c.name << ", clock " << at;
        ASSERT_EQ(list.find_index(at, expected + 1), expected) << c.name << ", clock " << at;
      }
    }
  }
}

}  // namespace
}  // namespace crdt
