/*
 * Checks read_atlas by writing atlas files field by field in memory and comparing the parsed
 * tables, or the exact error text, with what is expected. A file starts with eight 32-bit words
 * from header() and goes on with names, curves, glyph records, grid, path ranges, paths and
 * gradients, in that order. The fields carry no tags, so a skipped or misplaced append shifts all
 * that follows it. error_of() folds success and failure into one string, which lets accepted and
 * refused files share one comparison.
 */
#include <varkel_plugin_svg/atlas.hpp>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varkel_plugin_svg {
namespace {

// An atlas file written field by field.
struct Bytes {
  std::vector<std::uint8_t> data;
  Bytes& u32(std::uint32_t v) {
    // Least significant byte first whatever the host's byte order, so 0x10000000 is stored as 00
    // 00 00 10.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // Keeps the bit pattern: 1.0f is stored as 0x3F800000, where a plain conversion to an integer
  // would store 1.
  Bytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
  Bytes& raw(std::string_view text) {
    // No terminator is added, so a complete glyph name is raw(name) followed by zeros(1).
    data.insert(data.end(), text.begin(), text.end());
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    data.insert(data.end(), n, 0);
    return *this;
  }
};

struct Header {
  // The defaults describe an empty version 4 file. Tests override single fields with designated
  // initializers, which C++ requires in declaration order.
  std::uint32_t version = 4, curves = 0, glyphs = 0, grid_a = 0, grid_b = 0, paths = 0, word_28 = 0;
};

Bytes header(Header h) {
  Bytes b;
  b.u32(kAtlasMagic).u32(h.version).u32(h.curves).u32(h.glyphs).u32(h.grid_a).u32(h.grid_b).u32(h.paths).u32(h.word_28);
  return b;
}

std::string error_of(const Bytes& b) {
  auto atlas = read_atlas(b.data);
  return atlas ? std::string("ok") : message(atlas.error());
}

TEST(IconAtlas, EmptyVersionFourAtlasHasNoNames) {
  auto atlas = read_atlas(header({}).data);
  ASSERT_TRUE(atlas);
  EXPECT_TRUE(atlas->glyph_names.empty());
  EXPECT_EQ(atlas->get_glyph_index("star"), std::nullopt);
  EXPECT_EQ(atlas->get_glyph_index(""), std::nullopt);
}

// One glyph "a" of one curve, one fill path with a gradient, a 1 x 1 grid.
Bytes one_glyph(std::uint32_t version, std::uint32_t word_28) {
  Bytes b = header({.version = version, .curves = 1, .glyphs = 1, .grid_a = 1, .grid_b = 1, .paths = 1,
                    .word_28 = word_28});
  b.raw("a").zeros(1);
  // One quadratic curve as three x, y points: (0, 0), control (0.5, 1), (1, 0). Its fourth float,
  // the control point's y, is the curves[3] checked below.
  for (float v : {0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f}) b.f32(v);
  b.zeros(24);      // glyph record
  b.zeros(8);       // grid: 1 x 1 x 4 u16
  b.u32(0).u32(1);  // path range
  // Curve start 0, curve count 1, fill rule 1, fill colour, stroke colour, stroke width. A version
  // 3 path ends here; version 4 needs two more gradient words, which the caller must append before
  // anything else.
  b.u32(0).u32(1).u32(1).u32(0xFF0000FFu).u32(0).f32(0.0f);
  return b;
}

TEST(IconAtlas, ReadsPathsAndGradientsOfVersionFour) {
  // In version 4 word 28 is the number of gradients, here one.
  Bytes b = one_glyph(4, 1);
  // Gradient references count from 1 because 0 means none, so this 1 refers to gradients[0].
  b.u32(1).u32(0);  // fill gradient 1, no stroke gradient
  b.u32(1).u32(7);  // radial, second word
  // The rest of the gradient record: six transform floats, eight stop offsets and eight stop
  // colours. The values follow their index, so a misread position shows: offset 4 is 4 / 8 = 0.5
  // and colour 3 is 0xFF000003.
  for (int i = 0; i < 6; ++i) b.f32(static_cast<float>(i));
  for (int i = 0; i < 8; ++i) b.f32(static_cast<float>(i) / 8.0f);
  for (std::uint32_t i = 0; i < 8; ++i) b.u32(0xFF000000u | i);
  b.zeros(5);  // trailing bytes are ignored
  auto atlas = read_atlas(b.data);
  ASSERT_TRUE(atlas) << message(atlas.error());
  EXPECT_EQ(atlas->get_glyph_index("a"), 0u);
  ASSERT_EQ(atlas->paths.size(), 1u);
  EXPECT_EQ(atlas->paths[0].fill_rule, 1u);
  EXPECT_EQ(atlas->paths[0].fill_gradient, 1u);
  ASSERT_EQ(atlas->gradients.size(), 1u);
  EXPECT_EQ(atlas->gradients[0].kind, 1u);
  EXPECT_EQ(atlas->gradients[0].second_word, 7u);
  EXPECT_EQ(atlas->gradients[0].transform[5], 5.0f);
  EXPECT_EQ(atlas->gradients[0].stop_offsets[4], 0.5f);
  EXPECT_EQ(atlas->gradients[0].stop_colors[3], 0xFF000003u);
  EXPECT_EQ(atlas->curves[3], 1.0f);
  // Red sits in the low byte and alpha in the high one, so 0xFF0000FF unpacks to opaque red.
  EXPECT_EQ(unpack_color_f32(atlas->paths[0].fill_color), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f}));
}

