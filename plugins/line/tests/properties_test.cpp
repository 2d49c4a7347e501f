// The connector's panel: its options read, and changes of style, line type and label applied
// to the selection with one undoable action per changed record.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/properties.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "line_world.hpp"

namespace varkel_plugin_line::properties {
namespace {

using components::LineLabel;
using testing::LineWorld;
using varkel_core::Vec2;
using varkel_core::world_commit::PendingWorldCommit;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_text::components::TextBoxContent;

// A world with shortcuts for the panel's tests: lines are created from records, and options arrive
// as JSON text, as a panel would send them.
struct Panel : LineWorld {
  EntityId straight(Vec2 from, Vec2 to) {
    return line(Json{{"type", "line"}, {"startX", from.x}, {"startY", from.y}, {"endX", to.x}, {"endY", to.y}}.dump());
  }
  void apply(std::vector<EntityId> selection, std::string_view options) {
    apply_line_options(world, selection, testing::json(options));
  }
  // Takes the recorded actions out and leaves the list empty, so each call shows what was recorded
  // since the one before. A world without the resource counts as having recorded nothing.
  std::vector<Json> actions() {
    auto* pending = world.resource_mut<PendingWorldCommit>();
    return pending != nullptr ? std::exchange(pending->actions, {}) : std::vector<Json>{};
  }
  // Creates the text first, because the label component refers to it by its entity bits. Returns
  // the text, not the connector, since tests go on to change it.
  EntityId labelled(EntityId on, bool horizontal) {
    const EntityId text = label_text(on, "label");
    (void)registry.add_component(world, on,
                                 Json{{"type", "line.label"}, {"textEntity", text.to_bits()}, {"horizontal", horizontal}});
    return text;
  }
};

TEST(LineProperties, LineTypesConvertTheGeometry) {
  Panel p;
  const EntityId e = p.straight({0, 0}, {100, 50});
  // The straight line gets handles at the two other corners of its bounding box: the first takes
  // the end's x and the start's y, the second the reverse.
  p.apply({e}, R"({"lineType": "curved"})");
  EXPECT_EQ(p.world.get<LineGeometry>(e)->ctrl1, (Vec2{100, 0}));
  EXPECT_EQ(p.world.get<LineGeometry>(e)->ctrl2, (Vec2{0, 50}));
  EXPECT_TRUE(p.actions().empty()) << "the host records the selected connector's own records";

  const EntityId elbow = p.straight({0, 0}, {100, 50});
  p.apply({elbow}, R"({"lineType": "elbow"})");
  // Turning into an elbow replaces the geometry component instead of adding a second one. Pointers
  // to the old component must not be used after this.
  ASSERT_EQ(p.world.get<LineGeometry>(elbow), nullptr);
  const auto* polyline = p.world.get<PolylineGeometry>(elbow);
  ASSERT_NE(polyline, nullptr);
  EXPECT_EQ(polyline->points, (std::vector<Vec2>{{0, 0}, {100, 0}, {100, 50}}));
  EXPECT_TRUE(polyline->orthogonal);

  // The way back uses the polyline's first and last points and drops the corner (100, 0), so the
  // handles match those of a line curved directly.
  p.apply({elbow}, R"({"lineType": "curved"})");
  const auto* back = p.world.get<LineGeometry>(elbow);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->start, (Vec2{0, 0}));
  EXPECT_EQ(back->end, (Vec2{100, 50}));
  EXPECT_EQ(back->ctrl1, (Vec2{100, 0}));
  EXPECT_EQ(back->ctrl2, (Vec2{0, 50}));
}

TEST(LineProperties, StyleOptions) {
  Panel p;
  const EntityId e = p.line(R"({"type": "line", "pattern": "dashed", "arrow": "end"})");
  p.apply({e}, R"({"thickness": 4})");
  // The dash length follows pattern and thickness: 48 for dashed at thickness 4, and 12 once the
  // pattern turns to dotted, without the options naming a length.
  EXPECT_FLOAT_EQ(p.world.get<LineGeometry>(e)->dash_length, 48);
  p.apply({e}, R"({"pattern": "dotted"})");
  EXPECT_FLOAT_EQ(p.world.get<LineGeometry>(e)->dash_length, 12);
  struct Case {
    const char* options;
    bool changes;
  };
  // The rows run in order on one connector, so the last two changes add up and are checked after
  // the loop. Unknown arrows, colours in the wrong form and thicknesses of zero or less must leave
  // every field as it was.
  for (const auto& [options, changes] : {
           Case{R"({"arrow": "sideways"})", false},
           Case{R"({"color": "#abc"})", false},
           Case{R"({"thickness": 0})", false},
           Case{R"({"thickness": -3})", false},
           Case{R"({"color": "ff0000"})", true},
           Case{R"({"arrow": "none"})", true},
       }) {
    // A copy, because apply changes the component in place and a reference would compare it with
    // itself.
    const LineGeometry was = *p.world.get<LineGeometry>(e);
    p.apply({e}, options);
    EXPECT_EQ(!(*p.world.get<LineGeometry>(e) == was), changes) << options;
  }
  EXPECT_EQ(p.world.get<LineGeometry>(e)->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(p.world.get<LineGeometry>(e)->arrow_mode, varkel_plugin_line_element::components::ArrowMode::None);

  (void)p.actions();
  // From here on the connector is locked: the green must not replace the red, and no action may be
  // recorded for an attempt that changed nothing.
  p.world.put(e, varkel_core::components::Locked{});
  p.apply({e}, R"({"color": "00ff00"})");
  EXPECT_EQ(p.world.get<LineGeometry>(e)->color, (Color{1, 0, 0, 1}));
  EXPECT_TRUE(p.actions().empty());
}

TEST(LineProperties, LabelOptions) {
  Panel p;
  const EntityId e = p.straight({0, 0}, {100, 0});
  const EntityId text = p.labelled(e, true);
  (void)p.actions();
  p.apply({e}, R"({"labelHorizontal": false})");
  EXPECT_FALSE(p.world.get<LineLabel>(e)->horizontal);
  EXPECT_TRUE(p.actions().empty()) << "the label's record is the selected connector's";

  struct Case {
    float width;
    double size;
    float expected_width, expected_size;
  };
  // Changing the font size also limits the width: 400 comes down to 250, while 250.3 is near
  // enough to stay. Sizes outside the range are clamped to 8 or 500, not refused.
  for (const auto& [width, size, expected_width, expected_size] : {
           Case{400, 20, 250, 20},
           Case{250.3f, 20, 250.3f, 20},
           Case{250, 1e9, 250, 500},  // the text record's own range
           Case{250, -4, 250, 8},
       }) {
    // Set directly on the component, past the panel, so that each row starts from its own width.
    p.world.get_mut<TextBoxContent>(text)->width = width;
    p.apply({e}, Json{{"labelFontSize", size}}.dump());
    EXPECT_FLOAT_EQ(p.world.get<TextBoxContent>(text)->width, expected_width);
    EXPECT_FLOAT_EQ(p.world.get<TextBoxContent>(text)->fontSize, expected_size);
  }
  // The label's text is not selected: its change is recorded here, once.
  const auto actions = p.actions();
  // back() on an empty list is undefined, so the test has to stop here if nothing was recorded.
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.back()["forward"][0]["entity"], text.to_bits());
  EXPECT_EQ(actions.back()["forward"][0]["component"]["type"], "text.content");
}

TEST(LineProperties, OptionsOfAConnector) {
  Panel p;
  // The record names no line type; its control points are what make it read as curved below.
  const EntityId e = p.line(R"({"type": "line", "ctrl1X": 30, "ctrl1Y": 40, "ctrl2X": 60, "ctrl2Y": 0})");
  const EntityId text = p.labelled(e, true);
  auto options = line_options(p.world, e);
  ASSERT_TRUE(options);
  // The text options are left out while the label is not being edited.
  EXPECT_FALSE(options->contains("text"));
  EXPECT_EQ((*options)["line"]["lineType"], "curved");
  EXPECT_EQ((*options)["line"]["joint"], "sharp");
  EXPECT_EQ((*options)["line"]["labelHorizontal"], true);

  // A label along a line heading at 120° reads upright: −60°.
  const EntityId steep = p.straight({0, 0}, {-50, 50 * std::sqrt(3.0f)});
  const EntityId turned = p.labelled(steep, false);
  // Editing is what brings the text part into the options, and the rotation is reported there.
  p.world.get_mut<TextBoxContent>(turned)->isEditing = true;
  options = line_options(p.world, steep);
  ASSERT_TRUE(options && options->contains("text"));
  // The direction (−50, 86.6) is at 120°, which would put the text upside down. Half a turn less
  // gives −60°, or −π/3; the tolerance covers float rounding.
  EXPECT_NEAR((*options)["text"]["rotation"].get<double>(), -std::numbers::pi / 3, 1e-4);
  EXPECT_EQ((*options)["text"]["textEntityId"], turned.to_bits());
  (void)text;
}

}  // namespace
}  // namespace varkel_plugin_line::properties
