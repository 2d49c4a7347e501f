// A shape resized by its dimensions, picked and framed by its box, and edited in place
// through its own text box, which its scale leaves alone.
#include <varkel_plugin_shape/bounds.hpp>

#include <algorithm>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape/text_area.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>

#include "../../text/tests/test_fonts.hpp"
#include "shape_world.hpp"

namespace varkel_plugin_shape::bounds {
namespace {

using testing::ShapeWorld;
using varkel_core::components::EntityType;
using varkel_core::components::handles::HandleMode;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::text_box::AutoFitMode;
using varkel_plugin_text::text_box::TextResizeMode;

// Shared by every provider here that handles text; being const, it is never advanced by a test.
const varkel_base::clock::ManualClock kClock;

// Resizes one shape of each kind and checks geometry, box and outline together, since all three
// must follow the requested size.
TEST(ShapeResize, SizesPerKind) {
  struct Case {
    const char* record;
    float width, height;
    Geometry expected;
    BoundingBox box;
  };
  // A circle takes half the smaller side, 20, while its box keeps the full 100 by 40. The
  // rectangle's width of 0.5 is raised to 1 in both geometry and box. Corner radius 12 and fold
  // size 9 come through the resize unchanged.
  const std::vector<Case> cases{
      {R"({"type":"shape","strokeWidth":2,"shape":"circle","radius":30})", 100, 40, Geometry::circle(20), {{-50, -20}, {50, 20}}},
      {R"({"type":"shape","strokeWidth":2,"shape":"ellipse"})", 80, 30, Geometry::ellipse(40, 15), {{-40, -15}, {40, 15}}},
      {R"({"type":"shape","strokeWidth":2,"shape":"rect"})", 0.5f, 300, Geometry::sized(ShapeKind::Rect, 1, 300), {{-0.5f, -150}, {0.5f, 150}}},
      {R"({"type":"shape","strokeWidth":2,"shape":"roundedRect","cornerRadius":12})", 60, 70,
       Geometry::sized(ShapeKind::RoundedRect, 60, 70, 12), {{-30, -35}, {30, 35}}},
      {R"({"type":"shape","strokeWidth":2,"shape":"document","foldSize":9})", 60, 70, Geometry::sized(ShapeKind::Document, 60, 70, 9),
       {{-30, -35}, {30, 35}}},
  };
  const ShapeNoTextBoundsProvider provider;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    ShapeWorld s;
    const EntityId shape = s.shape(c.record);
    // A copy, taken before the resize, to compare with afterwards.
    const auto points = s.world.get<PolylineGeometry>(shape)->points;
    EXPECT_TRUE(provider.apply_dimension_resize(s.world, shape, c.width, c.height));
    EXPECT_EQ(*s.world.get<Geometry>(shape), c.expected);
    EXPECT_EQ(*s.world.get<BoundingBox>(shape), c.box);
    EXPECT_TRUE(s.changed<PolylineGeometry>(shape));
    // A document has no outline of its own: its stroke keeps whatever points it had.
    if (c.expected.kind == ShapeKind::Document) {
      EXPECT_EQ(s.world.get<PolylineGeometry>(shape)->points, points);
    }
  }

