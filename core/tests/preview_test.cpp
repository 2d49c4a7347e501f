/*
 * Checks PreviewState, which holds what is shown on top of the stored world while an edit is going
 * on: overlays, selection, cursor, temporary transforms and typed custom entries. Its dirty flag
 * tells that a redraw is due, and a table fixes which operations raise it. Further tests pin the
 * cursor names, the numbering of the overlay alternatives and the order-free comparison of a
 * cached selection. The last group resolves placements through parent chains, where a preview
 * transform takes precedence over the stored one.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::preview {
namespace {

using components::Parent;
using components::handles::HandleEditPreview;
using world::VoskWorld;

// Made-up ids for the tests that need no world.
constexpr EntityId kA{1, 1};
constexpr EntityId kB{2, 1};
constexpr EntityId kC{3, 1};

TEST(CursorStyle, CssNames) {
  const std::pair<CursorStyle, std::string_view> table[] = {
      {CursorStyle::Default, "default"},       {CursorStyle::Pointer, "pointer"},
      {CursorStyle::Crosshair, "crosshair"},   {CursorStyle::Move, "move"},
      {CursorStyle::Grab, "grab"},             {CursorStyle::Grabbing, "grabbing"},
      {CursorStyle::EwResize, "ew-resize"},    {CursorStyle::NsResize, "ns-resize"},
      {CursorStyle::NeswResize, "nesw-resize"}, {CursorStyle::NwseResize, "nwse-resize"},
      {CursorStyle::Text, "text"},             {CursorStyle::NotAllowed, "not-allowed"},
      {CursorStyle::custom("zoom-in"), "zoom-in"}, {CursorStyle::custom(""), ""},
  };
  for (const auto& [style, css] : table) EXPECT_EQ(style.to_css(), css);
  EXPECT_EQ(CursorStyle{}, CursorStyle::Default);
  EXPECT_NE(CursorStyle::custom("a"), CursorStyle::custom("b"));
  // A custom style with the name of a built-in one gives the same CSS text but is a different
  // value.
  EXPECT_NE(CursorStyle::custom("move"), CursorStyle::Move);
}

TEST(PreviewState, StartsEmpty) {
  const PreviewState p;
  EXPECT_TRUE(p.overlays.empty() && p.selection.empty() && p.interactive_stack.empty());
  EXPECT_TRUE(p.transforms.empty() && p.custom.empty() && p.foreground.empty());
  EXPECT_EQ(p.cursor, CursorStyle::Default);
  EXPECT_FALSE(p.dragging);
  EXPECT_FALSE(p.dirty);
}

// Each operation from a clean preview: does it leave the preview dirty?
TEST(PreviewState, DirtyAndSilentOperations) {
  struct Case {
    const char* what;
    // Plain function pointers are enough because the lambdas in the table capture nothing.
    void (*setup)(PreviewState&);
    void (*op)(PreviewState&);
    bool dirty;
  };
  const auto none = [](PreviewState&) {};
  // Clearing, removing and resetting raise the flag even when there was nothing to take away. The
  // stack and the foreground set raise it just when their content changes, so a repeated push or a
  // pop from an empty stack stays quiet. Setting the cursor and the silent write leave it alone.
  const Case cases[] = {
      {"set_cursor", none, [](PreviewState& p) { p.set_cursor(CursorStyle::Move); }, false},
      {"add_overlay", none, [](PreviewState& p) { p.add_overlay(ScreenRect{0, 0, 1, 1}); }, true},
      {"clear_overlays on empty", none, [](PreviewState& p) { p.clear_overlays(); }, true},
      {"set_transform", none, [](PreviewState& p) { p.set_transform(kA, {}); }, true},
      {"clear_transform of absent", none, [](PreviewState& p) { p.clear_transform(kA); }, true},
      {"clear_transforms", none, [](PreviewState& p) { p.clear_transforms(); }, true},
      {"push_interactive new", none, [](PreviewState& p) { p.push_interactive(kA); }, true},
      {"push_interactive below top", [](PreviewState& p) { p.interactive_stack = {kA, kB}; },
       [](PreviewState& p) { p.push_interactive(kA); }, false},
      {"push_interactive on top", [](PreviewState& p) { p.interactive_stack = {kA, kB}; },
       [](PreviewState& p) { p.push_interactive(kB); }, false},
      {"pop_interactive", [](PreviewState& p) { p.interactive_stack = {kA}; },
       [](PreviewState& p) { EXPECT_EQ(p.pop_interactive(), kA); }, true},
      {"pop_interactive empty", none, [](PreviewState& p) { EXPECT_FALSE(p.pop_interactive()); }, false},
      {"add_foreground_entity new", none, [](PreviewState& p) { p.add_foreground_entity(kA); }, true},
      {"add_foreground_entity again", [](PreviewState& p) { p.foreground.insert(kA); },
       [](PreviewState& p) { p.add_foreground_entity(kA); }, false},
      {"set_custom", none, [](PreviewState& p) { p.set_custom("k", 1); }, true},
      {"set_custom_silent", none, [](PreviewState& p) { p.set_custom_silent("k", true); }, false},
      {"remove_custom of absent", none, [](PreviewState& p) { p.remove_custom("k"); }, true},
      {"reset", none, [](PreviewState& p) { p.reset(); }, true},
  };
  for (const Case& c : cases) {
    PreviewState p;
    c.setup(p);
    // Lowered after the setup, so that the value read below comes from the one operation under
    // test.
    p.dirty = false;
    c.op(p);
    EXPECT_EQ(p.dirty, c.dirty) << c.what;
  }
}

TEST(PreviewState, CursorIsReplacedOnlyByADifferentStyle) {
  PreviewState p;
  p.set_cursor(CursorStyle::custom("a"));
  p.set_cursor(CursorStyle::custom("b"));
  EXPECT_EQ(p.cursor.to_css(), "b");
  p.set_cursor(CursorStyle::custom("b"));
  EXPECT_EQ(p.cursor, CursorStyle::custom("b"));
  // Two cursor changes took effect and still no redraw is asked for.
  EXPECT_FALSE(p.dirty);
}

TEST(PreviewState, InteractiveStackKeepsEachEntityOnce) {
  PreviewState p;
  p.push_interactive(kA);
  p.push_interactive(kB);
  // kA is already in the stack, so it keeps its place below kB and is not lifted to the top. The
  // pops therefore give kB, then kA, then none.
  p.push_interactive(kA);
  EXPECT_EQ(p.interactive_stack, (std::vector<EntityId>{kA, kB}));
  EXPECT_EQ(p.pop_interactive(), kB);
  EXPECT_EQ(p.pop_interactive(), kA);
  EXPECT_FALSE(p.pop_interactive());
}

// Shares nothing with SelectionFrameCache, so that reading an entry as the wrong type can be
// tested.
struct OtherState {
  int step = 0;
};

TEST(PreviewState, CustomEntriesAreTyped) {
  PreviewState p;
  p.set_custom(kSelectFrameCacheKey, SelectionFrameCache{{kA, kB}, {{0, 0}, {5, 5}}, 0.3f});
  ASSERT_NE(p.get_custom<SelectionFrameCache>(kSelectFrameCacheKey), nullptr);
  EXPECT_EQ(p.get_custom<SelectionFrameCache>(kSelectFrameCacheKey)->rotation, 0.3f);
  // Present, but of another type: none.
  EXPECT_EQ(p.get_custom<OtherState>(kSelectFrameCacheKey), nullptr);
  EXPECT_EQ(p.get_custom<SelectionFrameCache>("absent"), nullptr);

  // A silent write of another type replaces the entry without a redraw.
  p.dirty = false;
  p.set_custom_silent(kSelectFrameCacheKey, OtherState{4});
  EXPECT_FALSE(p.dirty);
  EXPECT_EQ(p.get_custom<SelectionFrameCache>(kSelectFrameCacheKey), nullptr);
  EXPECT_EQ(p.get_custom<OtherState>(kSelectFrameCacheKey)->step, 4);

  p.set_custom(kHandleEditPreviewKey, HandleEditPreview{kC, 7, {1, 2}});
  EXPECT_EQ(*p.get_custom<HandleEditPreview>(kHandleEditPreviewKey), (HandleEditPreview{kC, 7, {1, 2}}));
  p.remove_custom(kHandleEditPreviewKey);
  // The entry is removed, so a lookup with the right type gives null as well.
  EXPECT_EQ(p.get_custom<HandleEditPreview>(kHandleEditPreviewKey), nullptr);

  // The stored value is the preview's own copy.
  std::vector<int> list{1, 2};
  p.set_custom("list", list);
  list.push_back(3);
  EXPECT_EQ(p.get_custom<std::vector<int>>("list")->size(), 2u);
}

TEST(PreviewState, ResetEmptiesEverything) {
  PreviewState p;
  p.add_overlay(ScreenPolyline{{{0, 0}, {1, 1}}});
  p.selection = {kA};
  p.push_interactive(kA);
  p.set_cursor(CursorStyle::Grab);
  p.set_transform(kA, {});
  p.set_custom_silent(kSelectDragTextureReadyKey, true);
  p.add_foreground_entity(kB);
  p.dragging = true;
  // Every field goes back to its starting value except dirty, which starts as false and must be
  // true here. The calls above have raised it already; that reset raises it by itself is shown by
  // the table case.
  p.reset();
  EXPECT_TRUE(p.overlays.empty() && p.selection.empty() && p.interactive_stack.empty());
  EXPECT_TRUE(p.transforms.empty() && p.custom.empty() && p.foreground.empty());
  EXPECT_EQ(p.cursor, CursorStyle::Default);
  EXPECT_FALSE(p.dragging);
  EXPECT_TRUE(p.dirty);
}

TEST(OverlayPrimitive, CopiesAreDeep) {
  OverlayPrimitive lasso = ScreenPolyline{{{0, 0}, {1, 1}}};
  OverlayPrimitive copy = lasso;
  // Grows the vector in the copy to three points. The first primitive keeps its two, so the
  // variant shares no storage between copies.
  std::get<ScreenPolyline>(copy).points.push_back({2, 2});
  EXPECT_EQ(std::get<ScreenPolyline>(lasso).points.size(), 2u);
  EXPECT_NE(lasso, copy);
  // Equality goes by the stored values, not by identity: two separately built boxes compare equal.
  EXPECT_EQ(OverlayPrimitive(SelectionBox{HandleMode::None, true, 0, 0, 1, 1, 0.5f, Vec2{0.5f, 0.5f}}),
            OverlayPrimitive(SelectionBox{HandleMode::None, true, 0, 0, 1, 1, 0.5f, Vec2{0.5f, 0.5f}}));
}

// The kind number the overlay reads is the alternative's index.
TEST(OverlayPrimitive, KindNumbersFollowTheFixedOrder) {
  const std::pair<OverlayPrimitive, std::size_t> kinds[] = {
      {ScreenRect{}, 0},    {ScreenPolyline{}, 1}, {WorldRect{}, 2},         {DashedScreenRect{}, 3},
      {HighlightLine{}, 4}, {HighlightRect{}, 5},  {SelectionBox{}, 6},      {GuideLine{}, 7},
      {ReservedWords{}, 8}, {ReservedFlaggedWords{}, 9}, {EntityOutline{}, 10}, {RotatedRect{}, 11},
      {Ring{}, 12},         {StyledLine{}, 13},    {DashedRotatedRect{}, 14}, {Dot{}, 15},
  };
  for (const auto& [primitive, kind] : kinds) EXPECT_EQ(primitive.index(), kind);
  // Fails as soon as an alternative is added, which is the moment to extend the table. A new one
  // belongs at the end, because inserting it earlier would shift the number of each alternative
  // after it.
  EXPECT_EQ(std::variant_size_v<OverlayPrimitive>, 16u);
}

TEST(SelectionFrameCache, MatchesTheSelectionInAnyOrder) {
  // Ids are ordered by generation first, so {1, 1} comes before {0, 2} although its index is
  // higher. The cache lists them in ascending order and the selection below in the opposite one.
  const SelectionFrameCache cache{{kA, EntityId{0, 2}}, {}, 0};
  const EntityId reordered[] = {EntityId{0, 2}, kA};
  EXPECT_TRUE(cache.matches_selection(reordered));
  // A part of the cached selection is not a match; the whole set has to agree.
  const EntityId fewer[] = {kA};
  EXPECT_FALSE(cache.matches_selection(fewer));
}

// GoogleTest builds a new fixture for each test, so both the world and the preview start empty.
class PreviewWorldTransform : public ::testing::Test {
 protected:
  EntityId spawn() { return world.spawn_empty(); }
  VoskWorld world;
  PreviewState preview;
};

TEST_F(PreviewWorldTransform, PreviewTransformComesFirstAtEveryLevel) {
  // An entity with a preview transform but no Transform of its own.
  const EntityId loose = spawn();
  preview.set_transform(loose, {{3, 4}, {1, 1}, 0, 0});
  // With no parent, the preview transform is the result as it stands; a missing Transform
  // component does not matter.
  EXPECT_EQ(preview.resolve_world_transform(world, loose)->position, (Vec2{3, 4}));

  // A child of a parent being dragged moves with the parent's preview placement.
  const EntityId parent = spawn();
  ASSERT_TRUE(world.insert(parent, components::Transform{{0, 0}, {1, 1}, 0, 0}).has_value());
  const EntityId child = spawn();
  ASSERT_TRUE(world.insert(child, components::Transform{{10, 0}, {1, 1}, 0, 0}).has_value());
  ASSERT_TRUE(world.insert(child, Parent{parent}).has_value());
  EXPECT_EQ(preview.resolve_world_transform(world, child)->position, (Vec2{10, 0}));
  // Replaces the parent's stored {0, 0}. The child keeps its own {10, 0} relative to the parent,
  // so its place becomes {100 + 10, 50 + 0} = {110, 50} without any change to the world.
  preview.set_transform(parent, {{100, 50}, {1, 1}, 0, 0});
  EXPECT_EQ(preview.resolve_world_transform(world, child)->position, (Vec2{110, 50}));
  // The stored Transform is not what get_transform answers.
  EXPECT_FALSE(preview.get_transform(child));
}

TEST_F(PreviewWorldTransform, AnUnplacedParentOrACycleLeavesNone) {
  const EntityId bare_parent = spawn();
  const EntityId child = spawn();
  ASSERT_TRUE(world.insert(child, components::Transform{}).has_value());
  ASSERT_TRUE(world.insert(child, Parent{bare_parent}).has_value());
  // The parent has neither a stored nor a preview transform, so the child's place is unknown. Its
  // own Transform must not be passed off as a world placement.
  EXPECT_FALSE(preview.resolve_world_transform(world, child));

  const EntityId a = spawn();
  const EntityId b = spawn();
  ASSERT_TRUE(world.insert(a, components::Transform{}).has_value());
  ASSERT_TRUE(world.insert(b, components::Transform{}).has_value());
  ASSERT_TRUE(world.insert(a, Parent{b}).has_value());
  ASSERT_TRUE(world.insert(b, Parent{a}).has_value());
  // a leads to b and b back to a. Both have a Transform, so the cycle is the sole reason for the
  // empty answer, and the walk up the chain has to end by itself.
  EXPECT_FALSE(preview.resolve_world_transform(world, a));
}

}  // namespace
}  // namespace varkel_core::preview
