// The plugin's world upkeep: which notes it visits, the scale folded into the size, the text
// box rules, the author label with the room it keeps, the sort keys, and an idle frame.
#include <varkel_plugin_sticker/render_plugin.hpp>
#include <varkel_plugin_sticker/upkeep.hpp>

#include <string>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/layout_sort.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_plugin_text/local_fonts.hpp>
#include <varkel_plugin_text_element/components.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

#include "sticker_world.hpp"

namespace varkel_plugin_sticker::plugin {
namespace {

using namespace components;
using testing::parse;
using testing::StickerWorld;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::layout_sort::LayoutSortField;
using varkel_core::components::layout_sort::LayoutSortMetadata;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text_element::components::TextContent;

struct Upkeep : StickerWorld {
  varkel_base::clock::ManualClock clock;
  StickerPlugin plugin{clock};

  // One frame: the upkeep, then the marks of the frame are cleared as the loop clears them.
  // Whether the frame marked nothing.
  bool frame() {
    plugin.update_world(world, {}, 0.0);
    const bool idle = world.dirty.is_empty();
    world.dirty.clear();
    return idle;
  }
};

TEST(StickerUpkeep, ScaleIsFoldedIntoTheSize) {
  Upkeep u;
  const EntityId note = u.note();
  u.frame();
  u.world.get_mut<Transform>(note)->scale = {2.0f, 0.5f};
  u.world.dirty.mark_component_changed<Transform>(note);
  const float fonts = u.get<TextBoxContent>(note).baseFontSize;
  u.plugin.update_world(u.world, {}, 0.0);
  EXPECT_EQ(u.get<Transform>(note).scale, (varkel_core::Vec2{1.0f, 1.0f}));
  EXPECT_EQ(u.get<Geometry>(note), Geometry::sized(ShapeKind::Rect, 320.0f, 90.0f));
  EXPECT_EQ(u.get<BoundingBox>(note), (BoundingBox{{-160.0f, -45.0f}, {160.0f, 45.0f}}));
  const auto& box = u.get<TextBoxContent>(note);
  EXPECT_FLOAT_EQ(box.width, 304.0f);  // padding 8
  EXPECT_FLOAT_EQ(*box.height, 74.0f);
  EXPECT_FLOAT_EQ(box.fontSize, 16.0f * 1.25f);
  EXPECT_FLOAT_EQ(box.baseFontSize, fonts * 1.25f);
  EXPECT_FLOAT_EQ(u.get<Shadow>(note).offset_y, 0.9f);
  EXPECT_FLOAT_EQ(u.get<Shadow>(note).blur_radius, 13.5f);
}

TEST(StickerUpkeep, SortKeysAndTextRules) {
  Upkeep u;
  const EntityId named = u.note(R"({"type": "sticker", "authorUserId": " u1 ", "authorDisplayName": "   ",
      "reactions": [{"emoji": "👍"}, {"emoji": "👍"}]})");
  const EntityId plain = u.note();
  auto* box = u.world.get_mut<TextBoxContent>(plain);
  box->padding = 10.0f;
  box->minFontSize = 8.0f;
  box->narrowWrap = false;
  const float width = box->width;
  u.frame();
  EXPECT_EQ(u.get<LayoutSortMetadata>(named).fields,
            (std::vector<LayoutSortField>{{"sticker.reaction_count", "Reaction Count", 2.0},
                                          {"sticker.author", "Author", std::string("u1")}}));
  EXPECT_EQ(u.get<LayoutSortMetadata>(plain).fields[1].value, (varkel_core::components::layout_sort::LayoutSortValue{std::string()}));
  const auto& held = u.get<TextBoxContent>(plain);
  EXPECT_EQ(held.padding, 0.0f);
  EXPECT_FLOAT_EQ(held.width, width - 20.0f);
  EXPECT_EQ(held.minFontSize, 1.0f);
  EXPECT_TRUE(held.narrowWrap);
  // No label for a name of spaces only.
  EXPECT_EQ(upkeep::find_author_label_child(u.world, named), std::nullopt);
}

TEST(StickerUpkeep, AuthorLabelWhileAuthorsAreShown) {
  Upkeep u;
  const EntityId note = u.note(R"({"type": "sticker", "authorUserId": "u1", "authorDisplayName": " Ada ", "zIndex": 4})");
  auto* box = u.world.get_mut<TextBoxContent>(note);
  box->width = 160.0f;
  box->height = 180.0f;
  u.frame();
  EXPECT_EQ(upkeep::find_author_label_child(u.world, note), std::nullopt);

  u.plugin.configure(parse(R"({"showAuthors": true})"));
  u.frame();
  const auto label = upkeep::find_author_label_child(u.world, note);
  ASSERT_TRUE(label);
  EXPECT_EQ(u.get<StickerAuthorLink>(note).author_label, label);
  EXPECT_EQ(u.get<Parent>(*label).entity, note);
  const auto& run = u.get<TextContent>(*label);
  EXPECT_EQ(run.text, "Ada");
  EXPECT_FLOAT_EQ(run.font_size, 10.4f);  // 0.065 × 160
  EXPECT_FLOAT_EQ(run.color[0], 0.38f);
  EXPECT_FLOAT_EQ(run.color[3], 0.9f);
  const float line = 10.4f * u.get<TextBoxContent>(note).lineHeight;
  EXPECT_FLOAT_EQ(u.get<TextBoxContent>(note).reservedBottom, line * 2.4f);
  EXPECT_FLOAT_EQ(u.get<StickerReactionLink>(note).author_text_reserve, line * 2.4f);
  EXPECT_EQ(u.get<Transform>(*label).position, (varkel_core::Vec2{-80.0f, 84.0f}));
  EXPECT_EQ(u.get<BoundingBox>(*label), (BoundingBox{{0.0f, 0.0f}, {160.0f, line}}));
  EXPECT_EQ(u.get<ZIndex>(*label).value, 5);
  EXPECT_EQ(u.get<LocalZ>(*label).value, 1u);

  // Settled: the note's own marks of the last frame bring it back once; then nothing moves.
  EXPECT_TRUE(u.frame());

  u.plugin.configure(parse(R"({"showAuthors": false})"));
  u.frame();
  EXPECT_FALSE(u.world.contains(*label));
  EXPECT_EQ(u.get<StickerAuthorLink>(note).author_label, std::nullopt);
  EXPECT_EQ(u.get<TextBoxContent>(note).reservedBottom, 0.0f);
}

TEST(StickerUpkeep, VisitsOnlyChangedNotesUnlessAuthorsChanged) {
  Upkeep u;
  const EntityId first = u.note();
  const EntityId second = u.note();
  u.frame();
  EXPECT_FALSE(u.plugin.authors_dirty());
  (void)u.world.remove<LayoutSortMetadata>(first);
  (void)u.world.remove<LayoutSortMetadata>(second);
  u.world.dirty.clear();
  u.world.get_mut<Transform>(second)->position.x = 40.0f;
  u.world.dirty.mark_component_changed<Transform>(second);
  EXPECT_FALSE(u.frame());
  EXPECT_EQ(u.world.get<LayoutSortMetadata>(first), nullptr);
  EXPECT_NE(u.world.get<LayoutSortMetadata>(second), nullptr);

  // Switched on and off again before a frame: every note is still visited.
  u.plugin.configure(parse(R"({"showAuthors": true})"));
  u.plugin.configure(parse(R"({"showAuthors": false})"));
  EXPECT_TRUE(u.plugin.authors_dirty());
  EXPECT_FALSE(u.frame());
  EXPECT_NE(u.world.get<LayoutSortMetadata>(first), nullptr);
  EXPECT_TRUE(u.frame());
}

// Four milliseconds pass with every reading.
class TickingClock final : public varkel_base::clock::Clock {
 public:
  [[nodiscard]] double now_ms() const override { return (reads_++) * 4.0; }

