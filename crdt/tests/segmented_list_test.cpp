#include "utils/segmented_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace crdt {
namespace {

// Strings own memory, so that a value destroyed twice or never shows under the sanitizers
// (moved as the first segment grows, or dropped with a segment); forty thousand of them span
// three segments.
std::vector<std::string> numbered(std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back("value " + std::to_string(i));
  return out;
}

TEST(SegmentedListTest, HoldsValuesInOrderAcrossSegmentsAndDropsATail) {
  const std::vector<std::string> values = numbered(40000);
  SegmentedList<std::string> list;
  for (const auto& value : values) list.push_back(value);
  ASSERT_EQ(list.size(), values.size());
  EXPECT_TRUE(std::ranges::equal(list, values));
  EXPECT_EQ(list.back(), values.back());

  // Within a segment, on a segment's edge, into the first segment and to nothing.
  for (const std::size_t count : {39999uz, 32768uz, 20000uz, 16384uz, 3uz, 0uz}) {
    list.truncate(count);
    ASSERT_EQ(list.size(), count);
    EXPECT_TRUE(std::ranges::equal(list, std::vector(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count))));
  }
  list.emplace_back("again");
  EXPECT_EQ(list.front(), "again");
}

TEST(SegmentedListTest, CopiesMovesAndSortsThroughItsIterators) {
  SegmentedList<std::string> list;
  for (const auto& value : numbered(40000)) list.push_back(value);
  SegmentedList<std::string> copy = list;
  SegmentedList<std::string> moved = std::move(list);
  EXPECT_TRUE(list.empty());  // NOLINT: a moved-from list is left empty
  EXPECT_TRUE(std::ranges::equal(copy, moved));

  std::ranges::stable_sort(copy);
  EXPECT_TRUE(std::ranges::is_sorted(copy));
  std::vector<std::string> expected = numbered(40000);
  std::ranges::sort(expected);
  EXPECT_TRUE(std::ranges::equal(copy, expected));

  copy = moved;
  EXPECT_TRUE(std::ranges::equal(copy, moved));
}

}  // namespace
}  // namespace crdt