  ShapeWorld s;
  const EntityId reversed = s.shape(R"({"type":"shape","strokeWidth":2,"width":50,"height":50})");
  // The corners are reversed on x: 4 - 10 is -6, which becomes the minimum of 1 and not 6. The
  // height of 20 is valid and is kept.
  EXPECT_TRUE(provider.apply_dimension_resize_bounds({{10, 0}, {4, 20}}, s.world, reversed));
  EXPECT_EQ(s.world.get<Geometry>(reversed)->a, 1.0f);
  EXPECT_EQ(s.world.get<Geometry>(reversed)->b, 20.0f);
}

// Setting a size that is already there must leave no change marks, but a resize through the
// provider still fits the text and marks geometry, outline and text box.
TEST(ShapeResize, SameSizeStillFitsTextAndMarksWhileTheSizeAloneMarksNothing) {
  ShapeWorld s;
  const EntityId shape = s.shape(R"({"type":"shape","strokeWidth":2,"width":200,"height":100,"text":"hi"})");
  // Each field is moved away from its fitted value, so every check further down shows that the
  // fitting wrote it.
  auto* box = s.world.get_mut<TextBoxContent>(shape);
  box->width = 33;
  box->autoFit = AutoFitMode::ShrinkToFit;
  box->resizeMode = TextResizeMode::ScaleFont;
  box->contentOffset = {7, 7};
  box->overflowClip = false;
  box->singleLine = true;
  box->needsLayout = false;

  set_shape_geometry_size(s.world, shape, 200, 100);
  EXPECT_FALSE(s.changed<Geometry>(shape));
  EXPECT_FALSE(s.changed<BoundingBox>(shape));

  // The size equals the current one, so whatever changes from here on comes from the fitting and
  // not from new dimensions.
  ShapeWithTextBoundsProvider{kClock}.apply_dimension_resize(s.world, shape, 200, 100);
  const auto& fitted = *s.world.get<TextBoxContent>(shape);
  // Taken from the layout function instead of fixed numbers, so this test checks that the area is
  // applied, not how it is computed.
  const auto area = text_area::inscribed_text_layout(*s.world.get<Geometry>(shape));
  EXPECT_EQ(fitted.width, area.width);
  EXPECT_EQ(fitted.height, area.height);
  EXPECT_EQ(fitted.autoFit, AutoFitMode::None);
  EXPECT_EQ(fitted.resizeMode, TextResizeMode::FixedFont);
  EXPECT_EQ(fitted.contentOffset, (std::pair{area.offset_x, area.offset_y}));
  EXPECT_TRUE(fitted.overflowClip);
  EXPECT_FALSE(fitted.singleLine);
  EXPECT_TRUE(fitted.needsLayout);
  EXPECT_TRUE(s.changed<Geometry>(shape));
  EXPECT_TRUE(s.changed<PolylineGeometry>(shape));
  EXPECT_TRUE(s.changed<TextBoxContent>(shape));
}

TEST(ShapeResize, LayoutContainerScaleAndCylinderRings) {
  ShapeWorld s;
  const ShapeNoTextBoundsProvider provider;
  const EntityId mirrored = s.shape(R"({"type":"shape","strokeWidth":2,"width":40,"height":40})");
  s.world.put(mirrored, EntityType{"layout"});
  // The size passed to the resize is used as it is, not divided by this scale. Afterwards both
  // factors have magnitude 1 and keep their sign: -2 becomes -1, so the mirroring survives, and
  // 0.5 becomes 1.
  s.world.get_mut<Transform>(mirrored)->scale = {-2.0f, 0.5f};
  provider.apply_dimension_resize(s.world, mirrored, 100, 50);
  EXPECT_EQ(s.world.get<Geometry>(mirrored)->a, 100.0f);
  EXPECT_EQ(s.world.get<Geometry>(mirrored)->b, 50.0f);
  EXPECT_EQ(s.world.get<Transform>(mirrored)->scale, (Vec2{-1.0f, 1.0f}));

  const EntityId near_unit = s.shape(R"({"type":"shape","strokeWidth":2,"width":40,"height":40})");
  // Close enough to 1 to count as normal: the scale is neither rounded nor marked as changed,
  // which spares a pointless write.
  s.world.get_mut<Transform>(near_unit)->scale = {1.005f, 1.0f};
  normalize_layout_transform_scale(s.world, near_unit);
  EXPECT_EQ(s.world.get<Transform>(near_unit)->scale, (Vec2{1.005f, 1.0f}));
  EXPECT_FALSE(s.changed<Transform>(near_unit));

  const EntityId db = s.shape(R"({"type":"shape","strokeWidth":2,"shape":"db","width":100,"height":100})");
  // The largest x among the points of this cylinder's rings. Points are relative to the shape's
  // centre, so it is about half the ring width, and starting from 0 is enough.
  const auto ring_width = [&] {
    float widest = 0.0f;
    s.world.each<varkel_core::components::Parent, components::DbTopRing, PolylineGeometry>(
        [&](EntityId, const varkel_core::components::Parent& p, const components::DbTopRing&,
            const PolylineGeometry& line) {
          if (p.entity != db) return;
          for (const auto& point : line.points) widest = std::max(widest, point.x);
        });
    return widest;
  };
  const float before = ring_width();
  provider.apply_dimension_resize(s.world, db, 200, 100);
  EXPECT_EQ(s.ring_count(db), 3u);
  // Doubling the width to 200 moves the half width from 50 to 100, so the rings should reach about
  // 50 further; 45 leaves some room.
  EXPECT_GT(ring_width(), before + 45.0f);
}

TEST(ShapeTextBox, EditingStartsOnAFittedBoxWithoutRewritingOne) {
  ShapeWorld s;
  const ShapeWithTextBoundsProvider provider{kClock};
  const EntityId bounds_mode =
      s.shape(R"({"type":"shape","strokeWidth":2,"width":200,"height":100,"text":"hi","textLayoutMode":"bounds"})");
  // Puts the box out of its fitted state, so the double click has something to correct. The shape
  // asks for "bounds" layout, yet editing is expected to use the inscribed area.
  s.world.get_mut<TextBoxContent>(bounds_mode)->autoFit = AutoFitMode::ShrinkToFit;
  provider.inline_text()->handle_double_click(s.world, bounds_mode, std::nullopt, std::nullopt);
  const auto area = text_area::inscribed_text_layout(*s.world.get<Geometry>(bounds_mode));
  const auto& box = *s.world.get<TextBoxContent>(bounds_mode);
  EXPECT_EQ(box.width, area.width);
  EXPECT_EQ(box.height, area.height);
  EXPECT_EQ(box.autoFit, AutoFitMode::None);

  // Already fitted: the fitting step leaves the box and its marks alone.
  s.world.dirty.clear();
  auto* fitted = s.world.get_mut<TextBoxContent>(bounds_mode);
  // A sentinel: if the fitting wrote the box again, it would ask for layout and turn this back on.
  fitted->needsLayout = false;
  normalize_shape_textbox(s.world, bounds_mode);
  EXPECT_FALSE(s.world.get<TextBoxContent>(bounds_mode)->needsLayout);
  EXPECT_FALSE(s.changed<TextBoxContent>(bounds_mode));

  // Typing reaches the box only once editing was entered, never through host text.
  EXPECT_FALSE(provider.inline_text()->insert_text(s.world, bounds_mode, "x"));
  EXPECT_FALSE(provider.inline_text()->begin_edit_seeded(s.world, bounds_mode, "x"));
  // The same box refused text just above; entering the editing state is what lets the key below
  // through.
  provider.inline_text()->enter_interactive(s.world, bounds_mode, std::nullopt);
  EXPECT_TRUE(s.world.get<TextBoxContent>(bounds_mode)->isEditing);
  EXPECT_TRUE(provider.inline_text()->handle_key_input(s.world, bounds_mode, {"x", "KeyX"}));
  // An edit is saved as part of the shape record, not as a text component of its own.
  EXPECT_EQ(provider.inline_text()->commit_component(), "shape");
}

// Guards against the text layout writing back into the shape: box width, font size and transform
// must come out as they went in.
TEST(ShapeTextBox, LayingTheTextOutKeepsTheShapesScale) {
  // A scaled rectangle as the service's seed holds one, with text: 300 wide at scale 1.5.
  ShapeWorld s;
  const EntityId shape = s.shape(R"({"type":"shape","shape":"rect","position":[100,260],"scale":[1.5,1],"size":[300,40],
      "fillColor":"#F5F5F5","strokeColor":"#9CA3AF","strokeWidth":1,"text":"Plan"})");
  // A copy, because the layout works on this same component in place.
  const TextBoxContent before = *s.world.get<TextBoxContent>(shape);
  auto fonts = varkel_plugin_text::testing::loaded_round_fonts();
  ASSERT_TRUE(varkel_plugin_text::system::sync_textbox(shape, s.world, fonts));

