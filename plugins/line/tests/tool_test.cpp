// The line tool: where ends snap and bind, the axis snap, what a release spawns, and the
// options; on a world of connectable rectangles at zoom 1 unless said.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_plugin_line/tool.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>

#include "tool_world.hpp"

namespace varkel_plugin_line::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using testing::ToolWorld;
using varkel_base::json::Json;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;

// Takes only text that parses, because the result is used without a check.
Json json(const char* text) { return *varkel_base::json::parse(text); }

struct SnapCase {
  const char* name;
  float zoom;
  Vec2 pointer;
  bool dragging;
  // An expected t is compared only for FixedSide; in the other cases its 0 has no meaning.
  std::optional<Anchor> anchor;  // none: markers only
  Side side;
  float t;
};

// A 200 × 100 box about (0, 0): its right connection point is (100, 0), its top side y = 50.
TEST(LineToolSnap, ConnectorAndOutlineRanges) {
  // A connection point catches the pointer up to 14 screen units away, which is 14 / 0.5 = 28 on
  // the board at zoom 0.5. One unit further, the outline takes over: y = 0 on the right side gives
  // t = 50 / 100. The last pair shares a pointer 30 units above the top side, which binds only
  // while dragging, at t = (40 + 100) / 200 = 0.7.
  const SnapCase cases[] = {
      {"14 outside a point", 1.0f, {114, 0}, false, Anchor::AutoCenter, Side::Right, 0.0f},
      {"15 outside a point", 1.0f, {115, 0}, false, Anchor::FixedSide, Side::Right, 0.5f},
      {"28 at zoom 0.5", 0.5f, {128, 0}, false, Anchor::AutoCenter, Side::Right, 0.0f},
      {"29 at zoom 0.5", 0.5f, {129, 0}, false, Anchor::FixedSide, Side::Right, 0.5f},
      {"30 above a side, hovering", 1.0f, {40, 80}, false, std::nullopt, Side::Top, 0.0f},
      {"30 above a side, dragging", 1.0f, {40, 80}, true, Anchor::FixedSide, Side::Top, 0.7f},
  };
  ToolWorld w;
  const EntityId box = w.rect({0, 0}, 200, 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto snap = w.tool.sticker_hover_and_snap(c.dragging, w.world, c.zoom, c.pointer);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->hovered, box);
    EXPECT_EQ(snap->connectors[1].world, (Vec2{100, 0}));
    // Without a binding the element is still reported as hovered, because its markers have to be
    // shown.
    if (!c.anchor) {
      EXPECT_FALSE(snap->binding);
      EXPECT_EQ(snap->highlighted_side, kNoSide);
      continue;
    }
    ASSERT_TRUE(snap->binding);
    EXPECT_EQ(snap->binding->anchor, *c.anchor);
    EXPECT_EQ(snap->binding->side, c.side);
    EXPECT_EQ(snap->binding->target, box);
    if (c.anchor == Anchor::FixedSide) {
      EXPECT_FLOAT_EQ(snap->binding->first, c.t);
    }
    // The highlight marks a connection point, so an end bound elsewhere on the outline leaves all
    // four markers plain.
    EXPECT_EQ(snap->highlighted_side, c.anchor == Anchor::AutoCenter ? static_cast<std::uint8_t>(c.side) : kNoSide);
  }
  EXPECT_FALSE(w.tool.sticker_hover_and_snap(true, w.world, 1.0f, {500, 500}));
}

// A 400 × 300 box about (1000, 500): inside it, the inner threshold is min(44, 0.35 × 300).
TEST(LineToolSnap, InsideAnElement) {
  ToolWorld w;
  const EntityId plain = w.rect({1000, 500}, 400, 300);
  // The nearest side is the top, 130 units away and beyond the threshold of 44. The end therefore
  // goes to the middle of that side instead of the outline point next to the pointer.
  const auto deep = w.tool.sticker_hover_and_snap(true, w.world, 1.0f, {1000, 520});
  ASSERT_TRUE(deep && deep->binding);
  EXPECT_EQ(deep->binding->anchor, Anchor::AutoCenter);
  EXPECT_EQ(deep->binding->side, Side::Top);
  EXPECT_EQ(deep->point, (Vec2{1000, 650}));

  // Here the left side is only 5 units away, so the end goes straight across to it and keeps y =
  // 520. That is 20 above the centre, which gives t = 170 / 300.
  const auto near_left = w.tool.sticker_hover_and_snap(true, w.world, 1.0f, {805, 520});
  ASSERT_TRUE(near_left && near_left->binding);
  EXPECT_EQ(*near_left->binding, (ToolBinding{Anchor::FixedSide, Side::Left, (20.0f + 150.0f) / 300.0f, 0.0f, plain}));
  EXPECT_EQ(near_left->point, (Vec2{800, 520}));

  ToolWorld shaped;
  // The same pointer on an element that has a shape geometry binds to a point on the contour. It
  // is stored in the element's own coordinates, (800 - 1000, 520 - 500).
  const EntityId shape = shaped.rect({1000, 500}, 400, 300, Geometry::sized(ShapeKind::Rect, 400, 300));
  const auto on_contour = shaped.tool.sticker_hover_and_snap(true, shaped.world, 1.0f, {805, 520});
  ASSERT_TRUE(on_contour && on_contour->binding);
  EXPECT_EQ(*on_contour->binding, (ToolBinding{Anchor::FixedPoint, Side::Left, -200.0f, 20.0f, shape}));
}

