// Text runs read from records, their bounds and resizing, and the descriptor's registrations.
#include <varkel_plugin_text_element/factory.hpp>

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_text_element/bounds.hpp>
#include <varkel_plugin_text_element/components.hpp>
#include <varkel_plugin_text_element/descriptor.hpp>

namespace varkel_plugin_text_element {
namespace {

using components::PreserveNonUniformTextScale;
using components::RunColor;
using components::TextContent;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::bounds_provider_registry::BoundsProviderRegistry;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// One world with one entity and the plugin's own registrations, so the tests go through the
// registries and not straight to the factory. Declaration order counts: entity is initialised from
// world, so world has to come first.
struct RunWorld {
  VoskWorld world;
  ComponentRegistry registry;
  BoundsProviderRegistry bounds;
  EntityId entity = world.spawn_empty();
  RunWorld() {
    TextElementPluginDescriptor{}.register_components(registry);
    TextElementPluginDescriptor{}.register_bounds(bounds);
  }
  const varkel_core::component_registry::ComponentFactory& factory() const {
    return *registry.factory("text-element.content");
  }
  // ASSERT_TRUE returns from add() only; a failure here does not stop the test that called it.
  // Adding again to the same entity replaces the run.
  void add(const char* record) { ASSERT_TRUE(factory().add_to_entity(world, entity, Json::parse(record))); }
  // Dereferences the component directly, so a record must have been added first.
  const TextContent& run() const { return *world.get<TextContent>(entity); }
};

void expect_color(const RunColor& actual, const RunColor& expected, const char* text) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 0.001f) << text << " channel " << i;
}

TEST(TextRunRecords, DefaultsOfAPlainRecordAndOfMake) {
  RunWorld w;
  w.add(R"({"text": "Hi"})");
  TextContent expected = TextContent::make("Hi", 24.0f);
  EXPECT_EQ(w.run(), expected);
  EXPECT_EQ(w.run().font_id, "roboto");
  EXPECT_EQ(w.run().color, (RunColor{0, 0, 0, 1}));
  EXPECT_FALSE(w.run().bold || w.run().italic || w.run().zoom_compensated || w.run().max_width);
  EXPECT_EQ(*w.world.get<ZIndex>(w.entity), (ZIndex{1, varkel_core::components::z_index::kNormalLayer}));
  // The estimate is 0.6 of the font size per byte in width, 0.8 above the baseline and 0.3 below.
  // At size 24 with two bytes that is 2 * 14.4 = 28.8 wide, from -19.2 to 7.2.
  const BoundingBox& box = *w.world.get<BoundingBox>(w.entity);
  EXPECT_FLOAT_EQ(box.min.x, 0.0f);
  EXPECT_FLOAT_EQ(box.min.y, -19.2f);
  EXPECT_FLOAT_EQ(box.max.x, 28.8f);
  EXPECT_FLOAT_EQ(box.max.y, 7.2f);

  // Each of these three letters takes two bytes in UTF-8, so the width is 6 * 10 * 0.6 = 36, where
  // counting characters would give 18.
  const TextContent cyrillic = TextContent::make("мир", 10.0f).with_font("dejavu-sans");
  EXPECT_EQ(cyrillic.font_id, "dejavu-sans");
  // Bytes, not characters, set the estimate.
  EXPECT_FLOAT_EQ(factory::estimated_bounds(cyrillic).max.x, 36.0f);
}

TEST(TextRunRecords, FieldsAndWrongTypes) {
  RunWorld w;
  w.add(R"({"text": "a", "fontSize": 10, "fontId": "dejavu-sans", "bold": true, "italic": true})");
  EXPECT_EQ(w.run().font_key(), (font_config::FontKey{"dejavu-sans", font_config::FontVariant::BoldItalic}));
  EXPECT_EQ(w.run().font_size, 10.0f);
  // A value of the wrong type counts as absent.
  w.add(R"({"text": 5, "fontSize": "10", "fontId": 1, "bold": 1, "color": 255, "lineHeight": "2"})");
  // Equality with a fresh run also shows that nothing is left from the record added before: font,
  // size and style all return to their defaults.
  EXPECT_EQ(w.run(), TextContent::make("", 24.0f));
}

