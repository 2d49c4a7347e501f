// Runs measured into their bounding boxes: the estimate before fonts arrive, a measure again
// once they do, the scale the renderers draw with, every line, and the cache's key and age.
#include <varkel_plugin_text_element/text_layout.hpp>

#include <gtest/gtest.h>

namespace varkel_plugin_text_element::text_layout {
namespace {

using components::TextContent;
using font_config::FontVariant;
using font_manager::FontManager;
using varkel_core::world::VoskWorld;

// Every glyph advances 5 at cap height 10; ascent 10, descent 3.
sdf_atlas::SdfAtlas sdf_face() {
  sdf_atlas::SdfAtlas atlas;
  atlas.meta.cap_height = 10.0f;
  atlas.meta.ascent = 10.0f;
  atlas.meta.descent = 3.0f;
  atlas.meta.space_advance = 2.0f;
  for (const char32_t c : std::u32string_view(U"abcdHielo")) atlas.meta.chars[c] = {static_cast<std::uint32_t>(c), {}, 0, 5, 0};
  return atlas;
}

// Ascender 0.8 em: the signed-distance face is drawn at 0.8 of its cap-height scale.
vector_atlas::VectorAtlas vector_face() {
  vector_atlas::VectorAtlas atlas;
  atlas.meta.units_per_em = 1000;
  atlas.meta.line_metrics = {1000.0f, 800.0f, -200.0f};
  atlas.advances = {500.0f};
  for (const char32_t c : std::u32string_view(U"abcdHielo")) atlas.char_to_index[c] = 0;
  return atlas;
}

struct Board {
  VoskWorld world;
  FontManager fonts;
  TextLayoutCache cache;
  std::vector<EntityId> runs;

  EntityId add(TextContent run) {
    runs.push_back(world.spawn(std::move(run)));
    return runs.back();
  }
  // One world update of the plugin, then the end of the frame.
  void update() {
    cache.update(world, changed_runs(world, runs), fonts);
    world.dirty.clear();
  }
  BoundingBox box(EntityId e) const { return *world.get<BoundingBox>(e); }
};

TEST(TextLayout, EstimateUntilTheFaceArrivesThenMeasuredWithoutAContentChange) {
  Board b;
  const EntityId hello = b.add(TextContent::make("Hello", 20.0f));
  b.update();
  EXPECT_FLOAT_EQ(b.box(hello).min.y, -16.0f);
  EXPECT_FLOAT_EQ(b.box(hello).max.x, 60.0f);
  EXPECT_FLOAT_EQ(b.box(hello).max.y, 6.0f);

  b.fonts.store_vector("roboto", FontVariant::Regular, vector_face());
  b.cache.update(b.world, changed_runs(b.world, b.runs), b.fonts);
  // Five glyphs of 0.5 em; ascender 0.8, descender 0.2; the new box is announced.
  EXPECT_EQ(b.box(hello), (BoundingBox{{0, -16}, {50, 4}}));
  EXPECT_TRUE(b.world.dirty.is_component_changed<BoundingBox>(hello));
  b.world.dirty.clear();

  b.fonts.store_sdf("roboto", FontVariant::Regular, sdf_face());
  b.update();
  // Drawn at 20 / 10 × 0.8 = 1.6 per atlas unit, as the renderer draws it.
  EXPECT_FLOAT_EQ(b.box(hello).max.x, 40.0f);
  EXPECT_FLOAT_EQ(b.box(hello).min.y, -16.0f);
  EXPECT_FLOAT_EQ(b.box(hello).max.y, 4.8f);
  EXPECT_EQ(b.cache.entry(hello)->layout.measured_with, MeasuredWith::SignedDistance);
  const std::uint64_t measured = b.cache.measured_count();
  b.update();
  EXPECT_EQ(b.cache.measured_count(), measured);
}

TEST(TextLayout, WidestLineAndEveryLine) {
  Board b;
  b.fonts.store_sdf("roboto", FontVariant::Regular, sdf_face());
  b.fonts.store_vector("roboto", FontVariant::Regular, vector_face());
  const EntityId one = b.add(TextContent::make("ab", 20.0f));
  const EntityId two = b.add(TextContent::make("abcd\nab", 20.0f));
  b.update();
  EXPECT_FLOAT_EQ(b.box(one).max.x, 16.0f);
  EXPECT_FLOAT_EQ(b.box(two).max.x, 32.0f);
  // A line advances round(1.6 × 13) = 21.
  EXPECT_FLOAT_EQ(b.box(two).max.y, 4.8f + 21.0f);
  EXPECT_EQ(b.cache.entry(two)->layout.line_count, 2u);

  // Without fonts the estimate counts lines as well.
  Board bare;
  const EntityId lines = bare.add(TextContent::make("ab\nabcdef", 10.0f));
  bare.update();
  EXPECT_FLOAT_EQ(bare.box(lines).max.x, 36.0f);
  EXPECT_FLOAT_EQ(bare.box(lines).max.y, 13.0f);
}

TEST(TextLayout, OnlyAChangedKeyMeasuresAgainAndUnusedEntriesAge) {
  Board b;
  const EntityId run = b.add(TextContent::make("Hi", 10.0f));
  b.update();
  EXPECT_EQ(b.cache.measured_count(), 1u);
  ASSERT_TRUE(b.world.patch<TextContent>(run, [](TextContent& t) { t.color = {1, 0, 0, 1}; }));
  b.update();
  EXPECT_EQ(b.cache.measured_count(), 1u);
  ASSERT_TRUE(b.world.patch<TextContent>(run, [](TextContent& t) { t.text = "Hey"; }));
  b.update();
  EXPECT_EQ(b.cache.measured_count(), 2u);
  EXPECT_FLOAT_EQ(b.box(run).max.x, 18.0f);
  // Stamped during update 2, forgotten at the end of update 62.
  for (int i = 0; i < 59; ++i) b.update();
  EXPECT_NE(b.cache.entry(run), nullptr);
  b.update();
  EXPECT_EQ(b.cache.entry(run), nullptr);
  ASSERT_TRUE(b.world.patch<TextContent>(run, [](TextContent& t) { t.color = {0, 1, 0, 1}; }));
  b.update();
  EXPECT_EQ(b.cache.measured_count(), 3u);
}

}  // namespace
}  // namespace varkel_plugin_text_element::text_layout
