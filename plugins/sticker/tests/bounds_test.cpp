// The note's hit area, selection frames, resize by dimensions and the privacy rule of its
// in-place editing.
#include <varkel_plugin_sticker/bounds.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "sticker_world.hpp"

namespace varkel_plugin_sticker::bounds {
namespace {

using testing::StickerWorld;
using testing::test_clock;
using varkel_core::components::runtime_resources::CameraZoom;
using varkel_core::components::runtime_resources::PrivacyMode;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::components::handles::HandleMode;

const Transform kAtOrigin{};
// A note of 160 by 180 centred on the origin, so the margins below are distances beyond 80 and 90.
const BoundingBox kNote{{-80.0f, -90.0f}, {80.0f, 90.0f}};

// The world is empty and the entity id is a default one, so the results rest on the box, the point
// and the zoom alone.
TEST(StickerBounds, HitAreaIsTheNoteWithItsMarginAndReactionStrip) {
  const StickerBoundsProvider provider(test_clock());
  const VoskWorld world;
  struct Case {
    Vec2 point;
    float zoom;
    bool hit;
  };
  // The sides and the top accept a few units beyond the note: x 84 hits and 85 misses. The bottom
  // reaches 30 further at zoom 1, to 120, and 60 further at zoom 0.5, to 150, so the strip keeps
  // its height on screen.
  const Case cases[] = {
      {{84.0f, 0.0f}, 1.0f, true},   {{85.0f, 0.0f}, 1.0f, false},  {{-84.0f, 0.0f}, 1.0f, true},
      {{0.0f, -94.8f}, 1.0f, true},  {{0.0f, -95.0f}, 1.0f, false}, {{0.0f, 120.0f}, 1.0f, true},
      {{0.0f, 121.0f}, 1.0f, false}, {{0.0f, 150.0f}, 0.5f, true},  {{0.0f, 151.0f}, 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.point.x) + ", " + std::to_string(c.point.y) + " at zoom " + std::to_string(c.zoom));
    EXPECT_EQ(provider.hit_test_geometry(kAtOrigin, kNote, world, {}, c.point, c.zoom), c.hit);
    // The plain hit test takes no zoom, so it can only be compared with the zoom 1 cases.
    if (c.zoom == 1.0f) {
      EXPECT_EQ(provider.hit_test(kAtOrigin, kNote, c.point), c.hit);
    }
  }
}

// The badge is 30 high around y 130 and so covers 115 to 145. The point at 140 is past the strip's
// end at 120 but on the badge, and 146 is past both. The plain hit test sees no world and so
// cannot know of the badge.
TEST(StickerBounds, BadgesLowerThanTheStripStillHitThroughGeometry) {
  StickerWorld w;
  const EntityId note = w.note();
  const EntityId badge = w.world.spawn(Transform{{30.0f, 130.0f}, {1.0f, 1.0f}, 0.0f, 0.0f},
                                       Geometry::sized(ShapeKind::RoundedRect, 40.0f, 30.0f));
  w.world.get_mut<components::StickerReactionLink>(note)->badges = {{"👍", badge}};
  const StickerBoundsProvider provider(test_clock());
  const Vec2 under_strip{30.0f, 140.0f};
  EXPECT_TRUE(provider.hit_test_geometry(kAtOrigin, kNote, w.world, note, under_strip, 1.0f));
  EXPECT_FALSE(provider.hit_test(kAtOrigin, kNote, under_strip));
  EXPECT_FALSE(provider.hit_test_geometry(kAtOrigin, kNote, w.world, note, {30.0f, 146.0f}, 1.0f));
}

// The sides and top of both frames stand 4.8 outside the note. The frame made without a world
// reaches 30 below it, to 120, while the one made with the world reaches only 21, to 111.
TEST(StickerBounds, SelectionFrames) {
  StickerWorld w;
  const EntityId note = w.note();
  const StickerBoundsProvider provider(test_clock());
  EXPECT_EQ(provider.selection_bounds(kAtOrigin, kNote).bounds, (BoundingBox{{-84.8f, -94.8f}, {84.8f, 120.0f}}));
  EXPECT_EQ(provider.selection_bounds_with_world(kAtOrigin, kNote, w.world, note).bounds,
            (BoundingBox{{-84.8f, -94.8f}, {84.8f, 111.0f}}));
  w.world.insert_resource(CameraZoom{1.0f});
  // A 40 by 40 box gets a shallower strip, 8.75, even though the entity is the same: the frame
  // follows the box passed in.
  const BoundingBox small{{-20.0f, -20.0f}, {20.0f, 20.0f}};
  EXPECT_FLOAT_EQ(provider.selection_bounds_with_world(kAtOrigin, small, w.world, note).bounds.max.y, 20.0f + 8.75f);
}

// Going from 160 by 180 to 100 by 50 gives side ratios of 0.625 and 0.277778. The font scale
// expected below is their mean, 0.451389, and applies to the current and the base size alike.
TEST(StickerBounds, DimensionResizeRefitsEverything) {
  StickerWorld w;
  const EntityId note = w.note();
  const StickerBoundsProvider provider(test_clock());
  const float before = w.get<TextBoxContent>(note).baseFontSize;
  ASSERT_TRUE(provider.apply_dimension_resize(w.world, note, 100.0f, 50.0f));
  EXPECT_EQ(w.get<Geometry>(note), Geometry::sized(ShapeKind::Rect, 100.0f, 50.0f));
  EXPECT_EQ(w.get<BoundingBox>(note), (BoundingBox{{-50.0f, -25.0f}, {50.0f, 25.0f}}));
  const auto& box = w.get<TextBoxContent>(note);
  // 100 less 8 on either side is 84, and 50 less 16 is 34.
  EXPECT_FLOAT_EQ(box.width, 84.0f);  // padding 8
  EXPECT_FLOAT_EQ(*box.height, 34.0f);
  EXPECT_NEAR(box.fontSize / 16.0f, 0.451389f, 1e-6f);
  EXPECT_NEAR(box.baseFontSize / before, 0.451389f, 1e-6f);
  EXPECT_TRUE(box.needsLayout);
  const auto& shadow = w.get<Shadow>(note);
  EXPECT_FLOAT_EQ(shadow.blur_radius, 7.5f);
  EXPECT_EQ(shadow.offset_x, 0.0f);
  EXPECT_FLOAT_EQ(shadow.offset_y, 0.5f);
  // Each rewritten component has to be marked as changed, since a write without a mark would not
  // show up among the world's changes.
  for (const bool marked : {w.changed<Geometry>(note), w.changed<BoundingBox>(note), w.changed<TextBoxContent>(note),
                            w.changed<Shadow>(note)}) {
    EXPECT_TRUE(marked);
  }
  // An empty box is raised to 1 by 1, and the text width also stops at 1 instead of going negative
  // once the padding is taken off.
  ASSERT_TRUE(provider.apply_dimension_resize_bounds(BoundingBox{{0.0f, 0.0f}, {0.0f, 0.0f}}, w.world, note));
  EXPECT_EQ(w.get<Geometry>(note), Geometry::sized(ShapeKind::Rect, 1.0f, 1.0f));
  EXPECT_EQ(w.get<TextBoxContent>(note).width, 1.0f);

  // A note whose geometry is a circle is refused, and the call reports it.
  w.world.put(note, Geometry::circle(5.0f));
  EXPECT_FALSE(provider.apply_dimension_resize(w.world, note, 100.0f, 50.0f));
}

// Every way into editing another user's note is refused in privacy mode: a double click or a
// drag selection on a note whose edit is under way does not reach its text either.
TEST(StickerBounds, PrivacyRefusesEditingAnotherUsersNote) {
  struct Case {
    const char* owner;
    bool editable;
  };
  // Only a note with another user's id is refused; an empty owner and a missing one both count as
  // editable.
  const Case cases[] = {{R"("authorUserId": "other")", false},
                        {R"("authorUserId": "me")", true},
                        {R"("authorUserId": "")", true},
                        {R"("text": "ownerless")", true}};
  const StickerBoundsProvider provider(test_clock());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    StickerWorld w;
    w.world.insert_resource(PrivacyMode{"me", true});
    const EntityId note = w.note(std::string(R"({"type": "sticker", )") + c.owner + "}");
    // The first way in, tried on a note that is not being edited yet.
    provider.inline_text()->enter_interactive(w.world, note, Vec2{5.0f, 5.0f});
    EXPECT_EQ(w.get<TextBoxContent>(note).isEditing, c.editable);

    // An edit already under way, as when privacy mode came on during it.
    auto* box = w.world.get_mut<TextBoxContent>(note);
    // Editing is forced on directly because entering was refused for the other user's note, and
    // the double click and drag below need an edit to act on.
    box->isEditing = true;
    box->editingJustEntered = false;
    provider.inline_text()->handle_double_click(w.world, note, Vec2{6.0f, 6.0f}, std::nullopt);
    EXPECT_EQ(w.get<TextBoxContent>(note).pendingDoubleClick.has_value(), c.editable);
    // The drag start must stay unset for the refused owner, or the selection would open a way to
    // the text.
    provider.inline_text()->start_drag_selection(w.world, note, Vec2{7.0f, 7.0f});
    EXPECT_EQ(w.get<TextBoxContent>(note).dragStart.has_value(), c.editable);
  }
  // With privacy mode off, the same foreign owner no longer blocks editing.
  StickerWorld off;
  off.world.insert_resource(PrivacyMode{"me", false});
  const EntityId note = off.note(R"({"type": "sticker", "authorUserId": "other"})");
  provider.inline_text()->enter_interactive(off.world, note, std::nullopt);
  EXPECT_TRUE(off.get<TextBoxContent>(note).isEditing);
}

// A move or turn needs no component in its snapshot, while a resize needs the whole sticker
// record, because it also changes the text box, font sizes and shadow. Text edits are committed
// under that same record.
TEST(StickerBounds, RecordsTheWholeNote) {
  const StickerBoundsProvider provider(test_clock());
  EXPECT_EQ(provider.transform_snapshot_components(TransformGesture::MoveOrRotate), ComponentTypes{});
  EXPECT_EQ(provider.transform_snapshot_components(TransformGesture::Resize), ComponentTypes{"sticker"});
  EXPECT_EQ(provider.inline_text()->commit_component(), "sticker");
  // Only corner handles are offered, and the two queries have to agree on it.
  EXPECT_TRUE(provider.corner_only_resize());
  EXPECT_EQ(provider.resize_handle_mode(), HandleMode::CornersOnly);
}

}  // namespace
}  // namespace varkel_plugin_sticker::bounds
