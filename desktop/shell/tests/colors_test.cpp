// The colour conversions and the colour section's rows.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <varkel_shell/colors.hpp>

namespace varkel_shell::colors {
namespace {

// Outer blanks go first, then the leading hashes, and exactly six hex digits must remain. That
// order is why "  ##a1b2c3 " passes while "# a1b2c3", with its blank behind the hash, does not.
TEST(ColorsTest, NormalizeHexTrimsDropsHashesAndUppercases) {
  const struct {
    std::string_view text;
    std::optional<std::string> hex;
  } cases[] = {
      {"  ##a1b2c3 ", "#A1B2C3"}, {"a1b2c3", "#A1B2C3"}, {"\t#FFffFF\n", "#FFFFFF"},
      {"#abc", std::nullopt},     {"#12345G", std::nullopt}, {"", std::nullopt},
      {"   ", std::nullopt},      {"#", std::nullopt},   {"#a1b2c3d", std::nullopt},
      {"# a1b2c3", std::nullopt}, {"a1b2c3#", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_hex(c.text), c.hex) << c.text;
}

// Hues outside 0 to 360 wrap: -30 is read as 330, and 780 as 60, which is yellow. Saturation and
// value above one are cut back to one, as the last two rows show.
TEST(ColorsTest, HsvToHexFoldsHuesIntoOneTurn) {
  const struct {
    float hue, saturation, value;
    std::string_view hex;
  } cases[] = {
      {0, 1, 1, "#FF0000"},      {120, 1, 1, "#00FF00"},   {-30, 1, 1, "#FF0080"}, {360, 1, 1, "#FF0000"},
      // 229.5 for red in 32-bit arithmetic, rounded away from zero.
      {330, 0.8F, 0.9F, "#E62E8A"}, {240, 1, 1, "#0000FF"}, {720 + 60, 1, 1, "#FFFF00"}, {0, 0, 0, "#000000"},
      {0, 2, 1, "#FF0000"},      {0, 0, 2, "#FFFFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(hsv_to_hex(c.hue, c.saturation, c.value), c.hex) << c.hue;
}

TEST(ColorsTest, HsvToRgbReadsNotANumberAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The hue folds to not-a-number: the first sector with x not a number.
  EXPECT_EQ(hsv_to_rgb(nan, 1, 1), (Rgb8{255, 0, 0}));
  // Folding infinity into one turn has no numeric result, so it ends like the hue above.
  EXPECT_EQ(hsv_to_rgb(inf, 1, 1), (Rgb8{255, 0, 0}));
  // Black rather than white shows that the saturation is not replaced by zero up front: it spoils
  // every channel, and each channel is then read as zero.
  EXPECT_EQ(hsv_to_rgb(0, nan, 1), (Rgb8{0, 0, 0}));
}

TEST(ColorsTest, HexToHsvAndBack) {
  auto grey = hex_to_hsv("#808080");
  ASSERT_TRUE(grey);
  // With equal channels there is no hue to compute, so hue and saturation are zero; the value is
  // 0x80, or 128, over 255.
  EXPECT_EQ(*grey, (Hsv{0, 0, 128.0F / 255.0F}));
  // The largest channel is zero here, so saturation cannot come from dividing by it.
  EXPECT_EQ(hex_to_hsv("#000000"), (Hsv{0, 0, 0}));
  EXPECT_EQ(hex_to_hsv("#12345G"), std::nullopt);
  // Parsing accepts the same loose spelling as normalize_hex. The channels are 233, 30 and 99, so
  // value is 233/255, saturation 203/233, and hue 60 * (30 - 99) / 203 = -20.39, plus a turn
  // 339.61.
  const auto pink = hex_to_hsv(" e91e63");
  ASSERT_TRUE(pink);
  EXPECT_NEAR(pink->hue, 339.61F, 0.01F);
  EXPECT_NEAR(pink->saturation, 0.8712F, 0.01F);
  EXPECT_NEAR(pink->value, 0.9137F, 0.01F);
  EXPECT_EQ(hsv_to_hex(pink->hue, pink->saturation, pink->value), "#E91E63");
  // Red is the largest, and the remainder keeps the sign: a hue below zero gets a turn added.
  const auto magenta_red = hex_to_hsv("#FF0080");
  ASSERT_TRUE(magenta_red);
  EXPECT_NEAR(magenta_red->hue, 329.88F, 0.01F);
  // Red and green tie: red's formula.
  EXPECT_EQ(hex_to_hsv("#FFFF00")->hue, 60.0F);
  // Going to HSV and back must give the same bytes, whichever channel is largest.
  for (const auto* hex : {"#1F4FD6", "#00FF00", "#0000FF", "#FFFFFF", "#7C5CFF"}) {
    const auto hsv = hex_to_hsv(hex);
    EXPECT_EQ(hsv_to_hex(hsv->hue, hsv->saturation, hsv->value), hex);
  }
}

TEST(ColorsTest, HexToRgba01IsOpaque) {
  EXPECT_EQ(hex_to_rgba01("#FF0000"), (kit::Rgba{1, 0, 0, 1}));
  EXPECT_EQ(hex_to_rgba01("none"), (kit::Rgba{0, 0, 0, 1}));
  // Both helpers meet "none", but differently: the plain conversion falls back to opaque black,
  // while the text value becomes null.
  EXPECT_TRUE(text_color_value("none").is_null());
  EXPECT_EQ(text_color_value("#FF0000"), (varkel_base::json::Json{{"color", {1.0, 0.0, 0.0, 1.0}}}));
}

// Keeps just the colour texts, so order can be compared apart from the selected flags.
std::vector<std::string> colors_of(const std::vector<Swatch>& swatches) {
  std::vector<std::string> out;
  for (const auto& swatch : swatches) out.push_back(swatch.color);
  return out;
}

TEST(ColorsTest, ColorSectionCutsRowsOfNineAndHidesOfferedColours) {
  constexpr std::array<std::string_view, 13> kText{"none",    "#000000", "#333333", "#E53935", "#FB8C00",
                                                   "#FDD835", "#43A047", "#1E88E5", "#3949AB", "#8E24AA",
                                                   "#6D4C41", "#9E9E9E", "#FFFFFF"};
  const std::vector<std::string> recent{"#e53935", "#123456", "#ABCDEF"};
  const std::vector<std::string> custom{"#abcdef", "#654321", "#FFFFFF", "#123456"};
  const auto section = color_section_model(kText, "#abcdef", recent, custom);
  ASSERT_EQ(section.palette_rows.size(), 2U);
  EXPECT_EQ(section.palette_rows[0].size(), 9U);
  EXPECT_EQ(section.palette_rows[1].size(), 4U);
  EXPECT_EQ(section.palette_rows[1].back().color, "#FFFFFF");
  // Recent colours come before custom ones, and letter case is ignored when comparing. "#e53935"
  // and "#FFFFFF" are already in the palette, and the custom "#abcdef" and "#123456" repeat recent
  // ones, so "#654321" is the one custom colour left.
  EXPECT_EQ(colors_of(section.custom_row), (std::vector<std::string>{"#123456", "#ABCDEF", "#654321"}));
  // The current colour was given in lower case and still marks the upper-case swatch.
  EXPECT_TRUE(section.custom_row[1].selected);
  EXPECT_FALSE(section.custom_row[0].selected);
}

TEST(ColorsTest, PaletteSelectionIgnoresLetterCaseAndKeepsTheEntryAsWritten) {
  constexpr std::array<std::string_view, 3> kPen{"#1f1f1f", "#e03131", "#f08c00"};
  const auto section = color_section_model(kPen, "#E03131", {}, {});
  ASSERT_EQ(section.palette_rows.size(), 1U);
  // The entry keeps its lower-case spelling although the current colour is in upper case.
  EXPECT_EQ(section.palette_rows[0][1], (Swatch{"#e03131", true}));
  EXPECT_FALSE(section.palette_rows[0][0].selected);
  const auto none = color_section_model(std::array<std::string_view, 2>{"none", "#000000"}, "none", {}, {});
  EXPECT_TRUE(none.palette_rows[0][0].selected);
}

TEST(ColorsTest, ColorSectionShowsTwelveRecentColoursAtMost) {
  std::vector<std::string> recent;
  for (int i = 0; i < 14; ++i) recent.push_back(fmt::format("#0000{:02X}", i));
  // The fourteen recent colours run from #000000 to #00000D and the last two are cut. The custom
  // #00000D is therefore not yet on show and still gets its place, making 12 + 1 = 13.
  const auto section = color_section_model({}, "", recent, std::vector<std::string>{"#00000D"});
  EXPECT_EQ(section.custom_row.size(), 13U);
  EXPECT_EQ(section.custom_row.back().color, "#00000D");
}

}  // namespace
}  // namespace varkel_shell::colors
