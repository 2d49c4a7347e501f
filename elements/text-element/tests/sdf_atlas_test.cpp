/*
 * Checks the parsing half of the signed-distance atlas on inline text and small in-memory images,
 * with no files, network or GPU. The cases follow an atlas as it is loaded: paths derived from the
 * folder, header lines and the metrics computed from them, the character table, lookups, and last
 * the PNG reduced to one byte per texel. Much of it pins how malformed input is tolerated, since a
 * bad field gives a default and not an error.
 */
#include <varkel_plugin_text_element/sdf_atlas.hpp>

#include <gtest/gtest.h>

#include <varkel_gpu/image.hpp>

namespace varkel_plugin_text_element::sdf_atlas {
namespace {

TEST(SdfAtlas, FileNamesFollowTheFolderStem) {
  const auto named = files_of("/assets/fonts/roboto-sdf");
  EXPECT_EQ(named.description, "/assets/fonts/roboto-sdf/roboto.js");
  EXPECT_EQ(named.texture, "/assets/fonts/roboto-sdf/roboto.png");
  // Without the "-sdf" suffix the stem is empty, which leaves just the extension as the file name.
  const auto bare = files_of("/assets/fonts/roboto");
  EXPECT_EQ(bare.description, "/assets/fonts/roboto/.js");
  EXPECT_EQ(bare.texture, "/assets/fonts/roboto/.png");
}

TEST(SdfAtlas, HeaderLines) {
  const struct {
    const char* text;
    float ascent;
  } cases[] = {
      {"ascent: 40,", 40.0f},      {"   ascent: 41,  ", 41.0f}, {"ascent:42,", 42.0f},
      {"ascent: 43,,,", 43.0f},    {"ascent = 44,", 0.0f},       {"ascent: x,", 0.0f},
      {"ascent: 1,\nascent: 2,", 2.0f}, {"ascent: 45,\r\n", 45.0f},
  };
  // A header line needs a colon; surrounding spaces, trailing commas and a carriage return are
  // dropped. A value that is not a number reads as 0, and a repeated key takes its last value.
  for (const auto& c : cases) EXPECT_EQ(parse_description(c.text).ascent, c.ascent) << c.text;
}

TEST(SdfAtlas, DefaultsAndDerivedDecorations) {
  const auto bare = parse_description("descent: 10,");
  EXPECT_EQ(bare.aspect, 1.0f);
  EXPECT_EQ(bare.cap_height, 0.0f);
  EXPECT_EQ(bare.underline_position, -10.0f);
  EXPECT_EQ(bare.underline_thickness, 0.0f);
  EXPECT_EQ(bare.strikeout_position, 0.0f);
  EXPECT_EQ(bare.strikeout_thickness, 0.0f);
  const auto written = parse_description("descent: 10,\ncap_height: 40,\nunderline_thickness: 0,\nstrikeout_position: 9,");
  // A twentieth of the cap height, 40 * 0.05 = 2, is the derived thickness, and the underline sits
  // at -(10 + 2) = -12.
  EXPECT_FLOAT_EQ(written.underline_position, -12.0f);
  // A written thickness of 0 counts as absent and is derived too.
  EXPECT_FLOAT_EQ(written.underline_thickness, 2.0f);
  EXPECT_EQ(written.strikeout_position, 9.0f);
  EXPECT_FLOAT_EQ(written.strikeout_thickness, 2.0f);
}

TEST(SdfAtlas, CharacterTable) {
  const auto meta = parse_description(R"(ascent: 1,
chars: {
  "A": { codepoint: 65, rect: [1, 2, 3, 4], bearing_x: 0.5, advance_x: 7, flags: 2 },
  "\u0416": { codepoint: 1046, rect: [1, 2, 3], advance_x: 9 },
  "Ж": { codepoint: 1046, rect: [5, 6, 7, 8], advance_x: 99 },
  "\u0042": { rect: [1, 2, 3, 4, 5], advance_x: 1 },
  "\u0042": { rect: [1, x, 2, 3, 4] },
  "\uD800": { advance_x: 5 },
  "\\": { advance_x: 5 },
  "": { advance_x: 5 },
}
"C": { advance_x: 3 })");
  // The four are A, Ж, B and C. The lone surrogate, the backslash key and the empty key are
  // dropped, while C counts although it follows the closing brace.
  ASSERT_EQ(meta.chars.size(), 4u);
  EXPECT_EQ(meta.chars.at(U'A'), (SdfCharInfo{65, {1, 2, 3, 4}, 0.5f, 7.0f, 2}));
  EXPECT_EQ(meta.chars.at(U'Ж').rect, (std::array<float, 4>{}));
  // Later records replace earlier ones, so 9 and not 99 shows that the entry keyed by the
  // unescaped letter was skipped.
  EXPECT_EQ(meta.chars.at(U'Ж').advance_x, 9.0f);
  // The second record wins; its five pieces hold four numbers.
  EXPECT_EQ(meta.chars.at(U'B').rect, (std::array<float, 4>{1, 2, 3, 4}));
  // The second B replaces the first whole, without merging, so the earlier advance of 1 is gone.
  EXPECT_EQ(meta.chars.at(U'B').advance_x, 0.0f);
  EXPECT_EQ(meta.chars.at(U'C').advance_x, 3.0f);
  // A rect needs exactly four numbers; five leave it all zeros, as three did above.
  EXPECT_EQ(parse_char_object("{ rect: [1, 2, 3, 4, 5] }").rect, (std::array<float, 4>{}));
  EXPECT_EQ(parse_char_object("{ rect: ]1, 2, 3, 4[ }").rect, (std::array<float, 4>{}));
}

TEST(SdfAtlas, NoTableGivesNoCharactersAndNoKerning) {
  // The entry is ignored because no "chars:" line opens a table before it.
  SdfAtlas atlas{parse_description("\"A\": { advance_x: 1 }"), {}, 0, 0};
  EXPECT_TRUE(atlas.meta.chars.empty());
  EXPECT_EQ(atlas.get_char(U'A'), nullptr);
  EXPECT_EQ(atlas.get_kern(U'A', U'V'), 0.0f);
}

TEST(SdfAtlas, TextureTakesRedWhenOpaqueElseAlpha) {
  varkel_gpu::RgbaImage image{2, 1, {10, 20, 30, 255, 40, 50, 60, 255}};
  auto opaque = decode_texture(*varkel_gpu::encode_png(image));
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->texels, (std::vector<std::uint8_t>{10, 40}));
  // One alpha byte below 255 switches the whole image to its alpha channel, so the first texel
  // becomes 255 although its own pixel did not change.
  image.rgba[7] = 254;
  auto translucent = decode_texture(*varkel_gpu::encode_png(image));
  ASSERT_TRUE(translucent);
  EXPECT_EQ(translucent->texels, (std::vector<std::uint8_t>{255, 254}));
  EXPECT_EQ(translucent->width, 2u);
  const std::vector<std::uint8_t> junk{1, 2, 3};
  auto failed = decode_texture(junk);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(message(failed.error()).starts_with("Atlas parse error: ")) << message(failed.error());
}

}  // namespace
}  // namespace varkel_plugin_text_element::sdf_atlas