TEST(IconAtlas, VersionThreeIgnoresWordTwentyEightAndHasShortPaths) {
  // Read as a gradient count, the 9 would ask for nine records that the file does not hold, so
  // success shows that the word was ignored.
  auto atlas = read_atlas(one_glyph(3, 9).data);
  ASSERT_TRUE(atlas) << message(atlas.error());
  EXPECT_TRUE(atlas->gradients.empty());
  EXPECT_EQ(atlas->paths[0].fill_gradient, 0u);
  EXPECT_EQ(atlas->paths[0].stroke_gradient, 0u);
}

TEST(IconAtlas, LaterDuplicateNameWins) {
  Bytes b = header({.glyphs = 2});
  // With a 0 x 0 grid, the two 24-byte glyph records are followed directly by two 8-byte path
  // ranges.
  b.raw("x").zeros(1).raw("x").zeros(1).zeros(2 * 24).zeros(2 * 8);
  auto atlas = read_atlas(b.data);
  ASSERT_TRUE(atlas) << message(atlas.error());
  EXPECT_EQ(atlas->get_glyph_index("x"), 1u);
  EXPECT_EQ(atlas->get_glyph_index("X"), std::nullopt);
}

// Emoji are found whether the name or the asked text carries variation selectors.
TEST(IconAtlas, EmojiAreFoundWithAndWithoutVariationSelectors) {
  Bytes b = header({.glyphs = 3});
  b.raw("\u2764").zeros(1).raw("\u263A\uFE0F").zeros(1).raw("\U0001F3F3\uFE0F\u200D\U0001F308").zeros(1);
  b.zeros(3 * 24).zeros(3 * 8);
  auto atlas = read_atlas(b.data);
  ASSERT_TRUE(atlas) << message(atlas.error());
  // The stored names are one without a selector, one with it at the end and one with it in the
  // middle of a joined sequence. A selector alone has nothing left once it is dropped and must
  // match no glyph.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"\u2764", 0u},          {"\u2764\uFE0F", 0u},    {"\u2764\uFE0E", 0u},
      {"\u263A", 1u},          {"\u263A\uFE0F", 1u},    {"\u263A\uFE0E", 1u},
      {"\U0001F3F3\u200D\U0001F308", 2u}, {"\u2765\uFE0F", std::nullopt}, {"\uFE0F", std::nullopt},
  };
  for (const auto& [name, index] : cases) EXPECT_EQ(atlas->get_glyph_index(name), index) << name;
}

