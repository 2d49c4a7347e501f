/*
 * Runs parse_color over two tables of JSON text, one of values that must give a colour and one of
 * values that must fail with an exact message. Each row goes through Json::parse first, so the
 * JSON type picks the form under test: a string is a name or hex digits, a number is packed
 * RRGGBB, an object lists channels.
 */
#include <varkel_utils/color.hpp>

#include <gtest/gtest.h>

namespace varkel_utils {
namespace {

using varkel_base::json::Json;

struct Case {
  const char* json;  // the value as JSON text
  // Hex and integer channels are byte / 255, while object channels stay as given, even 255. A
  // channel that is absent or not a number becomes 0, or 1 for alpha.
  Rgba expected;
};

TEST(ParseColor, AcceptedForms) {
  const Case cases[] = {
      {R"("White")", {1, 1, 1, 1}},
      {R"("WHITE")", {1, 1, 1, 1}},
      {R"("white")", {1, 1, 1, 1}},
      {R"("transparent")", {0, 0, 0, 0}},
      {R"("#FF0000")", {1, 0, 0, 1}},
      {R"("ff0000")", {1, 0, 0, 1}},
      {R"("##ff0000")", {1, 0, 0, 1}},
      {R"("#FF000080")", {1, 0, 0, 128.0f / 255.0f}},
      {R"("#0a0B0c")", {10.0f / 255.0f, 11.0f / 255.0f, 12.0f / 255.0f, 1}},
      {"16711680", {1, 0, 0, 1}},
      {"4294967295", {1, 1, 1, 1}},  // the top byte is ignored
      {"0", {0, 0, 0, 1}},
      {R"({"r": 1})", {1, 0, 0, 1}},
      {R"({"r": 255, "g": 0.5, "b": "x", "a": 0.25, "z": 3})", {255, 0.5f, 0, 0.25f}},
      {R"({"r": 1e39})", {0, 0, 0, 1}},  // beyond a float: not taken as a number
  };
  for (const Case& c : cases) {
    const Json value = Json::parse(c.json);
    const auto colour = parse_color(&value);
    ASSERT_TRUE(colour) << c.json << ": " << message(colour.error());
    EXPECT_EQ(*colour, c.expected) << c.json;
  }
  // No value at all gives opaque black, unlike a JSON null, which is an error.
  EXPECT_EQ(parse_color(nullptr), (Rgba{0, 0, 0, 1}));
}

TEST(ParseColor, ErrorsQuoteTheInput) {
  // 4294967296 is 2^32, one past the largest accepted number.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "Invalid color format"},
      {"true", "Invalid color format"},
      {"[1, 0, 0]", "Invalid color format"},
      {R"(" white")", "Invalid hex color:  white"},  // six bytes, so the digits fail
      {R"("#f00")", "Invalid hex color length: #f00 (expected RRGGBB or RRGGBBAA)"},
      {R"("##GG0000")", "Invalid hex color: ##GG0000"},
      {R"("")", "Invalid hex color length:  (expected RRGGBB or RRGGBBAA)"},
      {"4294967296", "Numeric color out of range: 4294967296"},
      {"18446744073709551615", "Numeric color out of range: 18446744073709551615"},
      {"-1", "Invalid numeric color: -1"},
      {"1.5", "Invalid numeric color: 1.5"},
  };
  for (const auto& [json, message] : cases) {
    const Json value = Json::parse(json);
    const auto colour = parse_color(&value);
    ASSERT_FALSE(colour) << json;
    // The binding named message hides the function, hence the qualified call.
    EXPECT_EQ(varkel_utils::message(colour.error()), message);
  }
}

}  // namespace
}  // namespace varkel_utils