// A box that does not sit about its origin is still found near its far corner.
TEST(LineToolSnap, OffCentreBoxIsFoundNearItsFarSide) {
  ToolWorld w;
  const EntityId box = w.world.spawn_empty();
  w.world.put(box, varkel_core::components::Transform{});
  w.world.put(box, varkel_core::components::BoundingBox{{0, 0}, {300, 300}});
  w.world.put(box, varkel_core::components::Connectable{});
  // The pointer is 20 units from the right edge but about 406 from the element's origin. A search
  // that measured from the origin, or took the box as centred there, would miss it.
  const auto fixed = w.tool.sticker_hover_and_snap(true, w.world, 1.0f, {320, 250});
  ASSERT_TRUE(fixed && fixed->binding);
  EXPECT_EQ(*fixed->binding, (ToolBinding{Anchor::FixedSide, Side::Right, 250.0f / 300.0f, 0.0f, box}));
  EXPECT_EQ(fixed->point, (Vec2{300, 250}));
}

TEST(LineToolSnap, InsideTwoTheLaterInQueryOrderWins) {
  ToolWorld w;
  w.rect({0, 0}, 400, 300);
  w.rect({50, 0}, 400, 300);
  // Both boxes contain (20, 10). The order in which the scan visits them is not assumed: the
  // callback overwrites its result each time, and the tool must agree with whichever came last.
  std::optional<EntityId> last;
  const auto ranges = varkel_plugin_line_element::binding_snap::snap_ranges(1.0f);
  varkel_plugin_line_element::binding_snap::scan_targets(
      w.world, {20, 10}, ranges, [&](const auto& view) { last = view.target; });
  const auto snap = w.tool.sticker_hover_and_snap(true, w.world, 1.0f, {20, 10});
  ASSERT_TRUE(snap && last);
  EXPECT_EQ(snap->hovered, *last);
}

TEST(LineToolSnap, HoverShowsMarkersAndRemembersTheTarget) {
  ToolWorld w;
  w.rect({0, 0}, 200, 100);
  w.at({114, 0}, varkel_core::testing::held(0));
  // One marker for each side, top first and right second. The pointer is 14 units from the right
  // one, which is drawn in blue while the top one stays white.
  ASSERT_EQ(w.preview.overlays.size(), 4u);
  const auto* right = std::get_if<varkel_core::preview::Dot>(&w.preview.overlays[1]);
  const auto* top = std::get_if<varkel_core::preview::Dot>(&w.preview.overlays[0]);
  ASSERT_TRUE(right && top);
  EXPECT_EQ(right->center, (Vec2{100, 0}));
  EXPECT_EQ(right->radius, 6.0f);
  EXPECT_EQ(right->fill, varkel_plugin_line_element::binding_snap::kMarkerBlue);
  EXPECT_EQ(top->fill, (std::array<float, 4>{1, 1, 1, 1}));
  // Beyond the search radius the remembered element keeps its markers up to 90.
  w.at({100, 130}, varkel_core::testing::held(0));
  EXPECT_EQ(w.preview.overlays.size(), 4u);
  w.at({100, 150}, varkel_core::testing::held(0));
  EXPECT_TRUE(w.preview.overlays.empty());
  EXPECT_FALSE(w.preview.get_custom<varkel_plugin_line_element::components::PolylinePreview>(
      varkel_plugin_line_element::components::kPolylinePreviewKey));
}

// The limit itself does not draw: exactly 5 units spawns nothing, and just over 5 spawns one
// connector. Either way the release is consumed and the select tool comes back.
TEST(LineToolRelease, ShortDragsDrawNothing) {
  for (const float length : {5.0f, 5.01f}) {
    ToolWorld w;
    const auto response = w.stroke({0, 0}, {length, 0});
    EXPECT_EQ(response.switch_tool, "select");
    EXPECT_TRUE(response.consumed);
    EXPECT_EQ(response.spawn_requests.size(), length > 5.0f ? 1u : 0u) << length;
  }
}

