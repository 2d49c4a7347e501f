/*
 * Checks how a vector font atlas is put together from JSON metadata and four binary tables.
 * parse_meta runs first, and its result goes to read_atlas with the bytes of the tables, which are
 * checked against the metadata and each other before the lookups are built. kMeta and Files
 * describe the same two-glyph font and have to be changed together. The failure tests start from
 * that matching pair and spoil one thing at a time, then compare the whole error text.
 */
#include <varkel_plugin_text_element/vector_atlas.hpp>

#include <bit>

#include <gtest/gtest.h>

namespace varkel_plugin_text_element::vector_atlas {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes each value as four bytes, lowest first, whatever the byte order of the host: 2 becomes 2,
// 0, 0, 0.
Bytes words(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (std::uint32_t v : values) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  return out;
}

// The odd entries are deliberate cases: "Bx" has more than one character, the empty string has
// none, index 2 of "Z" equals the glyph count, and future_key is unknown to the parser. Line
// metrics and glyphs_per_row are left out so that their defaults show.
constexpr const char* kMeta = R"({"version": 1, "grid_size": 8, "units_per_em": 2048, "grid_width": 4,
  "grid_height": 1, "glyph_count": 2, "curve_count": 2, "future_key": [1],
  "char_map": [{"char": "A", "index": 0, "advance_width": 1200, "bounds_min": [1, 2], "bounds_max": [3, 4]},
               {"char": "Bx", "index": 1, "advance_width": 900},
               {"char": "", "index": 0, "advance_width": 5},
               {"char": "Z", "index": 2, "advance_width": 77}]})";

// Two glyphs of one curve each, both on one 1-cell grid of four texels.
struct Files {
  // A count of 2, then six floats a curve for three control points. The floats are numbered 0 to
  // 11, so a value read from the wrong place is noticed.
  Bytes curves = [] {
    Bytes b = words({2});
    for (int i = 0; i < 12; ++i) {
      const Bytes f = words({std::bit_cast<std::uint32_t>(static_cast<float>(i))});
      b.insert(b.end(), f.begin(), f.end());
    }
    return b;
  }();
  // Each record is four words, of which the first two are the first curve and the curve count. The
  // 9s sit in words whose content is dropped: the test expects zeros there.
  Bytes glyphs = words({2, 0, 1, 9, 9, 1, 1, 0, 0});
  // Both records point at the same cell: corner (0, 0), one cell a side.
  Bytes grid_info = words({2, 0, 0, 1, 9, 0, 0, 1, 0});
  // Width 4 and height 1, then four texels of four bytes. A slot value of 2 or more names a curve,
  // counted from the glyph's first one, so 2 is curve 0 of whichever glyph is read.
  Bytes grid = [] {
    Bytes b = words({4, 1});
    b.resize(8 + 16, 0);
    b[8] = 2;  // the cell's first slot: the glyph's first curve
    return b;
  }();
  AtlasFiles view() const { return {curves, glyphs, grid_info, grid}; }
};

// Success becomes "ok", so one string comparison covers both outcomes and a failure prints the
// message.
std::string error_of(const std::expected<VectorAtlas, ParseError>& atlas) {
  return atlas ? std::string("ok") : message(atlas.error());
}

