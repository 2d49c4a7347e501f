// The freedraw tool (capture, options, preview, the record it asks for), the descriptor's
// options and toolbar changes, and the bundle.
#include <varkel_plugin_freedraw/tool.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_freedraw/bundle.hpp>
#include <varkel_plugin_freedraw/descriptor.hpp>
#include <varkel_plugin_freedraw/factory.hpp>

namespace varkel_plugin_freedraw::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using components::FreedrawColor;
using components::FreedrawGeometry;
using components::FreedrawPreview;
using components::kFreedrawPreviewKey;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::testing::held;

// For valid JSON only, as the result is dereferenced unchecked.
Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

// Turns short calls into pointer events at a position, so that a test reads as a gesture; each
// call returns the tool's response.
struct Harness : varkel_core::testing::ToolHarness<FreedrawTool> {
  ToolResponse down(float x, float y, std::uint16_t button = 0) {
    tool_input::PointerDown event;
    event.button = button;
    return at(x, y, event);
  }
  ToolResponse move(float x, float y) { return at(x, y, held(1)); }
  ToolResponse up(float x, float y) { return at(x, y, tool_input::PointerUp{}); }
  // Null while the tool shows no stroke, which the tests use to tell when the preview appears and
  // goes.
  const FreedrawPreview* shown() const { return preview.get_custom<FreedrawPreview>(kFreedrawPreviewKey); }
};

TEST(FreedrawTool, Strokes) {
  Harness h;
  h.tool.on_activate(h.ctx);
  EXPECT_EQ(h.preview.cursor, varkel_core::preview::CursorStyle::Crosshair);
  EXPECT_TRUE(h.down(0, 0).consumed);
  // A press and release in one place leaves a single point: the event is consumed, but nothing is
  // spawned.
  const ToolResponse click = h.up(0, 0);
  EXPECT_TRUE(click.consumed);
  EXPECT_TRUE(click.spawn_requests.empty());

  h.tool.apply_options(parse(R"({"color":"#0000ff","size":8})"));
  h.down(0, 0);
  // One point has no outline to show; the preview starts with the second.
  EXPECT_EQ(h.shown(), nullptr);
  h.move(1, 0);
  ASSERT_NE(h.shown(), nullptr);
  h.move(20, 5);
  // Copied before the release, because the preview is gone afterwards.
  const FreedrawPreview preview = *h.shown();
  // The preview must equal an outline generated afresh from the captured points, which ties the
  // drawing on screen to what is stored.
  const auto expected = outline::generate_outline(h.tool.points(), h.tool.style());
  EXPECT_EQ(preview.outline.flat(), *expected);
  const ToolResponse up = h.up(20, 5);
  EXPECT_EQ(h.shown(), nullptr);
  ASSERT_EQ(up.spawn_requests.size(), 1u);
  const auto& record = up.spawn_requests[0].components;
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0]["type"], "freedraw.stroke");
  EXPECT_EQ(record[0]["color"], parse(R"({"r":0.0,"g":0.0,"b":1.0,"a":1.0})"));
  // The record names no place in the stack and no position, so the factory's defaults apply.
  EXPECT_FALSE(record[0].contains("zIndex") || record[0].contains("z") || record[0].contains("position"));
  // Reading the record back gives the very outline that was previewed: what is stored is the
  // outline, not the pointer's path.
  EXPECT_EQ(factory::read_geometry(record[0])->points, *expected);
}

