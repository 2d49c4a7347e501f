/*
 * Checks how an EntityId is read from JSON, written as JSON and as text, and ordered. The 64-bit
 * form holds the generation in the upper half and the index in the lower, so {3, 1} is 1 *
 * 4294967296 + 3 = 4294967299. The read table runs each text through the JSON parser first, so a
 * refusal comes from from_json and not from bad syntax.
 */
#include <varkel_core/entity.hpp>

#include <gtest/gtest.h>

namespace varkel_core::entity {
namespace {

TEST(EntityIdJson, ReadTable) {
  struct Case {
    const char* text;
    std::optional<EntityId> id;  // none: refused
    const char* error;           // expected substring of the refusal
  };
  // 4294967295 fits in the lower half and leaves generation 0, which is refused as an id. A
  // negative, fractional or non-number value fails earlier, as a wrong type.
  const Case cases[] = {
      {"4294967296", EntityId{0, 1}, ""},
      {"4294967299", EntityId{3, 1}, ""},
      {"9007199254740993", EntityId{1, 0x200000}, ""},  // 2^53 + 1 has no upper bound
      {"18446744073709551615", EntityId{0xFFFFFFFF, 0xFFFFFFFF}, ""},
      {"4294967295", std::nullopt, "invalid entity id"},
      {"0", std::nullopt, "invalid entity id"},
      {"-1", std::nullopt, "invalid type"},
      {"1.5", std::nullopt, "invalid type"},
      {"\"4294967296\"", std::nullopt, "invalid type"},
      {"null", std::nullopt, "invalid type"},
  };
  for (const auto& c : cases) {
    auto read = from_json(varkel_base::json::parse(c.text).value());
    if (c.id) {
      ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().message;
      EXPECT_EQ(*read, *c.id) << c.text;
    } else {
      ASSERT_FALSE(read.has_value()) << c.text;
      EXPECT_NE(read.error().message.find(c.error), std::string::npos) << c.text << ": " << read.error().message;
    }
  }
  EXPECT_EQ(from_json(varkel_base::json::parse("4294967295").value()).error().message, "invalid entity id");
}

TEST(EntityIdJson, WriteAndTextForm) {
  EXPECT_EQ(varkel_base::json::dump(to_json(EntityId{3, 1})), "4294967299");
  EXPECT_EQ(to_string(EntityId{7, 2}), "Entity(7v2)");
  EXPECT_FALSE(EntityId::from_bits(0xFFFFFFFF).has_value());
  // Ordered by the 64-bit form: generation first.
  EXPECT_LT((EntityId{9, 1}), (EntityId{0, 2}));
}

}  // namespace
}  // namespace varkel_core::entity
