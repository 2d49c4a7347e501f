// The connector geometry helpers: the set-component action, a label kept at its point when the
// line under it changes, and point lists sampled, mapped and measured.
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/world_commit.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/geometry_helpers.hpp>

#include "line_world.hpp"

namespace varkel_plugin_line::geometry_helpers {
namespace {

using testing::json;
using testing::LineWorld;
using varkel_core::world_commit::PendingWorldCommit;
using varkel_plugin_line_element::components::LineGap;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::VertexHandles;
using Points = std::vector<Vec2>;

// Exercises the geometry helpers one by one: the first two tests work on a LineWorld, the last on
// plain point lists. Changes to a record are read back from the PendingWorldCommit resource, and
// label changes from the line's LineLabel and LineGap, which have to agree on the same parameter.
// The point lists need no world, so their results are compared directly, exactly where the
// arithmetic allows it and within a tolerance after a rotation.
TEST(GeometryHelpers, SetComponentActionOnlyForAChange) {
  LineWorld w;
  // This entity is not spawned in the world; the action is built from the id and the two records
  // alone.
  const EntityId entity{3, 2};
  const Json a = json(R"({"type": "line", "endX": 1})"), b = json(R"({"type": "line", "endX": 1.0})");
  push_set_component_action(w.world, entity, a, a);
  push_set_component_action(w.world, entity, std::nullopt, a);
  push_set_component_action(w.world, entity, a, std::nullopt);
  // Equal records or a missing side queue nothing, and the resource itself is not even created.
  EXPECT_EQ(w.world.resource<PendingWorldCommit>(), nullptr);
  // 1 and 1.0 are different records.
  push_set_component_action(w.world, entity, a, b);
  const auto& actions = w.world.resource<PendingWorldCommit>()->actions;
  ASSERT_EQ(actions.size(), 1u);
  // The entity is written as one number with 3 in the low 32 bits and 2 above them: 2 × 4294967296
  // + 3 = 8589934595. Forward carries the new record, inverse the old one.
  EXPECT_EQ(actions[0], (Json{{"forward", Json::array({Json{{"type", "set_component"}, {"entity", 8589934595u}, {"component", b}}})},
                              {"inverse", Json::array({Json{{"type", "set_component"}, {"entity", 8589934595u}, {"component", a}}})}}));
}

TEST(GeometryHelpers, LabelPointKeptAfterAGeometryChange) {
  LineWorld w;
  const auto line = w.line(R"({"type": "line", "endX": 100})");
  preserve_label_point_after_geometry_change(w.world, line, Vec2{30, 0});  // no label, no gap: nothing
  EXPECT_EQ(w.world.get<components::LineLabel>(line), nullptr);
  const auto text = w.label_text(line);
  ASSERT_TRUE(w.registry.add_component(w.world, line, Json{{"type", "line.label"}, {"textEntity", text.to_bits()}}));
  // The line now runs from 0 to 200. Without a point the label keeps its parameter 0.5; with the
  // point (50, 0) it gets 50 / 200 = 0.25, and the gap's t follows.
  w.world.get_mut<LineGeometry>(line)->end = {200, 0};
  preserve_label_point_after_geometry_change(w.world, line, std::nullopt);
  EXPECT_EQ(w.world.get<components::LineLabel>(line)->position, 0.5f);
  preserve_label_point_after_geometry_change(w.world, line, Vec2{50, 0});
  EXPECT_EQ(w.world.get<components::LineLabel>(line)->position, 0.25f);
  EXPECT_EQ(w.world.get<LineGap>(line)->t, 0.25f);

  const auto polyline = w.line(R"({"type": "line", "points": [[0, 0], [10, 0], [10, 30]]})");
  const auto polyline_text = w.label_text(polyline);
  ASSERT_TRUE(w.registry.add_component(w.world, polyline,
                                       Json{{"type", "line.label"}, {"textEntity", polyline_text.to_bits()}}));
  // The position counts length along the whole path: 10 to the bend and 10 more up, so 20 of 40
  // gives 0.5.
  preserve_label_point_after_geometry_change(w.world, polyline, Vec2{10, 10});
  EXPECT_EQ(w.world.get<components::LineLabel>(polyline)->position, 0.5f);
}

TEST(GeometryHelpers, PointLists) {
  const Points bend{{0, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(sample_polyline_points(bend, nullptr), bend);
  // Handles are offsets from their vertex: (0, 5) at (10, 0) becomes the control point (10, 5)
  // expected below. The second segment has no handles.
  const varkel_plugin_line_element::components::HandleList handles{
      {std::nullopt, Vec2{0, 5}}, {Vec2{0, 5}, std::nullopt}, {}};
  const Points sampled = sample_polyline_points(bend, &handles);
  // The start, twelve samples for the curved segment, and one end point for the straight one.
  // Index 12 is therefore the bend itself and index 6 the curve at one half.
  ASSERT_EQ(sampled.size(), 1u + 12u + 1u);
  EXPECT_EQ(sampled.front(), (Vec2{0, 0}));
  EXPECT_EQ(sampled[12], (Vec2{10, 0}));
  EXPECT_EQ(sampled[6], evaluate_bezier(0.5f, {0, 0}, {0, 5}, {10, 5}, {10, 0}));
  EXPECT_EQ(sample_polyline_points({{1, 1}}, &handles), (Points{{1, 1}}));

  Transform turned;
  turned.position = {5, 5};
  turned.scale = {2, 1};
  turned.rotation = std::numbers::pi_v<float> / 2.0f;
  // Scale comes first, then rotation, then position: (1, 0) becomes (2, 0), then (0, 2), then (5,
  // 7).
  const Points mapped = transform_polyline_points({{0, 0}, {1, 0}}, turned);
  EXPECT_EQ(mapped[0], (Vec2{5, 5}));
  EXPECT_NEAR(mapped[1].x, 5.0f, 1e-5f);
  EXPECT_NEAR(mapped[1].y, 7.0f, 1e-5f);

  EXPECT_EQ(polyline_bounds({}), std::nullopt);
  EXPECT_EQ(polyline_bounds(Points{{3, -1}, {-2, 4}, {0, 0}}), (std::pair{Vec2{-2, -1}, Vec2{3, 4}}));
  // One point is not enough for a pair of ends, whereas the bend gives its first and last vertex.
  EXPECT_EQ(polyline_endpoints({{1, 1}}), std::nullopt);
  EXPECT_EQ(polyline_endpoints(bend), (std::pair{Vec2{0, 0}, Vec2{10, 10}}));
  EXPECT_EQ(evaluate_bezier(1.0f, {0, 0}, {1, 2}, {3, 4}, {5, 6}), (Vec2{5, 6}));
}

}  // namespace
}  // namespace varkel_plugin_line::geometry_helpers