TEST(LineToolRelease, AxisSnapAndCurve) {
  ToolWorld w;
  // 20 up over 100 across is about 11 degrees and snaps to the axis, so the end takes the start's
  // y. The 25 used next is about 14 degrees and stays as drawn.
  auto response = w.stroke({0, 0}, {100, 20});
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  // This refers into the response, so it must be read before the next stroke is assigned to the
  // same variable.
  const Json& snapped = response.spawn_requests[0].components[0];
  EXPECT_EQ(snapped["endX"], 100.0);
  EXPECT_EQ(snapped["endY"], 0.0);

  response = w.stroke({0, 0}, {100, 25});
  EXPECT_EQ(response.spawn_requests[0].components[0]["endY"], 25.0);

  w.tool.apply_options(json(R"({"lineType":"curved"})"));
  response = w.stroke({0, 0}, {100, 50});
  const Json& curve = response.spawn_requests[0].components[0];
  EXPECT_EQ(curve["type"], "line");
  // The controls are the two other corners of the box between the ends: the first takes x from the
  // end and y from the start, the second the reverse.
  EXPECT_EQ(curve["ctrl1X"], 100.0);
  EXPECT_EQ(curve["ctrl1Y"], 0.0);
  EXPECT_EQ(curve["ctrl2X"], 0.0);
  EXPECT_EQ(curve["ctrl2Y"], 50.0);
  EXPECT_TRUE(response.spawn_requests[0].select);
  EXPECT_FALSE(response.spawn_requests[0].enter_interactive);
}

TEST(LineToolRelease, BindingRecordOnlyForBoundEnds) {
  ToolWorld w;
  const EntityId box = w.rect({300, 0}, 200, 100);
  // This stroke stays 200 units away from the box, so neither end binds and the connector's own
  // record is the only one.
  auto response = w.stroke({0, 0}, {0, 100});
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  EXPECT_EQ(response.spawn_requests[0].components.size(), 1u);

  // The end on the box's left connection point (200, 0).
  response = w.stroke({0, 0}, {195, 3});
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  const auto& records = response.spawn_requests[0].components;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["endX"], 200.0);
  EXPECT_EQ(records[0]["endY"], 0.0);
  const Json expected{{"type", "line.binding"},
                      {"end", {{"target", box.to_bits()}, {"anchor", "autoCenter"}, {"side", "left"}}}};
  EXPECT_EQ(records[1], expected);
}

TEST(LineToolRelease, FixedPointReadsBackAsAFixedPoint) {
  // The id is larger than 32 bits, so the test also shows that the whole 64-bit number is written.
  const ToolBinding fixed{Anchor::FixedPoint, Side::Left, -200.0f, 20.0f,
                          *EntityId::from_bits((std::uint64_t{3} << 32) | 7)};
  const Json written = binding_to_json(fixed);
  // A fixed point is written with the anchor name fixedSide and a t of 0.5, plus its local
  // position. The position is what tells the two apart when the record is read back, so it must
  // not be left out.
  EXPECT_EQ(written, (Json{{"target", (std::uint64_t{3} << 32) | 7},
                           {"anchor", "fixedSide"},
                           {"side", "left"},
                           {"t", 0.5},
                           {"local", {-200.0, 20.0}}}));
  const auto read = varkel_plugin_line_element::binding::read_line_binding(Json{{"type", "line.binding"}, {"start", written}});
  ASSERT_TRUE(read && read->start);
  const varkel_plugin_line_element::binding::BindingAnchor point =
      varkel_plugin_line_element::binding::FixedPoint{{-200.0f, 20.0f}};
  EXPECT_EQ(read->start->anchor, point);
}

// A connector through a point that is not finite would be read back from (0, 0) to (100, 0).
TEST(LineToolRelease, NonFinitePointerSpawnsNothing) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Infinity and NaN are tried in either coordinate and in both, and for straight and elbow lines,
  // which write different records. The stroke still ends as usual, with a return to the select
  // tool.
  for (const Vec2 end : {Vec2{kInf, 0}, Vec2{0, kNaN}, Vec2{kNaN, kNaN}}) {
    for (const char* type : {"straight", "elbow"}) {
      ToolWorld w;
      w.tool.apply_options(Json{{"lineType", type}});
      const auto response = w.stroke({0, 0}, end);
      EXPECT_TRUE(response.spawn_requests.empty()) << type << " " << end.x << " " << end.y;
      EXPECT_EQ(response.switch_tool, "select");
    }
  }
}