  const auto& laid = *s.world.get<TextBoxContent>(shape);
  // Shows that a layout really ran; without it the unchanged values below would prove nothing.
  EXPECT_TRUE(laid.layoutCache.has_value());
  EXPECT_EQ(laid.width, before.width);
  EXPECT_EQ(laid.fontSize, before.fontSize);
  const auto& transform = *s.world.get<Transform>(shape);
  EXPECT_EQ(transform.scale, (varkel_core::Vec2{1.5f, 1.0f}));
  const BoundingBox world = ShapeWithTextBoundsProvider{kClock}.world_bounds(transform, *s.world.get<BoundingBox>(shape));
  // The local width of 300 times 1.5: the scale is applied once, by the transform.
  EXPECT_EQ(world.max.x - world.min.x, 450.0f);
}

// Covers hit testing, the selection frame and a provider that offers no text editing, even for a
// shape that has text.
TEST(ShapeBounds, PickingFramingAndTheProviderWithoutText) {
  const ShapeNoTextBoundsProvider provider;
  const BoundingBox local{{-50, -50}, {50, 50}};
  Transform turned;
  turned.rotation = std::numbers::pi_v<float> / 4.0f;
  // Turned back by 45 degrees, (48, 48) lies about 67.9 from the centre along one axis, outside
  // the 50 limit.
  EXPECT_FALSE(provider.hit_test(turned, local, {48, 48}));
  // Outside the unturned box, but turned back it is about 42.4 on each axis and so inside.
  EXPECT_TRUE(provider.hit_test(turned, local, {0, 60}));
  // A point exactly on the edge counts as a hit.
  EXPECT_TRUE(provider.hit_test(Transform{}, local, {50, 10}));
  EXPECT_EQ(provider.transform_snapshot_components(TransformGesture::MoveOrRotate), (ComponentTypes{"shape"}));
  EXPECT_EQ(provider.transform_snapshot_components(TransformGesture::Resize), (ComponentTypes{"shape"}));
  EXPECT_EQ(provider.resize_handle_mode(), HandleMode::CornersOnly);

  ShapeWorld s;
  // Five tips around the centre put the lower two at about 0.81 of the half height, near 40 in
  // this box, so a frame drawn from the outline is shorter than the box.
  const EntityId star = s.shape(R"({"type":"shape","strokeWidth":2,"shape":"star","width":100,"height":100,"text":"hi"})");
  const auto frame = provider.selection_bounds_with_world(Transform{}, local, s.world, star);
  EXPECT_LT(frame.bounds.max.y, 50.0f);  // the star's lower tips do not reach the box's bottom

  EXPECT_FALSE(provider.supports_interactive());
  varkel_core::bounds_provider_registry::BoundsProviderRegistry registry;
  // The matcher accepts every entity, so the registry must pick the provider without text. Its
  // calls then have to do nothing: no commit component, no editing state, no key consumed.
  registry.register_matcher([](const auto&, EntityId) { return true; }, std::make_shared<ShapeNoTextBoundsProvider>());
  EXPECT_EQ(registry.interactive_commit_component(s.world, star), std::nullopt);
  registry.handle_double_click(s.world, star, std::nullopt, std::nullopt);
  EXPECT_FALSE(s.world.get<TextBoxContent>(star)->isEditing);
  EXPECT_FALSE(registry.handle_key_input(s.world, star, {"x", "KeyX"}));
}

}  // namespace
}  // namespace varkel_plugin_shape::bounds
