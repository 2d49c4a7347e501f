/*
 * Checks the helpers and fixed tables behind the tool popups: how an asset name becomes one URL
 * segment, how a slider value is kept in range, and which entries stand at given places in the
 * tables.
 */
#include <varkel_shell/tool_popups.hpp>

#include <gtest/gtest.h>

namespace varkel_shell::tool_popups {
namespace {

TEST(ToolPopups, SegmentsEncodeEveryByteButTheUnreserved) {
  // Escaping works on UTF-8 bytes, so ж gives two escapes. Dots are escaped only when they are the
  // whole segment, hence "a..b" stays.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a b", "a%20b"}, {"Az09-._~", "Az09-._~"}, {"ж", "%D0%B6"}, {"a..b", "a..b"}, {"", ""},
      // Dot segments would be squashed by the HTTP client and climb out of the asset folder.
      {"..", "%2E%2E"}, {".", "%2E"}, {"a/b", "a%2Fb"}};
  for (const auto& [text, segment] : cases) EXPECT_EQ(encode_segment(text), segment) << text;
}

TEST(ToolPopups, SlidersClampTheKnobAndTheTablesHoldTheirEntries) {
  // Both ends of the range are allowed values.
  EXPECT_EQ(slider_position(0, 1, 20), 1);
  EXPECT_EQ(slider_position(25, 1, 20), 20);
  EXPECT_EQ(slider_position(7, kPenThickness), 7);

  EXPECT_EQ(kInkPalette.front(), "#1f1f1f");
  EXPECT_EQ(kInkPalette.back(), "#0c8599");
  EXPECT_EQ(kHighlighterPalette.back(), "#da77f2");
  EXPECT_EQ(kStickerPalette.front(), "#fff7ae");
  EXPECT_EQ(kStickerPalette.back(), "#ffffff");
  EXPECT_EQ(kShapeKinds.back(), "cross");
  EXPECT_TRUE(kLineKinds[1].arrow);
  EXPECT_EQ(kFramePresets[3].preview_width, 30);
  EXPECT_EQ(kFramePresets[3].preview_height, 17);
  EXPECT_EQ(kAnimations.back().file, "No Internet.json");
  EXPECT_EQ(kMediaEntries.back().kind, "");
  EXPECT_EQ(kReactions.back(), "Rocket");
}

}  // namespace
}  // namespace varkel_shell::tool_popups