TEST(FreedrawTool, CaptureAndInputOutsideAStroke) {
  // These values fit 2 / zoom held between 0.5 and 5: at zoom 10 the quotient 0.2 is raised to
  // 0.5, at zoom 0.1 the 20 is cut to 5.
  EXPECT_FLOAT_EQ(spacing(1), 2);
  EXPECT_FLOAT_EQ(spacing(4), 0.5f);
  EXPECT_FLOAT_EQ(spacing(10), 0.5f);
  EXPECT_FLOAT_EQ(spacing(0.1f), 5);
  EXPECT_FLOAT_EQ(spacing(0.01f), 5);
  Harness h;
  // Button 2 starts no stroke, and Escape without an open stroke is left for others to handle.
  EXPECT_FALSE(h.down(0, 0, 2).consumed);
  tool_input::KeyDown escape;
  escape.key = escape.code = "Escape";
  EXPECT_FALSE(h.at(0, 0, escape).consumed);
  h.down(0, 0);
  // Only 1 from the first point, below the spacing of 2, yet it is kept: the second point is taken
  // regardless.
  h.move(1, 0);
  EXPECT_TRUE(h.move(2.9f, 0).consumed);  // 1.9 from the second point: dropped
  EXPECT_EQ(h.tool.points().size(), 2u);
  tool_input::PointerMove pressed = held(1);
  pressed.pressure = 3;
  // The distance counts from the last kept point (1, 0), not from the dropped one: 2.1 passes. The
  // pressure of 3 is cut to 1.
  h.at(3.1f, 0, pressed);
  ASSERT_EQ(h.tool.points().size(), 3u);
  EXPECT_EQ(h.tool.points()[2].pressure, 1.0f);
  // A position that is not a number adds no point and leaves the stroke open.
  h.move(NAN, 0);
  EXPECT_EQ(h.tool.points().size(), 3u);
  // A second press drops the open stroke; Escape abandons one.
  h.down(50, 50);
  EXPECT_EQ(h.tool.points().size(), 1u);
  h.move(60, 50);
  EXPECT_TRUE(h.at(0, 0, escape).consumed);
  EXPECT_EQ(h.shown(), nullptr);
  EXPECT_FALSE(h.tool.drawing());
  EXPECT_EQ(h.preview.cursor, varkel_core::preview::CursorStyle::Default);
}

