// The shape tool's drag, its previews per kind and the records of the shapes it asks for.
#include <varkel_plugin_shape/tool.hpp>

#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/testing/tool_harness.hpp>

namespace varkel_plugin_shape::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::Json;
using varkel_plugin_line_element::components::kPolylinePreviewKey;
using varkel_plugin_line_element::components::kPolylinePreviewListKey;
using varkel_plugin_line_element::components::PolylinePreview;

using varkel_core::testing::held;

// Drives a ShapeTool through pointer events and reads back its response and its previews. The tool
// and its preview state live as long as the harness, so options applied once hold for later drags
// in the same test.
struct ToolHarness : varkel_core::testing::ToolHarness<ShapeTool> {
  void press_and_move(float x0, float y0, float x1, float y1) {
    at(x0, y0, tool_input::PointerDown{});
    at(x1, y1, held(1));
  }
  // Press, one move, a release elsewhere: the release keeps the moved-to box.
  ToolResponse drag(float x0, float y0, float x1, float y1) {
    // The release lands at -999, -999, far from the box, so a tool that took its corner from the
    // release point would fail the size checks of the callers.
    press_and_move(x0, y0, x1, y1);
    const ToolResponse up = at(-999, -999, tool_input::PointerUp{});
    EXPECT_TRUE(up.consumed);
    EXPECT_EQ(up.switch_tool, "select");
    return up;
  }
  // Index 0 of the components is the transform and index 1 the shape. The checked at() throws when
  // a drag spawned nothing, so the test fails there and does not read past the end of an empty
  // list.
  Json shape_record(float x0, float y0, float x1, float y1) {
    const auto up = drag(x0, y0, x1, y1);
    EXPECT_EQ(up.spawn_requests.size(), 1u);
    return up.spawn_requests.at(0).components.at(1);
  }
  // Valid only between a press_and_move and the release: once the drag ends the outline is removed
  // and the lookup gives null.
  std::size_t outline_points() const { return preview.get_custom<PolylinePreview>(kPolylinePreviewKey)->points.size(); }
};

// The result is dereferenced unchecked, so pass only well-formed JSON.
Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