 private:
  mutable int reads_ = 0;
};

// Notes waiting for a layout get it while the frame's budget lasts after its first one; a
// resized note is laid out at once whatever the budget says.
TEST(StickerUpkeep, TextLayoutWithinTheBudget) {
  StickerWorld w;
  auto fonts = varkel_plugin_text::local_fonts::read_font(varkel_base::testing::build_path("asset-root"), "roboto");
  ASSERT_TRUE(fonts);
  varkel_plugin_text_element::font_loading::share_with_world(
      w.world, std::make_shared<varkel_plugin_text_element::font_manager::FontManager>(std::move(*fonts)));
  std::vector<EntityId> notes;
  for (int i = 0; i < 4; ++i) notes.push_back(w.note(R"({"type": "sticker", "text": "Hello"})"));
  w.world.get_mut<Transform>(notes[3])->scale = {2.0f, 2.0f};
  const TickingClock clock;
  StickerPlugin plugin(clock);
  plugin.update_world(w.world, {}, 0.0);
  // The first at any cost, the second 4 ms after the start, the third past 6 ms: waits.
  std::vector<bool> waiting;
  for (const EntityId note : notes) waiting.push_back(w.get<TextBoxContent>(note).needsLayout);
  EXPECT_EQ(waiting, (std::vector<bool>{false, false, true, false}));
  EXPECT_FALSE(w.get<TextBoxContent>(notes[0]).layoutCache->lines.empty());

  // A remote change that left the laid-out text as it was changes nothing.
  w.world.dirty.clear();
  w.factory.on_external_update(w.world, notes[0]);
  EXPECT_TRUE(w.world.dirty.is_empty());
  EXPECT_FALSE(w.get<TextBoxContent>(notes[0]).needsLayout);
}

}  // namespace
}  // namespace varkel_plugin_sticker::plugin
