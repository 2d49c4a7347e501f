// The "line" record: both shapes read with their defaults and lenient points, refused colours
// that leave the entity alone, the written form, and the factory's answers to spawns, pastes
// and snapshots.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_line/factory.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

#include "line_world.hpp"

namespace varkel_plugin_line::factory {
namespace {

using testing::json;
using testing::LineWorld;
using varkel_core::Vec2;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::SerializeTransform;
using varkel_core::components::ZIndex;
using varkel_plugin_line_element::components::ArrowMode;
using varkel_plugin_line_element::components::LineElementPattern;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_line_element::components::VertexHandles;
using Points = std::vector<Vec2>;

// The record names none of polyline, style or points, so it is read as a straight LineGeometry and
// no PolylineGeometry is added; an entity carries one shape or the other. Each field left out
// takes the default checked here.
TEST(LineRecord, StraightShapeDefaultsAndControls) {
  LineWorld w;
  const auto plain = w.line(R"({"type": "line"})");
  const auto* line = w.world.get<LineGeometry>(plain);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->start, (Vec2{0, 0}));
  EXPECT_EQ(line->end, (Vec2{100, 0}));
  EXPECT_FALSE(line->ctrl1 || line->ctrl2);
  EXPECT_EQ(line->color, (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_EQ(line->thickness, 2.0f);
  EXPECT_EQ(line->pattern, LineElementPattern::Solid);
  EXPECT_EQ(line->arrow_mode, ArrowMode::None);
  EXPECT_EQ(w.world.get<PolylineGeometry>(plain), nullptr);
  EXPECT_NE(w.world.get<ElementMarker>(plain), nullptr);
  EXPECT_NE(w.world.get<SerializeTransform>(plain), nullptr);
  EXPECT_EQ(w.world.get<EntityType>(plain)->kind, "line");

  // One coordinate is enough to make a control point. The missing ctrl1Y is filled from startY,
  // which gives (40, 7); ctrl2 has neither coordinate, so it stays empty rather than falling back
  // to a point.
  const auto one_control = w.line(R"({"type": "line", "startX": 5, "startY": 7, "ctrl1X": 40})");
  EXPECT_EQ(w.world.get<LineGeometry>(one_control)->ctrl1, (Vec2{40, 7}));
  EXPECT_FALSE(w.world.get<LineGeometry>(one_control)->ctrl2);

  // 1e12 does not fit a 32-bit integer, whose largest value is 2147483647, so the value is clamped
  // to that limit instead of wrapping.
  const auto far = w.line(R"({"type": "line", "zIndex": 1e12})");
  EXPECT_EQ(w.world.get<ZIndex>(far)->value, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(w.world.get<ZIndex>(far)->layer, varkel_core::components::z_index::kNormalLayer);
}

// The mere presence of polyline, style or points selects the polyline shape, so even "polyline":
// false does. The default end then is (100, 100), not the (100, 0) of the straight shape.
TEST(LineRecord, PolylineShapes) {
  struct Case {
    const char* record;
    Points points;
    bool orthogonal;
  };
  // With elbowV the first leg is vertical, so (0, 0) to (100, 50) turns at (0, 50); elbow turns at
  // (100, 0). A known elbow style forces orthogonal to true even against an explicit false, while
  // the unknown zigzag leaves both the points and the flag to the record. In the list of mixed
  // entries only pairs that start with two numbers survive, and a third number is ignored, so [10,
  // 10, 7] becomes (10, 10). An empty list stays empty and gets no default points.
  const Case cases[] = {
      {R"({"type": "line", "polyline": true})", {{0, 0}, {100, 100}}, false},
      {R"({"type": "line", "polyline": false, "endY": 40})", {{0, 0}, {100, 40}}, false},
      {R"({"type": "line", "style": "elbowV", "endX": 100, "endY": 50, "orthogonal": false})",
       {{0, 0}, {0, 50}, {100, 50}}, true},
      {R"({"type": "line", "style": "elbow", "endX": 100, "endY": 50})", {{0, 0}, {100, 0}, {100, 50}}, true},
      {R"({"type": "line", "style": "zigzag", "points": [[1, 2], [3, 4]], "orthogonal": true})",
       {{1, 2}, {3, 4}}, true},
      {R"({"type": "line", "points": [[0, 0], "x", [5], {"x": 3, "y": 3}, ["a", 1], [10, 10, 7]]})",
       {{0, 0}, {10, 10}}, false},
      {R"({"type": "line", "points": []})", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    LineWorld w;
    const auto entity = w.line(c.record);
    const auto* polyline = w.world.get<PolylineGeometry>(entity);
    ASSERT_NE(polyline, nullptr);
    EXPECT_EQ(polyline->points, c.points);
    EXPECT_EQ(polyline->orthogonal, c.orthogonal);
    EXPECT_EQ(w.world.get<LineGeometry>(entity), nullptr);
  }
}

// Handles belong to points by index, so the list is brought to the length of the points: cut when
// longer, filled with empty entries when shorter.
TEST(LineRecord, HandlesAreCutOrPaddedToThePoints) {
  LineWorld w;
  const auto longer = w.line(
      R"({"type": "line", "points": [[0, 0], [10, 0]], "handles": [{"out": [1, 2]}, {"in": [3, "y"]}, {"in": [5, 6]}]})");
  const auto& cut = *w.world.get<PolylineGeometry>(longer)->handles;
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0], (VertexHandles{std::nullopt, Vec2{1, 2}}));
  // The second entry has "y" where a number belongs. It becomes an empty handle but is not
  // dropped, since dropping it would move later handles to the wrong points: here (5, 6) would
  // slide onto the second one.
  EXPECT_EQ(cut[1], VertexHandles{});
  const auto shorter = w.line(R"({"type": "line", "points": [[0, 0], [10, 0], [20, 0]], "handles": [{"out": [1, 2]}]})");
  EXPECT_EQ(w.world.get<PolylineGeometry>(shorter)->handles->size(), 3u);
}

// A null fill reads as no fill and is no error, whereas a text that is no colour refuses the whole
// record. The last two hex digits are the alpha: 80 is 128, so 128 / 255.
TEST(LineRecord, FillAndColourErrorsRefuseBeforeAnythingIsWritten) {
  LineWorld w;
  const auto none = w.line(R"({"type": "line", "polyline": true, "fill": null})");
  EXPECT_FALSE(w.world.get<PolylineGeometry>(none)->fill);
  const auto filled = w.line(R"({"type": "line", "polyline": true, "fill": "#FF000080"})");
  EXPECT_EQ(*w.world.get<PolylineGeometry>(filled)->fill, (std::array<float, 4>{1, 0, 0, 128.0f / 255.0f}));

  const struct {
    const char* record;
    const char* message;
  } refused[] = {
      {R"({"type": "line", "polyline": true, "fill": "nope"})", "Invalid hex color length: nope (expected RRGGBB or RRGGBBAA)"},
      {R"({"type": "line", "color": "#12345"})", "Invalid hex color length: #12345 (expected RRGGBB or RRGGBBAA)"},
      {R"({"type": "line", "points": [[0, 0], [1, 1]], "color": "#GGGGGG"})", "Invalid hex color: #GGGGGG"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.record);
    // An entity that is no connector yet keeps what it had.
    const auto entity = w.world.spawn_empty();
    // The geometry is inserted directly, without the marker and kind that the factory adds. If
    // either is there after the refusal, the factory wrote something before it had checked the
    // colours.
    ASSERT_TRUE(w.world.insert(entity, LineGeometry{}));
    const auto read = LineFactory{}.add_to_entity(w.world, entity, json(c.record));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), ComponentError::parse_error(c.message)) << to_string(read.error());
    EXPECT_NE(w.world.get<LineGeometry>(entity), nullptr);
    EXPECT_EQ(w.world.get<ElementMarker>(entity), nullptr);
    EXPECT_EQ(w.world.get<EntityType>(entity), nullptr);
  }
}

// The written record always uses the long form: an elbow comes out as its corner points and the
// orthogonal flag, not as a style. Pattern and arrow are left out while they hold their defaults,
// but colour, thickness and zIndex are written even then.
TEST(LineRecord, WrittenForm) {
  LineWorld w;
  const auto elbow = w.line(R"({"type": "line", "style": "elbowV", "endX": 100, "endY": 50, "zIndex": 4})");
  EXPECT_EQ(*LineFactory{}.to_value(w.world, elbow),
            json(R"({"type": "line", "points": [[0.0, 0.0], [0.0, 50.0], [100.0, 50.0]], "orthogonal": true,
                     "color": "#000000", "thickness": 2.0, "zIndex": 4})"));
  // No zIndex is given here and 2 is written, so 2 is the default. The colour keeps eight digits
  // because its alpha is not full; the opaque black above needs only six.
  const auto curve = w.line(R"({"type": "line", "startX": 1, "endX": 9, "ctrl1X": 2, "ctrl1Y": 3, "ctrl2X": 4,
                                "ctrl2Y": 5, "color": "#FF000080", "pattern": "dotted", "arrow": "both",
                                "arrowStyle": "circle", "thickness": 3})");
  EXPECT_EQ(*LineFactory{}.to_value(w.world, curve),
            json(R"({"type": "line", "startX": 1.0, "startY": 0.0, "endX": 9.0, "endY": 0.0, "ctrl1X": 2.0,
                     "ctrl1Y": 3.0, "ctrl2X": 4.0, "ctrl2Y": 5.0, "color": "#FF000080", "thickness": 3.0,
                     "pattern": "dotted", "arrow": "both", "arrowStyle": "circle", "zIndex": 2})"));
  // The empty second handle is written as {} to keep its place beside the second point. The fill
  // may be given by name, and it comes back as hex.
  const auto rich = w.line(R"({"type": "line", "points": [[0, 0], [10, 0]], "handles": [{"out": [1, 2]}, {}],
                               "autoSmooth": true, "closed": true, "roundCaps": true, "userRouted": true,
                               "joint": "rounded", "fill": "white"})");
  const auto written = *LineFactory{}.to_value(w.world, rich);
  EXPECT_EQ(written.at("handles"), json(R"([{"out": [1.0, 2.0]}, {}])"));
  for (const char* flag : {"autoSmooth", "closed", "roundCaps", "userRouted"}) EXPECT_EQ(written.at(flag), true) << flag;
  EXPECT_EQ(written.at("joint"), "rounded");
  EXPECT_EQ(written.at("fill"), "#FFFFFF");
  // Read back, the written record gives the same connector.
  LineWorld again;
  const auto copy = again.spawn({written});
  EXPECT_EQ(*again.world.get<PolylineGeometry>(copy), *w.world.get<PolylineGeometry>(rich));
  // An entity with neither geometry gives no value at all, not an empty record.
  EXPECT_EQ(LineFactory{}.to_value(w.world, w.world.spawn_empty()), std::nullopt);
}

// Adding to an entity that is already a connector succeeds but changes nothing, so the end stays
// at (50, 0). Setting swaps the shape: the straight geometry goes, and the polyline ends at (80,
// 100) because endY takes the polyline default.
TEST(LineRecord, AddKeepsAnExistingConnectorAndSetReplacesIt) {
  LineWorld w;
  const auto entity = w.line(R"({"type": "line", "endX": 50})");
  const auto moved = json(R"({"type": "line", "endX": 80, "polyline": true})");
  ASSERT_TRUE(LineFactory{}.add_to_entity(w.world, entity, moved));
  EXPECT_EQ(w.world.get<LineGeometry>(entity)->end, (Vec2{50, 0}));
  ASSERT_TRUE(LineFactory{}.set_on_entity(w.world, entity, moved));
  EXPECT_EQ(w.world.get<LineGeometry>(entity), nullptr);
  EXPECT_EQ(w.world.get<PolylineGeometry>(entity)->points, (Points{{0, 0}, {80, 100}}));
}

TEST(LineRecord, RemoveNeverFailsAndKeepsTheKind) {
  LineWorld w;
  const auto entity = w.line(R"({"type": "line"})");
  // Spawning has already marked components as changed. Clearing the marks first makes sure that
  // the SerializeTransform change seen below comes from the removal.
  w.world.dirty.clear();
  ASSERT_TRUE(LineFactory{}.remove_from_entity(w.world, entity));
  EXPECT_EQ(w.world.get<LineGeometry>(entity), nullptr);
  EXPECT_EQ(w.world.get<ElementMarker>(entity), nullptr);
  EXPECT_EQ(w.world.get<SerializeTransform>(entity), nullptr);
  EXPECT_TRUE(w.world.dirty.is_component_changed<SerializeTransform>(entity));
  EXPECT_EQ(w.world.get<EntityType>(entity)->kind, "line");
  // Removing twice, or from an entity that never was a connector, is a success with nothing to do.
  EXPECT_TRUE(LineFactory{}.remove_from_entity(w.world, entity));
  EXPECT_TRUE(LineFactory{}.remove_from_entity(w.world, w.world.spawn_empty()));
}

// Covers how the factory stands in for the line-element kinds when entities are spawned,
// snapshotted and copied.
TEST(LineRecord, SpawnsPastesAndSnapshots) {
  LineWorld w;
  // The connector's record wins over its line-element records in one spawn.
  const auto entity = w.spawn({json(R"({"type": "line.element.polyline", "points": [[0, 0], [5, 5], [9, 9]]})"),
                               json(R"({"type": "line", "endX": 30})")});
  EXPECT_EQ(w.world.get<PolylineGeometry>(entity), nullptr);
  EXPECT_EQ(w.world.get<LineGeometry>(entity)->end, (Vec2{30, 0}));

  const LineFactory factory;
  // Both line-element shapes are stored in snapshots under "line", since that record can describe
  // either. A label is a record of its own and keeps its name.
  EXPECT_EQ(factory.canonical_snapshot_component("line.element.polyline"), "line");
  EXPECT_EQ(factory.canonical_snapshot_component("line.element.geometry"), "line");
  EXPECT_EQ(factory.canonical_snapshot_component("line.label"), "line.label");
  EXPECT_EQ(*factory.extractable_components(),
            (std::vector<std::string_view>{"line", "transform", "line.binding", "line.label"}));
  EXPECT_EQ(w.registry.factory_for_entity(w.world, entity), w.registry.factory("line"));
  EXPECT_TRUE(factory.clipboard_dependents(w.world, entity).empty());
  const auto text = w.label_text(entity);
  // The label's text is a separate entity, so a copy of the connector has to bring it along. The
  // list of dependents is empty until the label exists and then holds just that text.
  ASSERT_TRUE(w.registry.add_component(w.world, entity,
                                       varkel_base::json::Json{{"type", "line.label"}, {"textEntity", text.to_bits()}}));
  EXPECT_EQ(factory.clipboard_dependents(w.world, entity), std::vector{text});
}

}  // namespace
}  // namespace varkel_plugin_line::factory
