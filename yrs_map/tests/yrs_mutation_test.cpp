/*
 * Tests the JSON reader and writer of document mutations against each other and against fixed
 * texts. A list holding one mutation per operation goes through the list reader and must come back
 * unchanged from the list writer. Malformed objects go to the reader of a single mutation, whose
 * exact error wording is pinned, and one faulty list shows how such an error is passed on.
 */
#include <varkel_core/yrs_map/mutation.hpp>

#include <gtest/gtest.h>

#include "json_expect.hpp"

namespace varkel_core::yrs_map::mutation {
namespace {

using varkel_core::testing::J;

TEST(YrsMutationJson, EveryVariantRoundTrips) {
  // The ids reach both ends of the u64 range, 0 and 18446744073709551615 (2^64 - 1); a double
  // cannot hold the latter exactly.
  const Json list = J(R"([
    {"op": "set_field", "entity": 4503599627370497, "component": "transform", "field": "x", "value": 1.5},
    {"op": "set_text_field", "entity": 1, "component": "text.content", "field": "w", "value": null},
    {"op": "remove_text_field", "entity": 1, "component": "text.content", "field": "w"},
    {"op": "set_opaque", "entity": 2, "component": "locked", "value": {"type": "locked"}},
    {"op": "remove_component", "entity": 3, "component": "locked"},
    {"op": "create", "entity": 18446744073709551615},
    {"op": "delete", "entity": 0}
  ])");
  auto read = list_from_json(list);
  ASSERT_TRUE(read) << to_string(read.error());
  ASSERT_EQ(read->size(), 7u);
  EXPECT_EQ((*read)[0].entity().value, 4503599627370497u);
  EXPECT_TRUE(varkel_base::json::strict_equal(list_to_json(*read), list));
  // Pins the written text as well: the keys come out in alphabetical order although the input
  // began with op.
  EXPECT_EQ(varkel_base::json::dump(to_json((*read)[0])),
            R"({"component":"transform","entity":4503599627370497,"field":"x","op":"set_field","value":1.5})");
}

TEST(YrsMutationJson, ReaderErrors) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"entity": 1})", "missing field `op`"},
      {R"({"op": "move", "entity": 1})",
       "unknown variant `move`, expected one of `set_field`, `set_text_field`, `remove_text_field`, `set_opaque`, "
       "`remove_component`, `create`, `delete`"},
      {R"({"op": "set_field", "entity": 1, "component": "t", "field": "x"})", "missing field `value`"},
      {R"({"op": "create", "entity": -1})", "invalid type for `entity`: number, expected u64"},
      {R"({"op": "create", "entity": 1.0})", "invalid type for `entity`: number, expected u64"},
      {R"({"op": "remove_component", "entity": 1, "component": 5})",
       "invalid type for `component`: number, expected a string"},
      {R"([1])", "invalid type: array, expected a document mutation object"},
  };
  for (const auto& c : cases) {
    auto read = from_json(J(c.text));
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(to_string(read.error()), c.message);
  }
  // Members a variant does not define are ignored; a list fails as a whole.
  EXPECT_TRUE(from_json(J(R"({"op": "delete", "entity": 5, "component": 3})")));
  // The index in the message counts from zero, so the faulty second element is reported as 1,
  // ahead of its own error text.
  auto list = list_from_json(J(R"([{"op": "delete", "entity": 5}, {"op": "delete"}])"));
  ASSERT_FALSE(list);
  EXPECT_EQ(to_string(list.error()), "mutation at index 1: missing field `entity`");
}

}  // namespace
}  // namespace varkel_core::yrs_map::mutation