TEST(VectorAtlas, ReadsTablesAndBuildsLookups) {
  auto meta = parse_meta(kMeta);
  ASSERT_TRUE(meta) << message(meta.error());
  // Neither glyphs_per_row nor the line metrics are in kMeta; these are the defaults.
  EXPECT_EQ(meta->glyphs_per_row, 32u);
  EXPECT_EQ(meta->line_metrics.ascender, 0.0f);
  Files files;
  files.grid.push_back(7);  // trailing bytes are ignored
  auto atlas = read_atlas(*meta, files.view());
  ASSERT_TRUE(atlas) << message(atlas.error());
  EXPECT_EQ(atlas->glyphs[0], (Record{0, 1, 0, 0}));
  EXPECT_EQ(atlas->grid_infos[1], (Record{0, 0, 1, 0}));
  EXPECT_EQ(atlas->curves[11], 11.0f);
  // The byte pushed above is not counted: 4 * 1 texels of 4 bytes.
  EXPECT_EQ(atlas->grid.size(), 16u);
  EXPECT_EQ(atlas->advance_width(U'A'), 1200.0f);
  EXPECT_EQ(atlas->bounds[0], (std::array<float, 4>{1, 2, 3, 4}));
  // "Bx" maps its first character, and "x" gets no entry.
  EXPECT_EQ(atlas->advance_width(U'B'), 900.0f);
  EXPECT_FALSE(atlas->char_to_index.contains(U'x'));
  // Index G maps the character and gives no advance and no glyph.
  EXPECT_EQ(atlas->char_to_index.at(U'Z'), 2u);
  EXPECT_EQ(atlas->advance_width(U'Z'), 0.0f);
  EXPECT_EQ(atlas->glyph_of(U'Z'), std::nullopt);
  EXPECT_EQ(atlas->glyph_of(U'A'), 0u);
}

// The character map is keyed by character, so the second "a" replaces the first. Advances are kept
// by glyph index, so 10 and 20 both survive.
TEST(VectorAtlas, LaterMappingWinsWhileTheEarlierAdvanceStays) {
  auto meta = parse_meta(R"({"version": 1, "grid_size": 8, "units_per_em": 1000, "grid_width": 0, "grid_height": 0,
    "glyph_count": 2, "curve_count": 0, "line_metrics": {"units_per_em": 1000, "ascender": 800, "descender": -200,
    "line_gap": 0, "underline_position": -100, "underline_thickness": 50, "strikeout_position": 300,
    "strikeout_thickness": 50},
    "char_map": [{"char": "a", "index": 0, "advance_width": 10}, {"char": "a", "index": 1, "advance_width": 20}]})");
  ASSERT_TRUE(meta) << message(meta.error());
  EXPECT_EQ(meta->line_metrics.ascender, 800.0f);
  // N = 0 with nothing after the header; glyphs without curves and a grid of 0 x 0.
  auto atlas = read_atlas(*meta, {words({0}), words({2, 0, 0, 0, 0, 0, 0, 0, 0}), words({0}), words({0, 0})});
  ASSERT_TRUE(atlas) << message(atlas.error());
  EXPECT_TRUE(atlas->curves.empty());
  EXPECT_EQ(atlas->char_to_index.at(U'a'), 1u);
  EXPECT_EQ(atlas->advances, (std::vector<float>{10, 20}));
  // Without grid records both glyphs count as absent.
  EXPECT_EQ(atlas->glyph_of(U'a'), std::nullopt);
}

TEST(VectorAtlas, MetadataErrors) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"{", nullptr},
      {R"({"char_map": [], "curve_count": 0})", "Vector atlas parse error: missing key \"version\""},
      {R"({"version": 1, "grid_size": 8, "units_per_em": 1, "grid_width": 1, "grid_height": 1, "glyph_count": 1,
          "char_map": []})",
       "Vector atlas parse error: missing key \"curve_count\""},
      {R"({"version": 1, "grid_size": 8, "units_per_em": 65536, "grid_width": 1, "grid_height": 1, "glyph_count": 1,
          "curve_count": 1, "char_map": []})",
       "Vector atlas parse error: \"units_per_em\": expected an integer from 0 to 65535, found 65536"},
      {R"({"version": 1, "version": 2})", "Vector atlas parse error: repeated key \"version\""},
      {R"({"version": 1, "grid_size": 8, "units_per_em": 1, "grid_width": 1, "grid_height": 1, "glyph_count": 1,
          "curve_count": 1, "char_map": [{"char": "a", "index": 0}]})",
       "Vector atlas parse error: \"char_map\": missing key \"advance_width\""},
      {R"({"version": 1, "grid_size": 8, "units_per_em": 1, "grid_width": 1, "grid_height": 1, "glyph_count": 1,
          "curve_count": 1, "char_map": [], "line_metrics": {"ascender": 1}})",
       "Vector atlas parse error: \"line_metrics\": missing key \"units_per_em\""},
  };
  // Several keys are missing in the second case, and the first one, "version", is named. The
  // repeated key is reported ahead of the keys missing from the same text.
  for (const auto& c : cases) {
    auto meta = parse_meta(c.text);
    ASSERT_FALSE(meta) << c.text;
    if (c.expected != nullptr) {
      EXPECT_EQ(message(meta.error()), c.expected);
    } else {
      EXPECT_TRUE(message(meta.error()).starts_with("Vector atlas parse error: "));
    }
  }
}

