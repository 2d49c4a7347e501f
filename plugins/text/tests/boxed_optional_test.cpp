// The heap-held optional a text box keeps its editing styles in: it must behave as a value,
// so a box copied for another replica or carried over from the box it replaces never shares
// its style with the original.
#include <varkel_plugin_text/boxed_optional.hpp>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace varkel_plugin_text {
namespace {

TEST(BoxedOptional, CopiesAreIndependentValues) {
  BoxedOptional<std::string> original = std::string("bold");
  BoxedOptional<std::string> copy = original;
  *copy = "italic";
  EXPECT_EQ(original, std::string("bold"));
  EXPECT_EQ(copy, std::string("italic"));

  BoxedOptional<std::string> assigned;
  assigned = original;
  original.reset();
  EXPECT_EQ(assigned, std::string("bold"));
  EXPECT_EQ(original, std::nullopt);

  assigned = original;  // an absent value copies as absent
  EXPECT_FALSE(assigned.has_value());
  BoxedOptional<std::string> self = std::string("kept");
  const BoxedOptional<std::string>& same = self;
  self = same;
  EXPECT_EQ(self, std::string("kept"));
}

TEST(BoxedOptional, ComparesAsOptional) {
  const BoxedOptional<int> none;
  const BoxedOptional<int> one = 1;
  EXPECT_EQ(none, BoxedOptional<int>());
  EXPECT_NE(none, one);
  EXPECT_NE(one, BoxedOptional<int>(2));
  EXPECT_EQ(one, 1);
  EXPECT_NE(none, 0);
  BoxedOptional<int> moved_from = 3;
  const BoxedOptional<int> moved = std::move(moved_from);
  EXPECT_EQ(moved, 3);
}

}  // namespace
}  // namespace varkel_plugin_text
