// The atlases the project generates, served on the loopback interface and loaded through the
// real fetcher: every listed character of every face has its glyph and its advance.
#include <gtest/gtest.h>

#include <varkel_plugin_text_element/font_loader.hpp>
#include <varkel_utils/testing/served_assets.hpp>
#include <varkel_base/testing/paths.hpp>

namespace varkel_plugin_text_element::font_loader {
namespace {

std::vector<char32_t> listed_characters() {
  std::vector<char32_t> chars;
  for (auto [first, last] : {std::pair<char32_t, char32_t>{0x20, 0x7E}, {0xA0, 0xFF}, {0x100, 0x17F}, {0x400, 0x45F},
                             {0x2010, 0x2027}, {0x2030, 0x203A}, {0x20AC, 0x20AC}, {0x20BD, 0x20BD}, {0x2116, 0x2116}}) {
    for (char32_t c = first; c <= last; ++c) chars.push_back(c);
  }
  return chars;
}

// The texts the board itself writes on elements, each character of which every face draws:
// the flip button, the PDF page placeholders, a list's bullet, a task card's date range, a
// file label cut short.
std::vector<char32_t> board_text_characters() {
  std::vector<char32_t> chars;
  for (const std::u32string_view text : {U"\u21BB  \u041F\u0435\u0440\u0435\u0432\u0435\u0440\u043D\u0443\u0442\u044C",
                                         U"Loading\u2026", U"\u2022 ", U"1\u20132", U"\u2026"}) {
    chars.insert(chars.end(), text.begin(), text.end());
  }
  return chars;
}

bool blank(char32_t c) { return c == U' ' || c == 0xA0 || (c >= 0x2000 && c <= 0x200F) || c == 0xAD; }

TEST(GeneratedAtlases, EveryFaceLoadsWithEveryListedCharacter) {
  const varkel_utils::testing::ServedAssets served(varkel_base::testing::build_path("asset-root"));
  for (const char* folder : {"roboto-regular", "roboto-bold", "roboto-italic", "roboto-bold-italic",
                             "dejavu-sans-regular", "dejavu-sans-bold"}) {
    const std::string base = std::string("/assets/fonts/") + folder;
    auto sdf = varkel_utils::testing::run_task(load_sdf_atlas(base + "-sdf"));
    ASSERT_TRUE(sdf) << folder << ": " << sdf.error().message;
    auto vector = varkel_utils::testing::run_task(load_vector_atlas(base + "-vector"));
    ASSERT_TRUE(vector) << folder << ": " << vector.error().message;
    EXPECT_GT(sdf->meta.cap_height, 20.0f) << folder;
    EXPECT_GT(sdf->meta.underline_thickness, 0.0f) << folder;
    EXPECT_EQ(sdf->texture.size(), std::size_t{sdf->width} * sdf->height);
    EXPECT_GT(vector->meta.line_metrics.ascender, 0.0f) << folder;
    auto chars = listed_characters();
    for (const char32_t c : board_text_characters()) chars.push_back(c);
    for (char32_t c : chars) {
      const auto* info = sdf->get_char(c);
      ASSERT_NE(info, nullptr) << folder << " U+" << std::hex << static_cast<std::uint32_t>(c);
      EXPECT_TRUE(info->advance_x > 0.0f || c == 0xAD) << folder << " U+" << std::hex << static_cast<std::uint32_t>(c);
      EXPECT_TRUE(blank(c) || info->rect[2] > info->rect[0]) << folder << " U+" << std::hex << static_cast<std::uint32_t>(c);
      const auto glyph = vector->glyph_of(c);
      ASSERT_TRUE(glyph) << folder << " U+" << std::hex << static_cast<std::uint32_t>(c);
      EXPECT_TRUE(vector->advance_width(c) > 0.0f || c == 0xAD) << folder << " U+" << std::hex << static_cast<std::uint32_t>(c);
      EXPECT_TRUE(blank(c) || vector->glyphs[*glyph][1] > 0) << folder << " U+" << std::hex << static_cast<std::uint32_t>(c);
    }
  }
}

TEST(GeneratedAtlases, DistanceTextureIsInsideAboveTheMiddle) {
  const varkel_utils::testing::ServedAssets served(varkel_base::testing::build_path("asset-root"));
  auto sdf = varkel_utils::testing::run_task(load_sdf_atlas("/assets/fonts/roboto-regular-sdf"));
  ASSERT_TRUE(sdf) << sdf.error().message;
  // The middle of the stem of "l", at half the cap height above the baseline.
  const auto& l = *sdf->get_char(U'l');
  const float x = (l.rect[0] + l.rect[2]) / 2.0f;
  const float y = l.rect[1] + sdf->meta.iy + sdf->meta.ascent - sdf->meta.cap_height / 2.0f;
  EXPECT_GT(sdf->texture[static_cast<std::size_t>(y) * sdf->width + static_cast<std::size_t>(x)], 140);
  // The cell's top left corner lies outside every glyph.
  EXPECT_LT(sdf->texture[static_cast<std::size_t>(l.rect[1]) * sdf->width + static_cast<std::size_t>(l.rect[0])], 100);
}

}  // namespace
}  // namespace varkel_plugin_text_element::font_loader