TEST(LineToolInput, EscapeAndOtherButtons) {
  ToolWorld w;
  w.rect({0, 0}, 200, 100);
  tool_input::PointerDown secondary;
  secondary.button = 2;
  // Only the primary button starts a line, so this press is left for others even though it is in
  // range of a connection point.
  EXPECT_FALSE(w.at({114, 0}, secondary).consumed);
  w.down({114, 0});
  EXPECT_EQ(w.tool.ends().start_binding->side, Side::Right);
  EXPECT_FALSE(w.at({300, 0}, varkel_core::testing::held(0)).consumed);
  tool_input::KeyDown escape;
  escape.key = "Escape";
  const auto response = w.at({300, 0}, escape);
  // Escape drops the whole stroke: the start binding and the markers go, and nothing is spawned.
  // The release that follows belongs to no stroke and is not consumed.
  EXPECT_EQ(response.switch_tool, "select");
  EXPECT_FALSE(w.tool.ends().start_binding);
  EXPECT_TRUE(w.preview.overlays.empty());
  EXPECT_FALSE(w.up({300, 0}).consumed);
}

// An end in the middle of a side turns to the side that faces the pointer.
TEST(LineToolInput, AutoCenterStartFacesThePointer) {
  ToolWorld w;
  w.rect({0, 0}, 200, 100);
  w.down({114, 0});
  w.drag({0, -300});
  EXPECT_EQ(w.tool.ends().start_binding->side, Side::Bottom);
  EXPECT_EQ(w.tool.ends().start, (Vec2{0, -50}));
}

struct OptionCase {
  const char* options;
  LineType type;
  std::array<float, 4> color;
  float thickness;
};

TEST(LineToolOptions, ReadOrKept) {
  // A value that cannot be read leaves the setting as it was. Colours need six or eight hex digits
  // in either case, so the short #FFF and the name red are refused. A thickness must be a number
  // above zero that fits a float: 1e39 is beyond the limit of about 3.4e38, and the text "3" is
  // not converted.
  const OptionCase cases[] = {
      {R"({"lineType":"elbowV"})", LineType::ElbowVertical, {0, 0, 0, 1}, 2.0f},
      {R"({"lineType":"zigzag"})", LineType::Straight, {0, 0, 0, 1}, 2.0f},
      {R"({"color":"#ff0000"})", LineType::Straight, {1, 0, 0, 1}, 2.0f},
      {R"({"color":"#FF000080"})", LineType::Straight, {1, 0, 0, 128.0f / 255.0f}, 2.0f},
      {R"({"color":"#FFF"})", LineType::Straight, {0, 0, 0, 1}, 2.0f},
      {R"({"color":"red"})", LineType::Straight, {0, 0, 0, 1}, 2.0f},
      {R"({"thickness":0})", LineType::Straight, {0, 0, 0, 1}, 2.0f},
      {R"({"thickness":-3})", LineType::Straight, {0, 0, 0, 1}, 2.0f},
      {R"({"thickness":1e39})", LineType::Straight, {0, 0, 0, 1}, 2.0f},
      {R"({"thickness":"3"})", LineType::Straight, {0, 0, 0, 1}, 2.0f},
      {R"({"thickness":4.5})", LineType::Straight, {0, 0, 0, 1}, 4.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    // A new tool for each case, so that a kept value is the default and not something an earlier
    // case set.
    LineTool tool;
    tool.apply_options(json(c.options));
    EXPECT_EQ(tool.line_type(), c.type);
    EXPECT_EQ(tool.color(), c.color);
    EXPECT_EQ(tool.thickness(), c.thickness);
  }
}

TEST(LineToolOptions, ArrowsAndPattern) {
  ToolWorld w;
  w.tool.apply_options(json(R"({"arrow":"sideways","arrowStyle":"stealth","pattern":"dotted"})"));
  // Copied, not referred to: the response is a temporary and is gone at the end of this line.
  const Json record = w.stroke({0, 0}, {100, 50}).spawn_requests.at(0).components.at(0);
  // The unknown arrow word leaves the default of no arrows, which is not written. The style is
  // written even so.
  EXPECT_FALSE(record.contains("arrow"));
  EXPECT_EQ(record["arrowStyle"], "stealth");
  EXPECT_EQ(record["pattern"], "dotted");
  w.tool.apply_options(json(R"({"arrow":"both"})"));
  EXPECT_EQ(w.stroke({0, 0}, {100, 50}).spawn_requests.at(0).components.at(0)["arrow"], "both");
}

}  // namespace
}  // namespace varkel_plugin_line::tool
