// The "line.label" record and the placement of a label along straight, curved and polyline
// connectors: reading, writing, pasting, removing and despawning with the connector.
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/label_factory.hpp>
#include <varkel_plugin_line/label_utils.hpp>
#include <varkel_plugin_line_element/components.hpp>

#include "line_world.hpp"

namespace varkel_plugin_line::label_utils {
namespace {

using components::LineLabel;
using label_factory::LineLabelFactory;
using testing::json;
using testing::LineWorld;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::PreviewParentOnly;
using varkel_core::components::Transform;
using varkel_plugin_line_element::components::HandleList;
using varkel_plugin_line_element::components::LineGap;
using varkel_plugin_line_element::components::VertexHandles;

constexpr float kPi = std::numbers::pi_v<float>;

// Leaves both control points unset, so the result is measured along its chord.
LineGeometry straight(Vec2 start, Vec2 end) {
  LineGeometry line;
  line.start = start;
  line.end = end;
  return line;
}

PolylineGeometry polyline(std::vector<Vec2> points, std::optional<HandleList> handles = std::nullopt) {
  PolylineGeometry p;
  p.points = std::move(points);
  p.handles = std::move(handles);
  return p;
}

// Curve points and unit tangents go through several float operations, so they are compared with a
// tolerance; results that are exact in float use EXPECT_EQ instead.
void expect_near(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
}

// 4294967297 is 2^32 + 1, a one in each half of the 64-bit id, and reads back as the entity {1,
// 1}. No such text has to exist in the world for the record to be read. A record with nothing but
// the id gets the middle of the line, no offset and horizontal text.
TEST(LineLabelRecord, ReadsTheIdAndClampsThePosition) {
  LineWorld w;
  const auto line = w.line(R"({"type": "line"})");
  ASSERT_TRUE(w.registry.add_component(w.world, line, json(R"({"type": "line.label", "textEntity": 4294967297})")));
  EXPECT_EQ(*w.world.get<LineLabel>(line), (LineLabel{{1, 1}, 0.5f, 0.0f, true}));
  const struct {
    const char* record;
    float position;
    bool horizontal;
  } cases[] = {
      {R"({"type": "line.label", "textEntity": 4294967297, "positionT": 1.7})", 1.0f, true},
      {R"({"type": "line.label", "textEntity": 4294967297, "positionT": -2, "horizontal": false})", 0.0f, false},
      {R"({"type": "line.label", "textEntity": 4294967297, "positionT": 0.25, "horizontal": "no"})", 0.25f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    // Each record replaces the label left by the previous one on the same line. Positions outside
    // 0 to 1 are clamped (1.7 to 1, -2 to 0), a horizontal that is not a boolean falls back to
    // true, and the gap's parameter has to follow the clamped position, not the raw one.
    ASSERT_TRUE(LineLabelFactory{}.set_on_entity(w.world, line, json(c.record)));
    EXPECT_EQ(w.world.get<LineLabel>(line)->position, c.position);
    EXPECT_EQ(w.world.get<LineLabel>(line)->horizontal, c.horizontal);
    EXPECT_EQ(w.world.get<LineGap>(line)->t, c.position);
  }
  // Writes back what the last case left behind. The offset and horizontal appear with their values
  // although the record gave no usable ones, and 0.25 survives the way through float exactly.
  EXPECT_EQ(*LineLabelFactory{}.to_value(w.world, line),
            json(R"({"type": "line.label", "textEntity": 4294967297, "positionT": 0.25, "offset": 0.0,
                     "horizontal": true})"));
}

TEST(LineLabelRecord, RefusedIdsWriteNothing) {
  LineWorld w;
  const auto line = w.line(R"({"type": "line"})");
  const struct {
    const char* record;
    const char* message;
  } cases[] = {
      {R"({"type": "line.label", "textEntity": 5})", "Invalid textEntity"},
      {R"({"type": "line.label", "textEntity": "5"})", "Missing textEntity"},
      {R"({"type": "line.label", "textEntity": -4294967297})", "Missing textEntity"},
      {R"({"type": "line.label"})", "Missing textEntity"},
  };
  // Two kinds of refusal are told apart: a non-negative integer that is not a valid entity id,
  // such as 5 with its upper 32 bits all zero, is invalid, while a string, a negative number or an
  // absent field is treated as missing. Neither may leave half a label behind, so both the label
  // and the gap are checked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const auto read = LineLabelFactory{}.add_to_entity(w.world, line, json(c.record));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), ComponentError::parse_error(c.message));
    EXPECT_EQ(w.world.get<LineLabel>(line), nullptr);
    EXPECT_EQ(w.world.get<LineGap>(line), nullptr);
  }
  // Here the record is sound, since it names the living line; the failure comes from inserting
  // into an entity that is already despawned. Only the start of the message is compared, because
  // the rest comes from the world.
  const auto gone = w.world.spawn_empty();
  ASSERT_TRUE(w.world.despawn(gone));
  const auto read = LineLabelFactory{}.add_to_entity(
      w.world, gone, varkel_base::json::Json{{"type", "line.label"}, {"textEntity", line.to_bits()}});
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().text.starts_with("Failed to insert line label: ")) << read.error().text;
}

// The text takes the line's direction, turned by half a turn where it would stand upside down. A
// line pointing left has direction pi and gives 0; one towards (-10, 10) has 3pi/4 and gives
// -pi/4. Directions of exactly pi/2 and -pi/2 both stay as they are. A horizontal label ignores
// the direction. No position is given, so the text lands on the midpoint.
TEST(LineLabelRecord, PlacesTheTextUprightOnTheLine) {
  const struct {
    const char* line;
    bool horizontal;
    Vec2 point;
    float rotation;
  } cases[] = {
      {R"({"type": "line", "endX": -10})", false, {-5, 0}, 0.0f},
      {R"({"type": "line", "endX": 0, "endY": -10})", false, {0, -5}, -kPi / 2.0f},
      {R"({"type": "line", "endX": 10, "endY": 10})", false, {5, 5}, kPi / 4.0f},
      {R"({"type": "line", "endX": -10, "endY": 10})", false, {-5, 5}, -kPi / 4.0f},
      {R"({"type": "line", "endX": -10, "endY": 10})", true, {-5, 5}, 0.0f},
      {R"({"type": "line", "points": [[0, 0], [0, 10]]})", false, {0, 5}, kPi / 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    LineWorld w;
    const auto line = w.line(c.line);
    const auto text = w.label_text(line);
    ASSERT_TRUE(w.registry.add_component(w.world, line,
                                         varkel_base::json::Json{{"type", "line.label"},
                                                                 {"textEntity", text.to_bits()},
                                                                 {"horizontal", c.horizontal}}));
    expect_near(w.world.get<Transform>(text)->position, c.point);
    EXPECT_NEAR(w.world.get<Transform>(text)->rotation, c.rotation, 1e-6f);
    EXPECT_NEAR(w.world.get<LineGap>(line)->rotation, c.rotation, 1e-6f);
    // The rotation is copied from the gap under test, because the line above has already checked
    // it with a tolerance; this leaves the other fields to be compared exactly.
    EXPECT_EQ(*w.world.get<LineGap>(line), (LineGap{10, 10, text, 0.5f, w.world.get<LineGap>(line)->rotation}));
    EXPECT_NE(w.world.get<PreviewParentOnly>(text), nullptr);
  }
}

// The label and its gap are still inserted when there is no geometry to place them on; just the
// placement is skipped, so the text's transform must be unchanged.
TEST(LineLabelRecord, AConnectorWithoutGeometryLeavesTheTextWhereItIs) {
  LineWorld w;
  const auto line = w.world.spawn_empty();
  const auto text = w.label_text(line);
  const Transform before = *w.world.get<Transform>(text);
  ASSERT_TRUE(LineLabelFactory{}.add_to_entity(
      w.world, line, varkel_base::json::Json{{"type", "line.label"}, {"textEntity", text.to_bits()}}));
  EXPECT_NE(w.world.get<LineLabel>(line), nullptr);
  EXPECT_NE(w.world.get<LineGap>(line), nullptr);
  EXPECT_EQ(*w.world.get<Transform>(text), before);
}

TEST(LineLabelRecord, RemovingLeavesTheTextAndRedrawsTheLine) {
  LineWorld w;
  const auto line = w.line(R"({"type": "line"})");
  const auto text = w.label_text(line);
  ASSERT_TRUE(w.registry.add_component(w.world, line,
                                       varkel_base::json::Json{{"type", "line.label"}, {"textEntity", text.to_bits()}}));
  // Adding the label may have marked the line already. Clearing the marks ensures that the one
  // checked below comes from the removal.
  w.world.dirty.clear();
  ASSERT_TRUE(LineLabelFactory{}.remove_from_entity(w.world, line));
  EXPECT_EQ(w.world.get<LineLabel>(line), nullptr);
  EXPECT_EQ(w.world.get<LineGap>(line), nullptr);
  EXPECT_TRUE(w.world.contains(text));
  EXPECT_TRUE(w.world.dirty.is_component_changed<LineGeometry>(line));
  // Removing a label that is no longer there succeeds as well, so callers need not check first.
  EXPECT_TRUE(LineLabelFactory{}.remove_from_entity(w.world, line));
}

TEST(LineLabelRecord, PastedLabelsFollowTheirTextOrAreDropped) {
  const LineLabelFactory factory;
  // Maps the id in the copied record to the entity the paste created for it. A false result from
  // the remapping means that the label should be dropped: id 4294967298 has no entry, so its text
  // was not pasted along. A record without an id has nothing to remap and is kept here, though
  // reading it would be refused.
  const varkel_core::component_registry::PasteIdMap pasted{{4294967297u, {7, 2}}};
  auto kept = json(R"({"type": "line.label", "textEntity": 4294967297})");
  EXPECT_TRUE(factory.remap_pasted_refs(kept, pasted));
  EXPECT_EQ(kept.at("textEntity"), (EntityId{7, 2}.to_bits()));
  auto orphan = json(R"({"type": "line.label", "textEntity": 4294967298})");
  EXPECT_FALSE(factory.remap_pasted_refs(orphan, pasted));
  auto without = json(R"({"type": "line.label"})");
  EXPECT_TRUE(factory.remap_pasted_refs(without, pasted));
}

// A record names the label's text by id only: one naming another element (a damaged or hostile
// record) must not make deleting the connector delete that element.
TEST(LineLabelRecord, DespawningTheConnectorTakesOnlyItsOwnLabelText) {
  LineWorld w;
  const auto line = w.line(R"({"type": "line"})");
  const auto text = w.label_text(line);
  ASSERT_TRUE(w.registry.add_component(w.world, line,
                                       varkel_base::json::Json{{"type", "line.label"}, {"textEntity", text.to_bits()}}));
  varkel_core::entity_utils::despawn_with_registry(w.world, w.registry, line);
  EXPECT_FALSE(w.world.contains(text));

  const auto other = w.line(R"({"type": "line"})");
  const auto sticker = w.spawn({json(R"({"type": "transform"})")});
  // This one is a label's text too, but made for a different line. Being a label text is not
  // enough to be taken along; it has to belong to the connector that is deleted.
  const auto stranger_text = w.label_text(w.line(R"({"type": "line"})"));
  for (const EntityId named : {sticker, stranger_text}) {
    ASSERT_TRUE(w.registry.add_component(w.world, other,
                                         varkel_base::json::Json{{"type", "line.label"}, {"textEntity", named.to_bits()}}));
    // Asks for the linked entities before anything is despawned, so each named entity is tested by
    // itself; the despawn below then runs with the label still naming the last one.
    EXPECT_TRUE(w.registry.linked_entities_on_despawn(w.world, other).empty());
  }
  varkel_core::entity_utils::despawn_with_registry(w.world, w.registry, other);
  EXPECT_TRUE(w.world.contains(sticker));
  EXPECT_TRUE(w.world.contains(stranger_text));
}

TEST(LabelPlacement, StraightAndCurvedLines) {
  const LineGeometry line = straight({0, 0}, {10, 0});
  // A straight line is not clamped: t = 1.5 gives 15 on a line of length 10. Its tangent is a unit
  // vector that does not depend on t, and zero when both ends coincide.
  EXPECT_EQ(evaluate_line_at_t(line, 1.5f), (Vec2{15, 0}));
  EXPECT_EQ(tangent_line_at_t(line, 7.0f), (Vec2{1, 0}));
  EXPECT_EQ(tangent_line_at_t(straight({3, 3}, {3, 3}), 0.5f), (Vec2{0, 0}));

  LineGeometry curve = line;
  curve.ctrl1 = Vec2{0, 10};
  curve.ctrl2 = Vec2{10, 10};
  // A curve, unlike a straight line, clamps t, so 1.5 gives its end. At 0.5 the height is 3/4 of
  // 10 = 7.5, and at 0 the tangent points at the first control point.
  EXPECT_EQ(evaluate_line_at_t(curve, 1.5f), (Vec2{10, 0}));
  expect_near(evaluate_line_at_t(curve, 0.5f), {5, 7.5f});
  expect_near(tangent_line_at_t(curve, 0.5f), {1, 0});
  expect_near(tangent_line_at_t(curve, 0.0f), {0, 1});
  // A curve without length points from its start to its end, as a straight line would.
  LineGeometry dot = straight({1, 1}, {1, 1});
  dot.ctrl1 = dot.ctrl2 = Vec2{1, 1};
  EXPECT_EQ(evaluate_line_at_t(dot, 0.7f), (Vec2{1, 1}));
  EXPECT_EQ(tangent_line_at_t(dot, 0.7f), (Vec2{0, 0}));

  // The derivative is not normalised. At 0 it is 3 * (p1 - p0) = (3, 6), at 1 it is 3 * (p3 - p2)
  // = (12, 12).
  EXPECT_EQ(evaluate_bezier_derivative(0.0f, {0, 0}, {1, 2}, {5, 5}, {9, 9}), (Vec2{3, 6}));
  EXPECT_EQ(evaluate_bezier_derivative(1.0f, {0, 0}, {1, 2}, {5, 5}, {9, 9}), (Vec2{12, 12}));
  // The result is a fraction of the segment: 4 of 10 gives 0.4, a point before the start is
  // clamped to 0, and a segment without length answers 0.5 instead of dividing by zero.
  EXPECT_EQ(project_segment({0, 0}, {10, 0}, {4, 3}), 0.4f);
  EXPECT_EQ(project_segment({0, 0}, {10, 0}, {-4, 3}), 0.0f);
  EXPECT_EQ(project_segment({1, 1}, {1, 1}, {4, 3}), 0.5f);
}

TEST(LabelPlacement, Polylines) {
  const PolylineGeometry bend = polyline({{0, 0}, {10, 0}, {10, 30}});
  // Position goes by length: half of 10 + 30 is 20, which is 10 into the second segment.
  EXPECT_EQ(evaluate_polyline_at_t(bend, 0.5f), (Vec2{10, 10}));
  // The tangent counts segments, not lengths: 0.4 is on the first of two segments.
  EXPECT_EQ(tangent_polyline_at_t(bend, 0.4f), (Vec2{1, 0}));
  // 0.6 * 2 segments = 1.2 falls on the second one. At 1.0 the product is 2, past the last index,
  // so it has to be held to the last segment.
  EXPECT_EQ(tangent_polyline_at_t(bend, 0.6f), (Vec2{0, 1}));
  EXPECT_EQ(tangent_polyline_at_t(bend, 1.0f), (Vec2{0, 1}));
  EXPECT_EQ(project_point_to_polyline(bend, {10, 10}), 0.5f);

  // With a total length of zero there is nothing to divide by, so projection answers 0.5. Too few
  // points are answered too: none gives the origin, one gives that point. Its tangent is the x
  // axis, whereas coinciding points give a zero tangent.
  const PolylineGeometry same = polyline({{2, 2}, {2, 2}, {2, 2}});
  EXPECT_EQ(evaluate_polyline_at_t(same, 0.3f), (Vec2{2, 2}));
  EXPECT_EQ(project_point_to_polyline(same, {5, 5}), 0.5f);
  EXPECT_EQ(tangent_polyline_at_t(same, 0.3f), (Vec2{0, 0}));
  EXPECT_EQ(evaluate_polyline_at_t(polyline({}), 0.3f), (Vec2{0, 0}));
  EXPECT_EQ(evaluate_polyline_at_t(polyline({{4, 4}}), 0.3f), (Vec2{4, 4}));
  EXPECT_EQ(tangent_polyline_at_t(polyline({{4, 4}}), 0.3f), (Vec2{1, 0}));
  EXPECT_EQ(project_point_to_polyline(polyline({{4, 4}}), {0, 0}), 0.5f);
}

TEST(LabelPlacement, CurvedPolylineSegments) {
  // A curved first segment (out of vertex 0, into vertex 1) and a straight second one.
  const PolylineGeometry curved =
      polyline({{0, 0}, {10, 0}, {20, 0}}, HandleList{{std::nullopt, Vec2{0, 10}}, {Vec2{0, 10}, std::nullopt}, {}});
  // The tangent gives each segment an equal share of t, so 0 is the start of the curve and 0.25 *
  // 2 = 0.5 is its top, where it runs level.
  expect_near(tangent_polyline_at_t(curved, 0.0f), {0, 1});
  expect_near(tangent_polyline_at_t(curved, 0.25f), {1, 0});
  // Projection measures the curve by its chord: its top is a quarter of the way.
  EXPECT_EQ(project_point_to_polyline(curved, {5, 7.5f}), 0.25f);
  // Both chords are 10 long, so x = 15 is 15 of 20.
  EXPECT_EQ(project_point_to_polyline(curved, {15, 1}), 0.75f);
  // Evaluation measures it by its length: the curve is longer than its chord.
  const Vec2 middle = evaluate_polyline_at_t(curved, 0.5f);
  // The curve is 20 long over its chord of 10, and with the straight segment the whole is 30. Half
  // of that, 15, is still on the curve; measured by chords the point would be the vertex (10, 0).
  EXPECT_LT(middle.x, 10.0f);
  EXPECT_GT(middle.y, 0.0f);
}

}  // namespace
}  // namespace varkel_plugin_line::label_utils
