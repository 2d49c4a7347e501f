// The CPU halves of both text renderers: face choice, glyph geometry in a run's local
// frame, transform slots and the growth of the GPU buffers.
#include <varkel_plugin_text_element/sdf_text.hpp>
#include <varkel_plugin_text_element/vector_text.hpp>

#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>

namespace varkel_plugin_text_element {
namespace {

using font_config::FontKey;
using font_config::FontVariant;
using text_tables::TextElement;

// Room for every glyph a test makes.
constexpr std::uint32_t kAnyRoom = 1u << 30;

// Builds a face whose single glyph is 'a', with round metrics that can be worked out by hand:
// ascent 40 and descent 10 fill the 50-unit row, and a cap height of 30 turns a font size of 15
// into a scale of 0.5. The expected positions in the SdfText tests follow from these numbers, so a
// change here moves them.
sdf_atlas::SdfAtlas sdf_face() {
  sdf_atlas::SdfAtlas atlas;
  auto& meta = atlas.meta;
  meta.ix = 2.0f;
  meta.iy = 3.0f;
  meta.row_height = 50.0f;
  meta.aspect = 1.0f;
  meta.ascent = 40.0f;
  meta.descent = 10.0f;
  meta.line_gap = 1.3f;
  meta.cap_height = 30.0f;
  meta.space_advance = 12.0f;
  // The rectangle reads left, top, right, bottom, so the glyph is 20 wide and 50 high. The 1 is
  // its offset from the pen and the 22 its advance. The space has no entry of its own; its advance
  // comes from the metrics.
  meta.chars[U'a'] = {U'a', {10.0f, 20.0f, 30.0f, 70.0f}, 1.0f, 22.0f, 0};
  atlas.width = 256;
  atlas.height = 128;
  return atlas;
}

// The other fields keep their defaults, the key included, so a run made here takes no transform
// slot of its own unless the test assigns a key afterwards.
TextElement run_of(std::u32string text, float size = 15.0f, float spacing = 0.0f) {
  TextElement run;
  run.text = std::move(text);
  run.font_size = size;
  run.line_spacing = spacing;
  return run;
}

TEST(SdfText, QuadsSpacesAndMissingGlyphs) {
  const auto atlas = sdf_face();
  std::vector<sdf_text::SdfVertex> vertices;
  sdf_text::append_quads(atlas, 1.0f, run_of(U"a b"), 7, 0.0f, vertices);
  // One quad of two triangles for "a". The space and the absent "b" add no vertices.
  ASSERT_EQ(vertices.size(), 6u);
  // The scale is the font size over the cap height, not over the row height.
  const float scale = 0.5f;  // 15 / 30
  // The border ix is taken off the glyph's own offset, so the quad starts left of the pen: 0.5 *
  // (1 - 2) = -0.5.
  const float xa = scale * (1.0f - 2.0f);
  // y grows downwards from the baseline. The top lies ascent plus border above it, at -21.5, and
  // the 50-unit cell ends 25 lower, at 3.5.
  const float top = -(3.0f + 40.0f) * scale;
  // Vertex 0 is the bottom left corner and vertex 5 the top right one, so these two pin the whole
  // quad: (-0.5, 3.5) to (9.5, -21.5). Their texture coordinates stay in atlas units and are not
  // normalised.
  EXPECT_EQ(vertices[0].position, (std::array{xa, top + 50.0f * scale}));
  EXPECT_EQ(vertices[0].tex_coord, (std::array{10.0f, 70.0f}));
  EXPECT_EQ(vertices[5].position, (std::array{xa + 20.0f * scale, top}));
  EXPECT_EQ(vertices[5].tex_coord, (std::array{30.0f, 20.0f}));
  // The id is the number handed to append_quads, and the border is the face's iy, unscaled.
  EXPECT_EQ(vertices[2].element_id, 7u);
  EXPECT_EQ(vertices[2].sdf_border, 3.0f);

  // The space advances the pen, b neither draws nor moves it: "a" after them lies one
  // glyph advance and one space further.
  std::vector<sdf_text::SdfVertex> two;
  sdf_text::append_quads(atlas, 1.0f, run_of(U"a bxa"), 0, 0.0f, two);
  ASSERT_EQ(two.size(), 12u);
  // The pen moves by 0.5 * 22 + 0.5 * 12 = 17. An advance for the missing "b" or "x" would make
  // the gap larger.
  EXPECT_FLOAT_EQ(two[6].position[0] - two[0].position[0], scale * 22.0f + scale * 12.0f);
}

// The advance is ascent + descent + line gap = 51.3, scaled, with the spacing added before
// rounding. Whole advances keep the line distances exact, which is why the comparisons below need
// no tolerance.
TEST(SdfText, LinesMoveByTheRoundedAdvance) {
  const auto atlas = sdf_face();
  const float scale = 0.5f;
  const float advance = std::round(scale * 51.3f);  // 25.65 -> 26
  // Spacing 0 gives 26, and 0.5 gives 26.15, also 26. Spacing -1000 gives -974: unlike in the
  // vector renderer, a line here may move up.
  for (const float spacing : {0.0f, -1000.0f, 0.5f}) {
    std::vector<sdf_text::SdfVertex> vertices;
    sdf_text::append_quads(atlas, 1.0f, run_of(U"aa\na", 15.0f, spacing), 0, 0.0f, vertices);
    ASSERT_EQ(vertices.size(), 18u);
    // Two glyphs of six vertices come first, so vertex 12 opens the second line. Its x equals that
    // of vertex 0 because the pen returns to the start of the line.
    EXPECT_EQ(vertices[12].position[0], vertices[0].position[0]) << spacing;
    EXPECT_EQ(vertices[12].position[1] - vertices[0].position[1], std::round(scale * 51.3f + spacing)) << spacing;
  }
  EXPECT_EQ(sdf_text::line_advance(atlas.meta, scale, 0.0f), advance);
  EXPECT_EQ(sdf_text::line_advance(atlas.meta, 1.0f, -52.5f), -1.0f);  // -1.2: not a half
  sdf_atlas::SdfAtlasMeta half;
  half.ascent = 1.5f;
  // 1.5 gives 2, and 1.5 - 3 = -1.5 gives -2. Rounding halves upwards would turn the second into
  // -1.
  EXPECT_EQ(sdf_text::line_advance(half, 1.0f, 0.0f), 2.0f);
  EXPECT_EQ(sdf_text::line_advance(half, 1.0f, -3.0f), -2.0f);  // halves away from zero
}

// A bold request that finds no bold face of its font gets a synthetic weight of 0.2. An italic
// request without an italic face gets no substitute slant in this renderer. Italic is preferred to
// Regular for bold italic, since weight can be imitated.
TEST(SdfText, FaceChoiceAndSyntheticBold) {
  const auto with = [](std::set<std::pair<std::string, FontVariant>> faces) {
    // The set is captured by value, so the returned predicate stays valid after the argument of
    // the outer lambda is gone.
    return [faces](const FontKey& key) { return faces.contains({key.font_id, key.variant}); };
  };
  const struct {
    const char* name;
    std::set<std::pair<std::string, FontVariant>> installed;
    const char* font;
    bool bold, italic;
    // No value means that neither the font nor the fallback is installed, so there is no face to
    // draw with.
    std::optional<sdf_text::FaceChoice> expected;
  } cases[] = {
      {"bold without a bold face", {{"f", FontVariant::Regular}}, "f", true, false,
       sdf_text::FaceChoice{{"f", FontVariant::Regular}, 0.2f}},
      {"bold italic with italic only", {{"f", FontVariant::Italic}, {"f", FontVariant::Regular}}, "f", true, true,
       sdf_text::FaceChoice{{"f", FontVariant::Italic}, 0.2f}},
      {"bold italic with bold only", {{"f", FontVariant::Bold}}, "f", true, true,
       sdf_text::FaceChoice{{"f", FontVariant::Bold}, 0.0f}},
      {"bold of an uninstalled font", {{"roboto", FontVariant::Bold}}, "f", true, false,
       sdf_text::FaceChoice{{"roboto", FontVariant::Bold}, 0.2f}},
      {"missing font drawn with roboto", {{"roboto", FontVariant::Regular}}, "f", false, true,
       sdf_text::FaceChoice{{"roboto", FontVariant::Regular}, 0.0f}},
      {"nothing installed", {{"other", FontVariant::Regular}}, "f", false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // The fallback name is passed in. When "f" is missing and bold is asked for, 0.2 is expected
    // even though the fallback found is itself Bold.
    EXPECT_EQ(sdf_text::choose_face(with(c.installed), c.font, c.bold, c.italic, "roboto"), c.expected) << c.name;
  }
}

// Follows one set of tables through install, growth and removal. The order matters: vertices,
// ranges and slots are read after a sync, which builds them from the elements set before it.
TEST(SdfText, TablesGrowBuffersAndKeepSlots) {
  varkel_base::testing::CapturedLog log("varkel_plugin_text_element::sdf_renderer", spdlog::level::info);
  sdf_text::Tables tables;
  const FontKey roboto{"roboto", FontVariant::Regular};
  sdf_text::install_face(tables, roboto, sdf_face());
  EXPECT_EQ(log.lines().back(), "SdfTextRenderer - font loaded: roboto Regular");
  EXPECT_TRUE(tables.items_changed);

  // 1,000 vertices fit the first buffer; 1,100 replace it with one of 2,200.
  TextElement long_run = run_of(std::u32string(166, U'a'));
  // 166 glyphs make 996 vertices, and the short run adds 6, so 1,002 fit in 1,024.
  tables.set_element(1, long_run);
  TextElement short_run = run_of(U"a");
  // The key is what gives this run its own transform slot. The long run has none and uses slot 0.
  short_run.key = 99;
  tables.set_element(2, short_run);
  // sync returns the faces whose GPU buffer must be replaced; an empty list means the existing
  // buffers are large enough.
  EXPECT_TRUE(sdf_text::sync(tables, "roboto", kAnyRoom).empty());
  EXPECT_EQ(tables.faces().at(roboto).vertices.size(), 1002u);
  EXPECT_EQ(tables.faces().at(roboto).capacity, 1024u);
  // Setting an element again under the same id replaces its run: 182 * 6 + 6 = 1,098 vertices.
  // That is past 1,024, so the capacity becomes twice the need, 2,196.
  tables.set_element(1, run_of(std::u32string(182, U'a')));
  EXPECT_EQ(sdf_text::sync(tables, "roboto", kAnyRoom), std::vector<FontKey>{roboto});
  EXPECT_EQ(tables.faces().at(roboto).vertices.size(), 1098u);
  EXPECT_EQ(tables.faces().at(roboto).capacity, 2196u);

  const auto* ranges = tables.ranges(2);
  ASSERT_NE(ranges, nullptr);
  ASSERT_EQ(ranges->size(), 1u);
  // Ranges count vertices, with an exclusive end, so one glyph spans six.
  EXPECT_EQ((*ranges)[0].end - (*ranges)[0].begin, 6u);
  // The vertex carries the transform slot, 1, and not the element's id, 2.
  EXPECT_EQ(tables.faces().at(roboto).vertices[(*ranges)[0].begin].element_id, 1u);

  // A moved run keeps its transform over a rebuild; only keyed runs take a slot.
  const text_tables::ElementTransform moved{{5.0f, 6.0f}, {2.0f, 2.0f}, 0.5f, 0.0f, {1.0f, 1.0f}};
  // Key 99 got a slot in the last sync. Key 98 belongs to no run, so its transform is refused
  // rather than stored.
  EXPECT_TRUE(tables.slots().set(99, moved));
  EXPECT_FALSE(tables.slots().set(98, moved));
  tables.remove(1);
  EXPECT_TRUE(tables.items_changed);
  // The ranges of a removed element are gone at once, before the next sync.
  EXPECT_EQ(tables.ranges(1), nullptr);
  sdf_text::sync(tables, "roboto", kAnyRoom);
  // Slot 0 for unkeyed runs plus one for key 99. Slot 0 must stay at the default transform, or
  // every run without a key would move with it.
  ASSERT_EQ(tables.slots().table().size(), 2u);
  EXPECT_EQ(tables.slots().table()[1], moved);
  EXPECT_EQ(tables.slots().table()[0], text_tables::ElementTransform{});
}

// The texture size comes from the atlas and the border from its iy, so uniforms shared between two
// faces would sample one of them at the wrong scale. Hint, softness and colour are fixed starting
// values.
TEST(SdfText, EachFaceHasItsOwnUniforms) {
  auto small = sdf_face();
  auto large = sdf_face();
  large.width = 1024;
  large.height = 512;
  large.meta.iy = 6.0f;
  const auto a = sdf_text::uniforms_for(small);
  const auto b = sdf_text::uniforms_for(large);
  EXPECT_EQ(a.sdf_tex_size, (std::array{256.0f, 128.0f}));
  EXPECT_EQ(b.sdf_tex_size, (std::array{1024.0f, 512.0f}));
  EXPECT_EQ(b.sdf_border_size, 6.0f);
  EXPECT_EQ(a.hint_amount, 1.0f);
  EXPECT_EQ(a.softness, 1.0f);
  EXPECT_EQ(a.font_color, (std::array{0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST(SdfText, ZeroMetricsNeverGiveNonFiniteGeometry) {
  auto atlas = sdf_face();
  // The cap height is the divisor of the scale, so 15 / 0 would be infinite. The run is expected
  // to add nothing instead.
  atlas.meta.cap_height = 0.0f;
  std::vector<sdf_text::SdfVertex> vertices;
  sdf_text::append_quads(atlas, 1.0f, run_of(U"a"), 0, 0.0f, vertices);
  EXPECT_TRUE(vertices.empty());
}

TEST(TransformTable, SlotsCapacitiesAndDataTexture) {
  text_tables::TransformSlots slots;
  // Before the first rebuild the table already holds 256 entries. A rebuild sets it to slot 0 plus
  // one slot per distinct key.
  EXPECT_EQ(slots.table().size(), 256u);
  std::vector<std::uint64_t> keys;
  for (std::uint64_t k = 0; k < 300; ++k) keys.push_back(1000 + k);
  keys.push_back(1000);  // a key met twice keeps one slot
  slots.rebuild(keys);
  EXPECT_EQ(slots.table().size(), 301u);
  // Slots are given in the order the keys are met, starting at 1, so key 1299, the 300th, gets
  // slot 300.
  EXPECT_EQ(slots.slot_of(1000), 1u);
  EXPECT_EQ(slots.slot_of(1299), 300u);
  EXPECT_EQ(slots.slot_of(std::nullopt), 0u);
  // Capacities come in steps with a minimum of 256, and an exact fit of 256 does not move up to
  // the next step.
  EXPECT_EQ(text_tables::transform_buffer_entries(301), 512u);
  EXPECT_EQ(text_tables::transform_buffer_entries(3), 256u);
  EXPECT_EQ(text_tables::transform_buffer_entries(256), 256u);
  // A transform fills two texels, so a row of 2,048 holds 1,024 of them and the 1,025th opens a
  // second row. An empty table still gets one row, as a texture cannot have zero height.
  EXPECT_EQ(text_tables::transform_texture_size(1025), (std::array<std::uint32_t, 2>{2048, 2}));
  EXPECT_EQ(text_tables::transform_texture_size(1024), (std::array<std::uint32_t, 2>{2048, 1}));
  EXPECT_EQ(text_tables::transform_texture_size(0), (std::array<std::uint32_t, 2>{2048, 1}));

  const std::vector<text_tables::ElementTransform> table{{}, {{1, 2}, {3, 4}, 5, 0, {6, 7}}};
  const auto texels = text_tables::transform_texels(table);
  // The texels are padded to a full row of four floats each. Entry 1 takes floats 8 to 15, and
  // float 16 is the first of the zero padding.
  ASSERT_EQ(texels.size(), 2048u * 4u);
  EXPECT_EQ(std::vector<float>(texels.begin() + 8, texels.begin() + 16), (std::vector<float>{1, 2, 3, 4, 5, 0, 6, 7}));
  EXPECT_EQ(texels[16], 0.0f);

  EXPECT_EQ(text_tables::grown_capacity(1024, 1000, 1024, kAnyRoom), 1024u);
  // A need past the capacity is doubled, 1,100 to 2,200. The last case shows the room as the upper
  // bound: 2,200 is cut to 1,500.
  EXPECT_EQ(text_tables::grown_capacity(1024, 1100, 1024, kAnyRoom), 2200u);
  EXPECT_EQ(text_tables::grown_capacity(256, 300, 256, kAnyRoom), 600u);
  EXPECT_EQ(text_tables::grown_capacity(256, 100, 256, kAnyRoom), 256u);
  EXPECT_EQ(text_tables::grown_capacity(1024, 1100, 1024, 1500), 1500u);
}

// With 1,000 units per em, a font size of 100 scales by 0.1. The indices in char_to_index address
// advances and bounds alike, so both lists must keep the same order. The space has empty bounds:
// it advances the pen and draws nothing.
vector_atlas::VectorAtlas vector_face() {
  vector_atlas::VectorAtlas atlas;
  atlas.meta.units_per_em = 1000;
  atlas.meta.line_metrics.units_per_em = 1000.0f;
  atlas.char_to_index = {{U'H', 0}, {U' ', 1}};
  atlas.advances = {600.0f, 250.0f};
  atlas.bounds = {{100.0f, 0.0f, 500.0f, 700.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  return atlas;
}

TEST(VectorText, InstancesSpacesAndAbsentCharacters) {
  const auto atlas = vector_face();
  std::vector<vector_text::GlyphInstance> instances;
  vector_text::append_instances(atlas, run_of(U"H H", 100.0f), 3, 0.0f, instances);
  ASSERT_EQ(instances.size(), 2u);
  // The offset is the centre of the glyph's box. Across, 10 is the scaled left edge and 20 half
  // the width. Upwards, the top lies 70 above the baseline, so the centre is at -35.
  EXPECT_EQ(instances[0].glyph_offset, (std::array{10.0f + 20.0f, -70.0f + 35.0f}));
  EXPECT_EQ(instances[0].glyph_size, (std::array{40.0f, 70.0f}));
  EXPECT_EQ(instances[0].element_id, 3u);
  // The scaled advances of "H" and the space, 60 + 25 = 85.
  EXPECT_FLOAT_EQ(instances[1].glyph_offset[0] - instances[0].glyph_offset[0], 60.0f + 25.0f);

  // Without a mapping a space advances 0.3 × size.
  auto unmapped = vector_face();
  unmapped.char_to_index.erase(U' ');
  std::vector<vector_text::GlyphInstance> spaced;
  vector_text::append_instances(unmapped, run_of(U"H H", 100.0f), 0, 0.0f, spaced);
  ASSERT_EQ(spaced.size(), 2u);
  EXPECT_FLOAT_EQ(spaced[1].glyph_offset[0] - spaced[0].glyph_offset[0], 60.0f + 30.0f);

  // Lines never move up: a negative spacing past the size keeps one baseline.
  std::vector<vector_text::GlyphInstance> lines;
  // The line advance is the size plus the spacing, 100 - 200 = -100, which is held at 0.
  vector_text::append_instances(atlas, run_of(U"H\nH", 100.0f, -200.0f), 0, 0.0f, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].glyph_offset, lines[0].glyph_offset);
  std::vector<vector_text::GlyphInstance> spread;
  vector_text::append_instances(atlas, run_of(U"H\nH", 100.0f, 20.0f), 0, 0.0f, spread);
  EXPECT_EQ(spread[1].glyph_offset[1] - spread[0].glyph_offset[1], 120.0f);
}

// Here the second value is a slant, the reverse of the SDF renderer: a missing italic face is
// imitated with 0.2, while a missing bold one is not. Bold italic therefore prefers Italic, then
// takes Bold with the slant.
TEST(VectorText, FaceChoiceAndSyntheticItalic) {
  const auto only = [](FontVariant variant) {
    return [variant](const FontKey& key) { return key.font_id == "f" && key.variant == variant; };
  };
  using vector_text::FaceChoice;
  EXPECT_EQ(vector_text::choose_face(only(FontVariant::Bold), "f", true, true, "roboto"),
            (FaceChoice{{"f", FontVariant::Bold}, 0.2f}));
  EXPECT_EQ(vector_text::choose_face(only(FontVariant::Italic), "f", true, true, "roboto"),
            (FaceChoice{{"f", FontVariant::Italic}, 0.0f}));
  EXPECT_EQ(vector_text::choose_face(only(FontVariant::Regular), "f", false, true, "roboto"),
            (FaceChoice{{"f", FontVariant::Regular}, 0.2f}));
  EXPECT_EQ(vector_text::choose_face(only(FontVariant::Regular), "f", true, false, "roboto"),
            (FaceChoice{{"f", FontVariant::Regular}, 0.0f}));
  const auto roboto = [](const FontKey& key) { return key == FontKey{"roboto", FontVariant::Regular}; };
  EXPECT_EQ(vector_text::choose_face(roboto, "f", false, true, "roboto"),
            (FaceChoice{{"roboto", FontVariant::Regular}, 0.2f}));
  // Bold is installed for "f" alone, so neither "g" nor the fallback has a face.
  EXPECT_EQ(vector_text::choose_face(only(FontVariant::Bold), "g", false, false, "roboto"), std::nullopt);

  const vector_text::TextUniforms uniforms;
  EXPECT_EQ(uniforms.anti_aliasing_window_size, 0.9f);
  EXPECT_EQ(uniforms.gamma, 2.2f);
  EXPECT_EQ(uniforms.multi_sample_count, 8.0f);
  EXPECT_EQ(uniforms.enable_early_exit, 1.0f);
}

TEST(VectorText, GridRowsAndInstanceBuffers) {
  std::vector<std::uint8_t> grid(100 * 2 * 4);
  // The values run from 1 to 251 and are never 0, so a zero in the upload can be told from grid
  // data.
  for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<std::uint8_t>(i % 251 + 1);
  const auto upload = vector_text::grid_upload(grid, 100, 2);
  // WebGPU wants the rows of a buffer-to-texture copy aligned to 256 bytes. A row of 100 texels is
  // 400 bytes and is padded to 512, so the second row starts at byte 512.
  EXPECT_EQ(upload.bytes_per_row, 512u);
  ASSERT_EQ(upload.bytes.size(), 1024u);
  EXPECT_EQ(upload.bytes[399], grid[399]);
  EXPECT_EQ(upload.bytes[400], 0);
  EXPECT_EQ(upload.bytes[512], grid[400]);
  // 64 texels are exactly 256 bytes, and no padding is added.
  EXPECT_EQ(vector_text::grid_upload(std::vector<std::uint8_t>(256), 64, 1).bytes_per_row, 256u);

  vector_text::Tables tables;
  const FontKey roboto{"roboto", FontVariant::Regular};
  tables.install_face(roboto, {vector_face(), {}, vector_text::kMinInstanceCapacity});
  tables.set_element(1, run_of(std::u32string(300, U'H'), 20.0f));
  EXPECT_EQ(vector_text::sync(tables, "roboto", kAnyRoom), std::vector<FontKey>{roboto});
  EXPECT_EQ(tables.faces().at(roboto).instances.size(), 300u);
  // The vector renderer stores one instance per glyph, so 300 glyphs outgrow the starting capacity
  // and double to 600.
  EXPECT_EQ(tables.faces().at(roboto).capacity, 600u);
  ASSERT_NE(tables.ranges(1), nullptr);
  EXPECT_EQ(tables.ranges(1)->front().end, 300u);
}

// The largest buffer in whole glyphs: 4 GiB of 56-byte vertices, six a glyph, and a limit of
// sizes no 32-bit count doubles past.
TEST(TextTables, BufferRoomIsWholeGlyphsOfTheLargestBuffer) {
  // 256 MiB is 268,435,456 bytes. At 6 * 56 = 336 bytes a glyph that holds 798,915 whole glyphs,
  // or 4,793,490 vertices.
  EXPECT_EQ(text_tables::buffer_room(std::uint64_t{256} << 20, 56, 6), 4793490u);
  EXPECT_EQ(text_tables::buffer_room(10 * 6 * 56 + 55, 56, 6), 60u);
  // 100 bytes hold one vertex but not a whole glyph, so the room is 0.
  EXPECT_EQ(text_tables::buffer_room(100, 56, 6), 0u);
  // Half the 32-bit range, so that doubling a need in grown_capacity cannot overflow.
  EXPECT_EQ(text_tables::buffer_room(UINT64_MAX, 48, 1), UINT32_MAX / 2);
}

// A run longer than its face's buffer keeps the glyphs that fit and names the rest once; the
// buffer grows no further than its room.
TEST(TextTables, ARunBeyondTheBufferKeepsWhatFits) {
  sdf_text::Tables sdf;
  const FontKey roboto{"roboto", FontVariant::Regular};
  sdf_text::install_face(sdf, roboto, sdf_face());
  sdf.set_element(1, run_of(std::u32string(200, U'a')));
  // The run needs 200 glyphs and the room holds 180. Doubling the need would pass the room, so the
  // capacity ends exactly on it.
  constexpr std::uint32_t kRoom = 180 * sdf_text::kVerticesPerGlyph;
  EXPECT_EQ(sdf_text::sync(sdf, "roboto", kRoom), std::vector<FontKey>{roboto});
  EXPECT_EQ(sdf.faces().at(roboto).vertices.size(), kRoom);
  EXPECT_EQ(sdf.faces().at(roboto).capacity, kRoom);
  EXPECT_EQ(sdf.ranges(1)->front().end, kRoom);
  // A cut run is named by element id and the number of glyphs left out, 200 - 180 = 20.
  EXPECT_EQ(sdf.cut_runs(), (std::vector<text_tables::CutRun>{{1, 20}}));
  EXPECT_TRUE(sdf.cut_changed);
  // An empty run adds no glyphs, so the list of cut runs stays the same and the flag must drop;
  // otherwise the same cut would be reported again.
  sdf.set_element(2, run_of(U""));
  sdf_text::sync(sdf, "roboto", kRoom);
  EXPECT_FALSE(sdf.cut_changed);
  sdf.remove(1);
  sdf_text::sync(sdf, "roboto", kRoom);
  // The list going from one entry to none is a change as well.
  EXPECT_TRUE(sdf.cut_changed);
  EXPECT_TRUE(sdf.cut_runs().empty());

  vector_text::Tables vector;
  vector.install_face(roboto, {vector_face(), {}, vector_text::kMinInstanceCapacity});
  vector.set_element(1, run_of(std::u32string(300, U'H'), 20.0f));
  // The room counts instances here, so 100 means 100 glyphs and 200 of the 300 are cut.
  vector_text::sync(vector, "roboto", 100);
  EXPECT_EQ(vector.faces().at(roboto).instances.size(), 100u);
  EXPECT_EQ(vector.cut_runs(), (std::vector<text_tables::CutRun>{{1, 200}}));
}

}  // namespace
}  // namespace varkel_plugin_text_element