TEST(TextRunRecords, Colours) {
  const struct {
    const char* text;
    RunColor expected;
  } cases[] = {
      {"#FF8000", {1, 0.502f, 0, 1}},
      {"red", {0, 0, 0, 1}},
      {"#GG0000", {0, 0, 0, 1}},
      {"##00FF00", {0, 1, 0, 1}},
      {"", {0, 0, 0, 1}},
      {"#", {0, 0, 0, 1}},
      // Eight digits: red with its alpha dropped, not the low bytes read as navy.
      {"#FF000080", {1, 0, 0, 1}},
      {"#00FF00FF", {0, 1, 0, 1}},
      {"#123456789", {0, 0, 0, 1}},
  };
  // Channels are the byte divided by 255 and are not converted to linear light: 0x80 gives 0.502,
  // not 0.216. Text that cannot be read as a colour gives opaque black.
  for (const auto& c : cases) expect_color(factory::parse_run_color(c.text), c.expected, c.text);
  RunWorld w;
  w.add(R"({"color": "#FF000080"})");
  expect_color(w.run().color, {1, 0, 0, 1}, "record");
}

TEST(TextRunRecords, LineHeightIsClampedAndScaledBySize) {
  const struct {
    double line_height;
    float spacing;
  } cases[] = {{0.5, -0.2f * 20.0f}, {10.0, 2.0f * 20.0f}, {1.5, 10.0f}, {1.0, 0.0f}};
  // Spacing is the extra beyond a line height of 1, times the font size, after clamping the line
  // height to 0.8 and 3. At size 20, 0.5 becomes 0.8 and gives -4, 10 becomes 3 and gives 40, and
  // 1.5 gives 10.
  for (const auto& c : cases) {
    Json record{{"fontSize", 20}, {"lineHeight", c.line_height}};
    EXPECT_NEAR(factory::read_text_content(record).line_spacing, c.spacing, 1e-4f) << c.line_height;
  }
}

TEST(TextRunRecords, ZIndexSaturatesAndFallsBack) {
  const struct {
    const char* record;
    std::int32_t z;
  } cases[] = {
      {R"({"zIndex": 1e12})", std::numeric_limits<std::int32_t>::max()},
      {R"({"zIndex": -1e12})", std::numeric_limits<std::int32_t>::min()},
      {R"({"zIndex": "5"})", 1},
      {R"({"z": -3})", -3},
      {R"({"zIndex": 7, "z": -3})", 7},
      {R"({"zIndex": 2.9})", 2},
  };
  // Covers saturation at both ends of the 32-bit range, truncation of 2.9 to 2, "zIndex" winning
  // over "z", and the default of 1 for a string. Each case has its own world, so no index is left
  // from the case before.
  for (const auto& c : cases) {
    RunWorld w;
    w.add(c.record);
    EXPECT_EQ(w.world.get<ZIndex>(w.entity)->value, c.z) << c.record;
  }
  // An existing index is set in place, its layer with it.
  RunWorld w;
  ASSERT_TRUE(w.world.insert(w.entity, ZIndex{4, varkel_core::components::z_index::kOverlayLayer}));
  w.add(R"({"zIndex": 9})");
  EXPECT_EQ(*w.world.get<ZIndex>(w.entity), (ZIndex{9, varkel_core::components::z_index::kNormalLayer}));
}

TEST(TextRunRecords, RemovalAndSetAreRefusedAndNothingIsWritten) {
  RunWorld w;
  w.add(R"({"text": "Hi"})");
  const auto removed = w.factory().remove_from_entity(w.world, w.entity);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text, "remove not supported");
  const auto set = w.factory().set_on_entity(w.world, w.entity, Json::parse(R"({"text": "Ho"})"));
  ASSERT_FALSE(set);
  // Setting fails with the removal error, and the text read below is still "Hi", so the refusal
  // leaves the old run intact.
  EXPECT_EQ(set.error().text, "remove not supported");
  EXPECT_EQ(w.run().text, "Hi");
  EXPECT_FALSE(w.factory().to_value(w.world, w.entity));
  EXPECT_FALSE(w.factory().to_sync_value(w.world, w.entity));
  EXPECT_EQ(w.factory().yrs_component_mode(), varkel_core::component_registry::YrsComponentMode::Opaque);
  EXPECT_EQ(w.factory().spawn_priority(), 10);
  EXPECT_TRUE(w.factory().accepts_z_index_injection());
}

Transform placed(Vec2 position, Vec2 scale, float rotation = 0.0f) {
  Transform t;
  t.position = position;
  t.scale = scale;
  t.rotation = rotation;
  return t;
}