TEST(IconAtlas, ErrorTexts) {
  Bytes icon_letters;
  // The letters read as a little-endian word give 4E4F4349, the reverse of the expected magic. The
  // zeros fill the header to 32 bytes, so that the size check passes first.
  icon_letters.raw("ICON").zeros(28);
  Bytes short_file = header({});
  short_file.data.pop_back();
  Bytes bad_name = header({.glyphs = 1});
  // C3 opens a two-byte sequence that "(" cannot continue, so the valid text ends after "a" and
  // index 1 is reported.
  bad_name.raw("a\xC3(").zeros(1);
  Bytes names_at_end = header({.glyphs = 1});
  names_at_end.raw("star").zeros(1);
  Bytes one_curve = header({.curves = 1});
  one_curve.zeros(23);
  // The sizes sit at the edges of 32-bit arithmetic. 65536 squared is already 2^32; 32768 squared
  // is 2^30 and fits, but four values per cell bring it to 2^32. 0x10000000 gradients of 96 bytes
  // make 6 * 2^32, which would wrap to 0 and look present if multiplied in 32 bits.
  const struct {
    const char* name;
    Bytes bytes;
    std::string expected;
  } cases[] = {
      {"too small", short_file, "Invalid atlas: too small"},
      {"ICON in reading order", icon_letters, "Invalid atlas: wrong magic 4E4F4349"},
      {"version 5", header({.version = 5}), "Unsupported atlas version 5"},
      {"no names at all", header({.glyphs = 1}), "Unexpected end of data while reading glyph names"},
      {"unterminated", Bytes{header({.glyphs = 1}).raw("abc").data}, "Unterminated glyph name"},
      {"not UTF-8", bad_name, "Invalid glyph name: invalid UTF-8 sequence from index 1"},
      {"names end at the data's end", names_at_end, "Unexpected end of data"},
      {"curve short by a byte", one_curve, "Unexpected end of data"},
      {"65536 squared", header({.grid_a = 65536, .grid_b = 65536}), "Grid dimensions overflow"},
      {"32768 squared", header({.grid_a = 32768, .grid_b = 32768}), "Grid dimensions overflow"},
      {"grid announced, absent", header({.grid_a = 1000, .grid_b = 1000}), "Unexpected end of data"},
      {"four billion paths", header({.paths = 0xFFFFFFFFu}), "Unexpected end of data"},
      {"gradients announced, absent", header({.word_28 = 0x10000000u}), "Unexpected end of data"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.bytes), c.expected) << c.name;
}

TEST(IconAtlas, IndicesOutsideTheirTablesAreRefused) {
  auto with_path = [](std::uint32_t range_start, std::uint32_t curve_start, std::uint32_t curve_count,
                      std::uint32_t gradient) {
    Bytes b = header({.curves = 1, .glyphs = 1, .paths = 1});
    // The name, one zeroed curve of 24 bytes and one zeroed glyph record of 24 bytes; the grid is
    // empty.
    b.raw("a").zeros(1).zeros(24).zeros(24);
    b.u32(range_start).u32(1);
    b.u32(curve_start).u32(curve_count).u32(0).u32(0).u32(0).f32(0.0f).u32(gradient).u32(0);
    return b;
  };
  EXPECT_EQ(error_of(with_path(0, 0, 1, 0)), "ok");
  EXPECT_EQ(error_of(with_path(1, 0, 1, 0)), "Invalid atlas: path range outside the paths: glyph 0 paths 1+1 of 1");
  EXPECT_EQ(error_of(with_path(0, 1, 1, 0)), "Invalid atlas: curve range outside the curves: path 0 curves 1+1 of 1");
  // In 32 bits 4294967295 + 2 wraps to 1, which would pass as within a table of one curve, so this
  // case needs a check that does not wrap.
  EXPECT_EQ(error_of(with_path(0, 0xFFFFFFFFu, 2, 0)),
            "Invalid atlas: curve range outside the curves: path 0 curves 4294967295+2 of 1");
  EXPECT_EQ(error_of(with_path(0, 0, 1, 1)), "Invalid atlas: gradient outside the gradients: path 0 gradient 1 of 0");
}

}  // namespace
}  // namespace varkel_plugin_svg