TEST(VectorAtlas, TablesThatDoNotHoldTogetherAreRefused) {
  const auto meta = *parse_meta(kMeta);
  // Builds fresh files for each call, so one case's damage cannot reach the next.
  auto with = [&](auto change) {
    Files files;
    change(files);
    return error_of(read_atlas(meta, files.view()));
  };
  const struct {
    const char* name;
    std::function<void(Files&)> change;
    std::string expected;
  } cases[] = {
      {"glyphs.bin announcing 3 with 2", [](Files& f) { f.glyphs[0] = 3; },
       "Vector atlas parse error: glyphs.bin: unexpected end of data"},
      {"a count of four billion", [](Files& f) { f.curves = words({0xFFFFFFFFu}); },
       "Vector atlas parse error: curves.bin: unexpected end of data"},
      {"empty grid_info.bin", [](Files& f) { f.grid_info.clear(); },
       "Vector atlas parse error: grid_info.bin: unexpected end of data"},
      {"grid short by a byte", [](Files& f) { f.grid.pop_back(); },
       "Vector atlas parse error: grid.bin: unexpected end of data"},
      {"start + count past N", [](Files& f) { f.glyphs[4 + 16 + 4] = 2; },
       "Vector atlas parse error: glyph 1: curves 1+2 past the 2 curves"},
      {"grid rectangle past W", [](Files& f) { f.grid_info[4 + 16] = 1; },
       "Vector atlas parse error: glyph 1: grid 4x1 at (1, 0) outside the 4x1 grid"},
      {"slot past the curve table", [](Files& f) { f.grid[8 + 5] = 3; },
       "Vector atlas parse error: glyph 1: grid slot 3 names curve 2 past the 2 curves"},
  };
  // The offsets skip the 4-byte count and the first 16-byte record to reach glyph 1. The rectangle
  // case fails at x = 1 because a cell is four texels wide and 1 + 4 passes 4. In the slot case, 3
  // means the second curve: glyph 0 starts at 0 and gets curve 1, which exists, while glyph 1
  // starts at 1 and gets curve 2.
  for (const auto& c : cases) EXPECT_EQ(with(c.change), c.expected) << c.name;
  // Unchanged files must pass, or the failures above would prove nothing about the changes.
  EXPECT_EQ(with([](Files&) {}), "ok");
}

TEST(VectorAtlas, AFontWithoutAPositiveUnitsPerEmIsRefused) {
  auto meta = *parse_meta(kMeta);
  // Both sources of the scale are cleared, since either one alone can supply it.
  meta.units_per_em = 0;
  meta.line_metrics.units_per_em = 0.0f;
  EXPECT_EQ(error_of(read_atlas(meta, Files{}.view())), "Vector atlas parse error: units_per_em is not positive");
  meta.line_metrics.units_per_em = 1000.0f;  // the line metrics' value alone is enough
  EXPECT_EQ(error_of(read_atlas(meta, Files{}.view())), "ok");
}

TEST(VectorAtlas, FilesOfAFolder) {
  const auto files = files_of("/assets/fonts/roboto-vector");
  EXPECT_EQ(files.meta, "/assets/fonts/roboto-vector/atlas_meta.json");
  EXPECT_EQ(files.grid, "/assets/fonts/roboto-vector/grid.bin");
}

}  // namespace
}  // namespace varkel_plugin_text_element::vector_atlas