TEST(ShapeTool, DragsSpawnTheDraggedBox) {
  ToolHarness h;
  const auto up = h.drag(0, 0, 300, 200);
  ASSERT_EQ(up.spawn_requests.size(), 1u);
  const auto& request = up.spawn_requests[0];
  EXPECT_TRUE(request.select);
  EXPECT_FALSE(request.enter_interactive);
  EXPECT_FALSE(request.temp_id);
  // The position is the centre of the box: from 0, 0 to 300, 200 it is 150, 100. Comparing the
  // whole list also pins the order of the two records and rules out extra keys.
  EXPECT_EQ(request.components, (std::vector<Json>{
      parse(R"({"type":"transform","position":[150.0,100.0],"rotation":0.0,"scale":[1.0,1.0]})"),
      parse(R"({"type":"shape","shape":"rect","width":300.0,"height":200.0,"fill":null,
                "strokeColor":"#000000","strokeWidth":2.0})")}));
  EXPECT_EQ(h.preview.get_custom<PolylinePreview>(kPolylinePreviewKey), nullptr);

  // Dragging up and to the left gives the same kind of box: the centre is (100+20)/2 = 60 and
  // (100+30)/2 = 65, and the sizes are the positive differences 80 and 70.
  const auto reversed = h.drag(100, 100, 20, 30);
  EXPECT_EQ(reversed.spawn_requests.at(0).components.at(0)["position"], parse("[60.0,65.0]"));
  EXPECT_EQ(reversed.spawn_requests.at(0).components.at(1)["width"], 80.0);
  EXPECT_EQ(reversed.spawn_requests.at(0).components.at(1)["height"], 70.0);

  // A box 4 units high is too thin to spawn a shape even at a width of 300. The release is still
  // consumed and still switches to select, as drag() checks.
  EXPECT_TRUE(h.drag(0, 0, 300, 4).spawn_requests.empty());

  h.tool.apply_options(parse(R"({"shapeType":"circle"})"));
  // A circle takes half the shorter side as its radius, here 200 / 2 = 100, and its record holds
  // that in place of a width and height.
  const Json circle = h.shape_record(0, 0, 300, 200);
  EXPECT_EQ(circle["radius"], 100.0);
  EXPECT_FALSE(circle.contains("width") || circle.contains("height"));

  h.tool.apply_options(parse(R"({"shapeType":"rounded-rect","cornerRadius":5})"));
  EXPECT_EQ(h.shape_record(0, 0, 300, 200)["cornerRadius"], 5.0);
}

TEST(ShapeTool, Options) {
  struct Case {
    const char* options;
    const char* key;
    Json expected;
  };
  // Where a case holds two objects, the second is applied over the first. A null fill clears the
  // colour, while a value of the wrong type or an unknown shape name leaves the earlier setting,
  // so 4.5 survives the string "9" and db survives "ellipse". Shape names are case-sensitive:
  // "Circle" leaves the default rect.
  const Case cases[] = {
      {R"({"strokeColor":"#9CA3AF"})", "strokeColor", "#9CA3AF"},
      // Eight digits carry alpha in the last pair: the colour stays red.
      {R"({"strokeColor":"#FF000080"})", "strokeColor", "#FF0000"},
      {R"({"strokeColor":"tomato"})", "strokeColor", "#000000"},
      {R"({"fillColor":"#00FF00"})", "fill", "#00FF00"},
      {R"({"fillColor":"#00FF0080"})", "fill", "#00FF00"},
      {R"({"strokeColor":"#00FF000080"})", "strokeColor", "#000000"},  // more than eight digits
      {R"({"fillColor":"#00FF00"},{"fillColor":null})", "fill", nullptr},
      {R"({"fillColor":"#00FF00"},{"fillColor":7})", "fill", "#00FF00"},
      {R"({"strokeWidth":4.5},{"strokeWidth":"9"})", "strokeWidth", 4.5},
      {R"({"shapeType":"plus"})", "shape", "cross"},
      {R"({"shapeType":"database"},{"shapeType":"ellipse"})", "shape", "db"},
      {R"({"shapeType":"Circle"})", "shape", "rect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ToolHarness h;
    // The brackets turn the comma-separated objects into one array, applied in order. The harness
    // is new for each case, so no option leaks into the next.
    for (const auto& options : parse(std::string("[") + c.options + "]")) h.tool.apply_options(options);
    EXPECT_EQ(h.shape_record(0, 0, 300, 200)[c.key], c.expected);
  }
}

// The steps share one tool and depend on their order: the right button starts no drawing, so the
// held move after it is ignored, and Escape ends the drawing that the default press began, so the
// last release is not consumed.
TEST(ShapeTool, InputThatIsNotADrag) {
  ToolHarness h;
  tool_input::PointerDown right;
  right.button = 2;
  EXPECT_FALSE(h.at(0, 0, right).consumed);
  EXPECT_FALSE(h.at(0, 0, held(1)).consumed);  // not drawing
  h.at(0, 0, tool_input::PointerDown{});
  EXPECT_FALSE(h.at(50, 50, held(0)).consumed);  // the button is up
  tool_input::KeyDown escape;
  escape.key = escape.code = "Escape";
  const auto escaped = h.at(0, 0, escape);
  EXPECT_TRUE(escaped.consumed);
  EXPECT_EQ(escaped.switch_tool, "select");
  EXPECT_FALSE(h.at(0, 0, tool_input::PointerUp{}).consumed);  // no longer drawing
  EXPECT_EQ(h.tool.name(), "shape");
  EXPECT_EQ(h.tool.icon(), "shapes");
  EXPECT_FALSE(h.tool.shortcut());
}

TEST(ShapeTool, PreviewPointsPerKind) {
  struct Case {
    const char* kind;
    std::size_t points;
  };
  const Case cases[] = {
      {"rect", 4},         {"roundedRect", 36}, {"circle", 78},        {"triangle", 3},   {"diamond", 4},
      {"pentagon", 5},     {"hexagon", 6},      {"star", 10},          {"octagon", 8},    {"arrowRight", 7},
      {"arrowLeft", 7},    {"arrowBoth", 10},   {"speechBubble", 88},  {"cloud", 168},    {"db", 42},
      {"cross", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ToolHarness h;
    h.tool.apply_options(Json{{"shapeType", c.kind}});
    h.press_and_move(0, 0, 300, 100);
    const auto* outline = h.preview.get_custom<PolylinePreview>(kPolylinePreviewKey);
    // An assertion, not an expectation, because the lines below dereference the pointer.
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->points.size(), c.points);
    EXPECT_TRUE(outline->closed);
    EXPECT_EQ(outline->thickness, 2.0f);
    // Only the cylinder has a ring list. The string_view makes this compare the text; two const
    // char pointers would compare by address.
    EXPECT_EQ(h.preview.get_custom<std::vector<PolylinePreview>>(kPolylinePreviewListKey) != nullptr,
              std::string_view(c.kind) == "db");
  }

  ToolHarness h;
  h.tool.apply_options(parse(R"({"shapeType":"star"})"));
  h.press_and_move(0, 0, 300, 100);
  // The star starts at the top centre of the box, 300 / 2 = 150 across.
  EXPECT_EQ(h.preview.get_custom<PolylinePreview>(kPolylinePreviewKey)->points.front(), (Vec2{150, 0}));
  h.tool.apply_options(parse(R"({"shapeType":"circle"})"));
  // The 300 by 100 circle above has 78 points. In proportion, a shorter side of 20 would give
  // about 16 and one of 400 about 312; the expected 32 and 128 show that the count is bounded at
  // both ends.
  h.press_and_move(0, 0, 20, 300);
  EXPECT_EQ(h.outline_points(), 32u);
  h.press_and_move(0, 0, 400, 500);
  EXPECT_EQ(h.outline_points(), 128u);
}

TEST(ShapeTool, CylinderRingsComeAndGo) {
  ToolHarness h;
  h.tool.apply_options(parse(R"({"shapeType":"db"})"));
  h.press_and_move(0, 0, 200, 100);
  const auto* rings = h.preview.get_custom<std::vector<PolylinePreview>>(kPolylinePreviewListKey);
  ASSERT_NE(rings, nullptr);
  ASSERT_EQ(rings->size(), 3u);
  for (const auto& ring : *rings) {
    EXPECT_EQ(ring.points.size(), 25u);
    EXPECT_FALSE(ring.closed);
    EXPECT_EQ(ring.points.front().x, 1.5f);  // left end of the lower half
  }
  // A new preview of another kind must drop the rings of the cylinder before it. The rings pointer
  // above refers to that dropped list, so it must not be read from here on.
  h.tool.apply_options(parse(R"({"shapeType":"rect"})"));
  h.press_and_move(0, 0, 200, 100);
  EXPECT_EQ(h.preview.get_custom<std::vector<PolylinePreview>>(kPolylinePreviewListKey), nullptr);
  h.tool.apply_options(parse(R"({"shapeType":"db"})"));
  h.press_and_move(0, 0, 200, 100);
  // Deactivated in the middle of a drag, with no release, the tool has to remove both the outline
  // and the rings itself.
  h.tool.on_deactivate(h.ctx);
  EXPECT_EQ(h.preview.get_custom<PolylinePreview>(kPolylinePreviewKey), nullptr);
  EXPECT_EQ(h.preview.get_custom<std::vector<PolylinePreview>>(kPolylinePreviewListKey), nullptr);
}

TEST(ShapeTool, SampledContours) {
  const std::vector<Vec2> points{{0, 0}, {10, 0}, {10, 10}};
  const std::vector<VertexHandles> straight(3);
  const auto sampled = sample_contour(points, straight, 4);
  // Three points make two segments of 4 steps each, plus the starting point: 2 * 4 + 1 = 9. The
  // contour stays open, so the last sample is the last point, and sample 2 is halfway along the
  // first segment.
  ASSERT_EQ(sampled.size(), 9u);
  EXPECT_EQ(sampled[2], (Vec2{5, 0}));
  EXPECT_EQ(sampled.back(), (Vec2{10, 10}));
  // With a handle count that differs from the point count, the points come back unsampled.
  EXPECT_EQ(sample_contour(points, std::vector<VertexHandles>(2), 4), points);

  // A quarter arc from handles: its midpoint lies on the circle.
  const std::vector<Vec2> arc{{10, 0}, {0, 10}};
  // Each pair is the incoming then the outgoing handle, as offsets from its vertex: the control
  // points are (10, 5.522848) and (5.522848, 10). Halfway, both coordinates are (10 + 3 * 10 + 3 *
  // 5.522848) / 8, about 7.071, which is 10 from the origin.
  const std::vector<VertexHandles> handles{{std::nullopt, Vec2{0, 5.522848f}}, {Vec2{5.522848f, 0}, std::nullopt}};
  const Vec2 mid = sample_contour(arc, handles, 2)[1];
  EXPECT_NEAR(std::hypot(mid.x, mid.y), 10.0f, 0.01f);
}

}  // namespace
}  // namespace varkel_plugin_shape::tool
