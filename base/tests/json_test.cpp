#include <varkel_base/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varkel_base::json {
namespace {

Json parsed(const char* text) { return parse(text).value(); }

TEST(JsonStrictEqual, NumbersAndMissingKeys) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"1", "1.0", false},                        // integer versus float
      {"1", "1", true},
      {"-1", "18446744073709551615", false},      // signed versus unsigned, different values
      {"{\"a\":1}", "{\"a\":1.0}", false},
      {"{\"a\":false}", "{}", false},             // missing key versus false
      {"{\"a\":null}", "{}", false},              // missing key versus null
      {"{\"a\":1,\"b\":[1,2]}", "{\"b\":[1,2],\"a\":1}", true},
      {"[1,2]", "[1,2.0]", false},
      {"0.5", "0.5", true},
      {"\"x\"", "\"x\"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strict_equal(parsed(c.a), parsed(c.b)), c.equal) << c.a << " vs " << c.b;
  }
  // Equal values held as a signed and an unsigned integer.
  EXPECT_TRUE(strict_equal(Json(std::int64_t{7}), Json(std::uint64_t{7})));
  EXPECT_FALSE(strict_equal(Json(std::int64_t{-7}), Json(std::uint64_t{7})));
}

TEST(JsonF32, WidenedShortestAndNonFiniteNull) {
  EXPECT_EQ(dump(from_f32(0.1f)), "0.10000000149011612");
  EXPECT_EQ(dump(from_f32(1.5f)), "1.5");
  EXPECT_TRUE(from_f32(std::numeric_limits<float>::quiet_NaN()).is_null());
  EXPECT_TRUE(from_f32(std::numeric_limits<float>::infinity()).is_null());
  // Round trip is exact.
  EXPECT_EQ(to_f32(parsed("0.10000000149011612")), 0.1f);
  EXPECT_EQ(to_f32(parsed("3")), 3.0f);
  // Overflowing a float or a non-number reads as none.
  EXPECT_FALSE(to_f32(parsed("1e39")).has_value());
  EXPECT_FALSE(to_f32(parsed("\"1\"")).has_value());
  EXPECT_FALSE(to_f32(parsed("null")).has_value());
}

TEST(JsonText, KeysInByteOrder) {
  // Upper case sorts before lower case, and multi-byte UTF-8 after ASCII.
  EXPECT_EQ(dump(parsed(R"({"b":1,"a":2,"B":3,"é":4,"aa":5})")), R"({"B":3,"a":2,"aa":5,"b":1,"é":4})");
}

TEST(JsonParse, DepthLimitAndErrors) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  auto refused = parse(deep);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message.find("nesting"), std::string::npos);

  // Brackets inside strings do not count.
  EXPECT_TRUE(parse(R"({"a":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})", 3).has_value());
  EXPECT_TRUE(parse("[[[1]]]", 3).has_value());
  EXPECT_FALSE(parse("[[[[1]]]]", 3).has_value());
  EXPECT_FALSE(parse("{\"a\":").has_value());
  EXPECT_FALSE(parse("").has_value());
}

}  // namespace
}  // namespace varkel_base::json