TEST(TextRunBounds, ScaleYOnBothAxesUnlessTheRunKeepsItsScale) {
  RunWorld w;
  w.add(R"({"text": "Hi", "fontSize": 10})");  // box (0, -8)-(12, 3)
  ASSERT_TRUE(w.world.insert(w.entity, placed({100, 50}, {2, 0.5f})));
  auto bounds = w.bounds.world_bounds(w.world, w.entity);
  ASSERT_TRUE(bounds);
  // Only the y scale is used: width 12 * 0.5 = 6 and height from -8 * 0.5 to 3 * 0.5, moved by
  // (100, 50). The x scale of 2 has no effect.
  EXPECT_EQ(*bounds, (BoundingBox{{100, 46}, {106, 51.5f}}));
  // Drawn with both scales, bounded with both.
  ASSERT_TRUE(w.world.insert(w.entity, PreserveNonUniformTextScale{}));
  bounds = w.bounds.world_bounds(w.world, w.entity);
  ASSERT_TRUE(bounds);
  // With the marker the x scale counts as well, so the width is 12 * 2 = 24 while the vertical
  // extent stays the same.
  EXPECT_EQ(*bounds, (BoundingBox{{100, 46}, {124, 51.5f}}));
  // x = 120 lies inside the widened box but beyond 106, where the uniform box ended, so hit
  // testing must follow the marker too.
  EXPECT_TRUE(w.bounds.hit_test(w.world, w.entity, {120, 50}, 1.0f));
}

TEST(TextRunBounds, TinyRotationCountsAsNone) {
  const bounds::TextBoundsProvider provider;
  const BoundingBox local{{0, -8}, {12, 3}};
  const Transform t = placed({0, 0}, {1, 1}, 0.0009f);
  // The comparison is exact: below the rotation threshold the box must come back untouched, with
  // no rounding from sine and cosine. The hits below show that the box's edges are inclusive.
  EXPECT_EQ(provider.world_bounds(t, local), local);
  EXPECT_TRUE(provider.hit_test(t, local, {12, 3}));
  EXPECT_FALSE(provider.hit_test(t, local, {12.01f, 3}));
  // A quarter turn about the box's centre (6, -2.5).
  const Transform turned = placed({0, 0}, {1, 1}, std::numbers::pi_v<float> / 2.0f);
  // The half extents 6 and 5.5 swap axes, giving 6 ± 5.5 across and -2.5 ± 6 down.
  const BoundingBox b = provider.world_bounds(turned, local);
  EXPECT_NEAR(b.min.x, 0.5f, 1e-4f);
  EXPECT_NEAR(b.max.x, 11.5f, 1e-4f);
  EXPECT_NEAR(b.min.y, -8.5f, 1e-4f);
  EXPECT_NEAR(b.max.y, 3.5f, 1e-4f);
  EXPECT_TRUE(provider.hit_test(turned, local, {6, -8}));
  // This point is inside the unturned box, but it lies 5.8 from the centre along what is now the
  // short axis, whose half extent is 5.5. It misses only if the point is turned back before
  // testing.
  EXPECT_FALSE(provider.hit_test(turned, local, {0.2f, -2.5f}));
  EXPECT_EQ(provider.rotation_pivot(turned, local), (Vec2{6, -2.5f}));
  // Selection keeps the unrotated box even for a turned run.
  EXPECT_EQ(provider.selection_bounds(turned, local).bounds, local);
}

TEST(TextRunBounds, ResizeIsUniform) {
  const bounds::TextBoundsProvider provider;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A side handle applies the factor of its own axis to both axes, so text cannot be stretched by
  // dragging one edge.
  EXPECT_EQ(provider.resize_scale({1.5f, 1.0f}, ResizeAxis::Width), (Vec2{1.5f, 1.5f}));   // right edge
  EXPECT_EQ(provider.resize_scale({1.5f, 1.2f}, ResizeAxis::Height), (Vec2{1.2f, 1.2f}));  // bottom edge
  EXPECT_EQ(provider.resize_scale({1.5f, 0.8f}, ResizeAxis::Both), (Vec2{0.8f, 0.8f}));    // corner
  // A NaN on one axis must not reach the result; the usable factor is taken for both.
  EXPECT_EQ(provider.resize_scale({nan, 0.8f}, ResizeAxis::Both), (Vec2{0.8f, 0.8f}));
  EXPECT_FALSE(provider.uses_dimension_resize_axis(ResizeAxis::Width));
}

}  // namespace
}  // namespace varkel_plugin_text_element