TEST(FreedrawTool, Options) {
  // The pointer to member lets one loop check a different style field in each row.
  struct Case {
    const char* options;
    float FreedrawStrokeStyle::*field;
    float value;
  };
  // Size has a floor of 1, thinning is held to 0..1 and a taper is cut at 1, while a value of the
  // wrong type leaves the default of 0.5.
  const Case cases[] = {
      {R"({"size":0.3})", &FreedrawStrokeStyle::size, 1},
      {R"({"thinning":1.5})", &FreedrawStrokeStyle::thinning, 1},
      {R"({"thinning":-2})", &FreedrawStrokeStyle::thinning, 0},
      {R"({"smoothing":0.25})", &FreedrawStrokeStyle::smoothing, 0.25f},
      {R"({"streamline":"x"})", &FreedrawStrokeStyle::streamline, 0.5f},
      {R"({"taperStart":2})", &FreedrawStrokeStyle::taper_start, 1},
      {R"({"taperEnd":0.5})", &FreedrawStrokeStyle::taper_end, 0.5f},
  };
  for (const Case& c : cases) {
    // A new tool for each row, so that no option carries over from the row before.
    FreedrawTool tool;
    tool.apply_options(parse(c.options));
    EXPECT_EQ(tool.style().*c.field, c.value) << c.options;
  }
  // An unreadable colour name gives opaque black here, and channels missing from an object are 0
  // with alpha 1.
  const std::pair<const char*, FreedrawColor> colors[] = {
      {R"({"color":"#00ff00"})", {0, 1, 0, 1}},
      {R"({"color":"##ff8000"})", {1, 128.0f / 255.0f, 0, 1}},
      {R"({"color":"green"})", {0, 0, 0, 1}},
      {R"({"color":{"g":1}})", {0, 1, 0, 1}},
  };
  for (const auto& [options, color] : colors) {
    FreedrawTool tool;
    tool.apply_options(parse(options));
    EXPECT_EQ(tool.style().color, color) << options;
  }
}

// A world with strokes made the way a document makes them, through a written record and the
// factory.
struct StrokeWorld {
  varkel_core::world::VoskWorld world;
  FreedrawPluginDescriptor descriptor;

  EntityId stroke(FreedrawColor color) {
    const EntityId entity = world.spawn_empty();
    FreedrawGeometry geometry{{{0, 0}, {10, 0}, {0, 10}}, color};
    EXPECT_TRUE(factory::FreedrawGeometryFactory{}.add_to_entity(world, entity, factory::write_geometry(geometry)));
    // Spawning marks components as changed; clearing the marks lets a test see only those made by
    // the call it checks.
    world.dirty.clear();
    return entity;
  }
  // The entity must hold a stroke, as the pointer is not checked.
  const FreedrawColor& color(EntityId entity) const { return world.get<FreedrawGeometry>(entity)->color; }
};

TEST(FreedrawDescriptor, OptionsAndToolbarChanges) {
  StrokeWorld w;
  const EntityId orange = w.stroke({1, 0.5f, 0, 0.3f});
  // Green 0.5 * 255 = 127.5 rounds up to 128, hex 80; the alpha of 0.3 does not appear in the
  // text.
  EXPECT_EQ(*w.descriptor.get_options(w.world, orange), parse(R"({"freedraw": {"color": "#FF8000"}})"));
  EXPECT_FALSE(w.descriptor.get_options(w.world, w.world.spawn_empty()));

  // The colour may sit under "freedraw" or at the top level. Three digits are doubled, outer
  // spaces are ignored, and of eight digits the last two are dropped, so the stroke keeps its
  // alpha of 0.3. Five digits leave the colour as it was.
  const std::pair<const char*, FreedrawColor> cases[] = {
      {R"({"freedraw": {"color": "#abc"}})", {0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 0.3f}},
      {R"({"color": "  #FF0000 "})", {1, 0, 0, 0.3f}},
      {R"({"color": "#FF000080"})", {1, 0, 0, 0.3f}},
      {R"({"color": "#12345"})", {1, 0.5f, 0, 0.3f}},
  };
  for (const auto& [data, color] : cases) {
    const EntityId entity = w.stroke({1, 0.5f, 0, 0.3f});
    const EntityId locked = w.stroke({1, 0.5f, 0, 0.3f});
    ASSERT_TRUE(w.world.insert(locked, varkel_core::components::Locked{}));
    // Inserting Locked came after the last clear, so the marks are cleared once more.
    w.world.dirty.clear();
    const EntityId selected[] = {entity, locked};
    w.descriptor.update_selection(w.world, selected, parse(data));
    EXPECT_EQ(w.color(entity), color) << data;
    // Holds for each row, even the one whose colour is unreadable; the bounding box is marked too,
    // though the points have not moved.
    EXPECT_TRUE(w.world.dirty.is_component_changed<FreedrawGeometry>(entity)) << data;
    EXPECT_TRUE(w.world.dirty.is_component_changed<varkel_core::components::BoundingBox>(entity)) << data;
    // A locked entity in the same selection is passed over: neither its colour nor its change mark
    // is touched.
    EXPECT_EQ(w.color(locked), (FreedrawColor{1, 0.5f, 0, 0.3f})) << data;
    EXPECT_FALSE(w.world.dirty.is_component_changed<FreedrawGeometry>(locked)) << data;
  }
}

TEST(FreedrawBundle, TheDescriptorAndTheToolReachTheBoard) {
  varkel_editor::plugin_bundle::PluginBundleRegistry registry;
  bundle::register_into(registry, varkel_editor::plugin_bundle::BundleSet::Manifest);
  ASSERT_NE(registry.registrar.plugins.get("freedraw"), nullptr);
  ASSERT_NE(registry.registrar.components.factory("freedraw.stroke"), nullptr);
  // Must hold before tools[0] is read.
  ASSERT_EQ(registry.tools.size(), 1u);
  EXPECT_EQ(registry.tools[0]->name(), "freedraw");
  EXPECT_EQ(registry.tools[0]->shortcut(), std::nullopt);
}

}  // namespace
}  // namespace varkel_plugin_freedraw::tool
