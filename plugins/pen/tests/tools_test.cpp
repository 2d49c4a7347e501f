// The pen and the highlighter tools, table by table for each: point capture and its spacing,
// options, the stroke's lifecycle, the live preview (against the same stroke computed whole)
// and the records the tools ask for.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_highlighter/components.hpp>
#include <varkel_plugin_highlighter/tool.hpp>
#include <varkel_plugin_pen/tool.hpp>
#include <varkel_plugin_pen_element/stroke_points.hpp>
#include <varkel_plugin_pen_element/stroke_record.hpp>

namespace varkel_plugin_pen::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
namespace stroke_points = varkel_plugin_pen_element::stroke_points;
namespace stroke_tool = varkel_plugin_pen_element::stroke_tool;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;
using varkel_core::tools::ToolResponse;
using varkel_plugin_highlighter::tool::HighlighterTool;
using varkel_plugin_pen_element::components::Stroke;
using varkel_plugin_pen_element::components::StrokeColor;
using varkel_plugin_pen_element::components::Vec2;

// Dereferences the result unchecked, so the text must be valid JSON; the callers here pass only
// literals.
Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

// What the typed tests need to know of one tool. A test body is written once against these names
// and runs for each traits struct.
struct PenTraits {
  using Tool = PenTool;
  using Preview = varkel_plugin_pen_element::components::PenStrokePreview;
  static constexpr std::string_view kKey = kPenPreviewKey;
  // Written out here instead of being read from kPenToolKind, so a changed default colour makes
  // the Options test fail.
  static constexpr StrokeColor kFallback{0.0f, 0.0f, 0.0f, 1.0f};
};
struct HighlighterTraits {
  using Tool = HighlighterTool;
  using Preview = varkel_plugin_highlighter::components::HighlighterPreview;
  static constexpr std::string_view kKey = varkel_plugin_highlighter::tool::kHighlighterPreviewKey;
  static constexpr StrokeColor kFallback{1.0f, 0.922f, 0.231f, 1.0f};
};

// A tool on a board whose clock moves on with every pointer move, 8 ms unless told.
template <class Traits>
struct Harness {
  double step_ms = 8.0;
  // Members are initialised in the order they are declared: ctx is built from the four members
  // above it and the tool from the clock, so keep those first.
  varkel_base::clock::ManualClock clock{1000.0};
  varkel_core::world::VoskWorld world;
  tool_input::InputState input;
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  varkel_core::preview::PreviewState preview;
  // Sees the positions at() writes later because it refers to the harness's own members. A copied
  // harness would still point into the old one, so helpers take it by reference.
  varkel_core::tools::ToolContext ctx{world, input, bounds, preview};
  typename Traits::Tool tool{clock};

  ToolResponse at(float x, float y, const tool_input::RawInputEvent& event) {
    // The position goes in before the event, because the tool reads it from the context's input
    // and not from the event.
    input.world_position = {x, y};
    return tool.on_input(event, ctx);
  }
  ToolResponse down(float x, float y, std::uint16_t button = 0) {
    tool_input::PointerDown event;
    event.button = button;
    return at(x, y, event);
  }
  ToolResponse move(float x, float y) {
    // Time moves before the event, so the tool sees the new time while it handles this move.
    // Presses and releases leave the clock alone.
    clock.advance(step_ms);
    return at(x, y, varkel_core::testing::held(1));
  }
  ToolResponse up(float x, float y) { return at(x, y, tool_input::PointerUp{}); }
  ToolResponse key(const char* code) {
    tool_input::KeyDown event;
    event.key = event.code = code;
    return at(0, 0, event);
  }
  // Null while no preview is up, which is how the tests tell an empty slot from a shown stroke.
  [[nodiscard]] const Stroke* shown() const { return preview.get_custom<typename Traits::Preview>(Traits::kKey); }
  // The one record a release asked for.
  Json record(const ToolResponse& response) {
    EXPECT_TRUE(response.consumed);
    EXPECT_EQ(response.spawn_requests.size(), 1u);
    // The EXPECT above does not stop the test, so at() is used: with no request it throws and the
    // test fails, where an index would read past the end.
    const auto& request = response.spawn_requests.at(0);
    EXPECT_EQ(request.components.size(), 1u);
    EXPECT_FALSE(request.select || request.enter_interactive || request.temp_id);
    return request.components.at(0);
  }
};

// Holds nothing: each test builds its own Harness, so no stroke, clock or preview passes from one
// test to another.
template <class Traits>
class StrokeTools : public ::testing::Test {};
using Kinds = ::testing::Types<PenTraits, HighlighterTraits>;
TYPED_TEST_SUITE(StrokeTools, Kinds);

TYPED_TEST(StrokeTools, StrokesOfOneAndTwoPoints) {
  Harness<TypeParam> h;
  EXPECT_TRUE(h.down(10, 10).consumed);
  // A press and release on one spot is consumed but asks for no record, as a single point makes no
  // stroke.
  const ToolResponse click = h.up(10, 10);
  EXPECT_TRUE(click.consumed);
  EXPECT_TRUE(click.spawn_requests.empty());

  h.down(0, 0);
  // Half a unit is well under the 2.5 spacing, yet it is kept: the second point is exempt, so a
  // tiny stroke still has two ends.
  h.move(0.5f, 0);
  const Json record = h.record(h.up(0.5f, 0));
  EXPECT_EQ(record["points"], parse("[[0.0,0.0],[0.5,0.0]]"));
  EXPECT_TRUE(record["handles"].is_null());
}

TYPED_TEST(StrokeTools, SpacingFollowsTheZoom) {
  // The values follow 2.5 / zoom held between 0.4 and 6: 2.5 / 4 = 0.625, 2.5 / 0.1 = 25 is cut to
  // 6, and 2.5 / 10 = 0.25 is raised to 0.4.
  EXPECT_FLOAT_EQ(stroke_tool::spacing(1.0f), 2.5f);
  EXPECT_FLOAT_EQ(stroke_tool::spacing(4.0f), 0.625f);
  EXPECT_FLOAT_EQ(stroke_tool::spacing(0.1f), 6.0f);
  EXPECT_FLOAT_EQ(stroke_tool::spacing(0.01f), 6.0f);
  EXPECT_FLOAT_EQ(stroke_tool::spacing(10.0f), 0.4f);

  Harness<TypeParam> h;
  h.down(0, 0);
  h.move(1, 0);
  EXPECT_TRUE(h.move(3.4f, 0).consumed);  // 2.4 from the second point: dropped
  EXPECT_EQ(h.tool.raw_points().size(), 2u);
  // Distance is taken from the last kept point, at 1, and not from the dropped one at 3.4, which
  // is only 0.2 away.
  h.move(3.6f, 0);  // 2.6: kept
  EXPECT_EQ(h.tool.raw_points().size(), 3u);
  // A position that is not finite is never captured.
  h.move(std::nanf(""), 0);
  // Infinity is farther than any spacing, so a distance check alone would let it through.
  h.move(INFINITY, 50);
  EXPECT_EQ(h.tool.raw_points().size(), 3u);
}

TYPED_TEST(StrokeTools, InputOutsideAStroke) {
  Harness<TypeParam> h;
  // A press of another button opens no stroke, so the key, move and release that follow are left
  // unconsumed too.
  EXPECT_FALSE(h.down(0, 0, 2).consumed);
  EXPECT_FALSE(h.tool.drawing());
  EXPECT_FALSE(h.key("Escape").consumed);
  EXPECT_FALSE(h.move(5, 5).consumed);
  EXPECT_FALSE(h.up(5, 5).consumed);

  // Moves without the primary button, and releases of other buttons, leave the stroke open.
  h.down(0, 0);
  EXPECT_FALSE(h.at(3, 0, tool_input::PointerMove{}).consumed);
  tool_input::PointerUp right;
  right.button = 2;
  EXPECT_FALSE(h.at(3, 0, right).consumed);
  EXPECT_TRUE(h.tool.drawing());
}

TYPED_TEST(StrokeTools, ASecondPressDropsTheOpenStroke) {
  Harness<TypeParam> h;
  h.down(0, 0);
  h.move(50, 0);
  h.move(100, 0);
  ASSERT_NE(h.shown(), nullptr);
  // There was no release in between. The open stroke is thrown away with its preview, and the
  // record below starts at this press.
  h.down(0, 200);
  EXPECT_EQ(h.shown(), nullptr);
  h.move(0, 300);
  EXPECT_EQ(h.record(h.up(0, 300))["points"], parse("[[0.0,200.0],[0.0,300.0]]"));
}

TYPED_TEST(StrokeTools, Options) {
  struct Case {
    const char* options;
    StrokeColor color;
    // A negative thickness or opacity means the tool's default must be left as it was. Zero cannot
    // mark that, since an opacity of -2 is expected to become 0.
    float thickness;
    float opacity;
  };
  const StrokeColor fallback = TypeParam::kFallback;
  // A colour string reads as one hex number after its leading # signs: "+ff" is 0x0000ff, so blue.
  // Nine digits, as in "#1ffffffff", need 33 bits and give the fallback, as "red" does. In an
  // object, channels left out are 0.
  const Case cases[] = {
      {R"({"thickness":0.5})", fallback, 1.0f, -1},
      {R"({"thickness":"7"})", fallback, -1, -1},
      {R"({"opacity":1.7})", fallback, -1, 1.0f},
      {R"({"opacity":-2})", fallback, -1, 0.0f},
      {R"({"color":"#ff8000"})", {1.0f, 128.0f / 255.0f, 0.0f, 1.0f}, -1, -1},
      {R"({"color":"##00ff00"})", {0.0f, 1.0f, 0.0f, 1.0f}, -1, -1},
      {R"({"color":"+ff"})", {0.0f, 0.0f, 1.0f, 1.0f}, -1, -1},
      {R"({"color":"red"})", fallback, -1, -1},
      {R"({"color":"#"})", fallback, -1, -1},
      {R"({"color":"#1ffffffff"})", fallback, -1, -1},
      {R"({"color":7})", fallback, -1, -1},
      {R"({"color":{"g":1}})", {0.0f, 1.0f, 0.0f, 1.0f}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Harness<TypeParam> h;
    // Read before any options are applied, since the two tools need not share the same defaults.
    const float thickness = h.tool.thickness();
    const float opacity = h.tool.opacity();
    // Grey goes in first so that two outcomes can be told apart: an unreadable colour resets to
    // the tool's default, while options without a colour keep the grey.
    h.tool.apply_options(parse(R"({"color":{"r":0.5,"g":0.5,"b":0.5}})"));
    h.tool.apply_options(parse(c.options));
    const bool sets_color = std::string_view(c.options).find("color") != std::string_view::npos;
    const StrokeColor before{0.5f, 0.5f, 0.5f, 1.0f};
    const StrokeColor color = sets_color ? c.color : before;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(h.tool.color()[i], color[i], 1e-6) << i;
    EXPECT_EQ(h.tool.thickness(), c.thickness < 0 ? thickness : c.thickness);
    EXPECT_EQ(h.tool.opacity(), c.opacity < 0 ? opacity : c.opacity);
  }

  // The colour's own alpha never reaches a stroke: the opacity is its alpha.
  Harness<TypeParam> h;
  h.tool.apply_options(parse(R"({"color":{"r":1,"a":0.2}})"));
  // An explicit opacity gives both tools the same expected alpha, whatever their defaults; the 0.2
  // above must not show in the record.
  h.tool.apply_options(parse(R"({"opacity":1})"));
  h.down(0, 0);
  h.move(10, 0);
  EXPECT_EQ(h.record(h.up(10, 0))["color"], parse("[1.0,0.0,0.0,1.0]"));
}

TYPED_TEST(StrokeTools, ThePreviewSlotLivesWithTheStroke) {
  // Ends the stroke in one of four ways: 0 releases, 1 presses Escape, 2 cancels the pointer, 3
  // deactivates the tool. The last is no input event, so a handled response is returned to suit
  // the shared checks.
  const auto abandon = [](Harness<TypeParam>& h, int how) {
    if (how == 0) return h.up(9, 9);
    if (how == 1) return h.key("Escape");
    if (how == 2) return h.at(0, 0, tool_input::PointerCancel{});
    h.tool.on_deactivate(h.ctx);
    return ToolResponse::handled();
  };
  for (int how = 0; how < 4; ++how) {
    SCOPED_TRACE(how);
    Harness<TypeParam> h;
    h.tool.on_activate(h.ctx);
    EXPECT_EQ(h.preview.cursor, CursorStyle::Crosshair);
    h.down(0, 0);
    EXPECT_EQ(h.shown(), nullptr);
    // Cleared by hand, so the check below sees the mark left by this move and not one from
    // activation or the press.
    h.preview.dirty = false;
    h.move(5, 0);
    ASSERT_NE(h.shown(), nullptr);
    EXPECT_TRUE(h.preview.dirty);
    EXPECT_EQ(h.shown()->points.size(), 2u);
    const ToolResponse response = abandon(h, how);
    EXPECT_TRUE(response.consumed);
    // Only the release asks for a record; the other three ways discard the stroke. The cleanup
    // checked below is the same for all four.
    EXPECT_EQ(response.spawn_requests.size(), how == 0 ? 1u : 0u);
    EXPECT_EQ(h.shown(), nullptr);
    EXPECT_FALSE(h.tool.drawing());
    EXPECT_TRUE(h.tool.raw_points().empty());
    EXPECT_EQ(h.preview.cursor, CursorStyle::Default);
  }
}

// The preview computed whole from the tool's prefix and raw points: the prefix, the raw
// points after the one it ends at (each apart from the last), one smoothing pass with the
// tail-hook fix, and handles.
template <class Traits>
Stroke whole_preview(const Harness<Traits>& h) {
  const auto& live = h.tool.live();
  std::vector<Vec2> points(live.stable_prefix().begin(), live.stable_prefix().end());
  const auto raw = h.tool.raw_points();
  // With a prefix ending at raw index 48 of 60 points, this starts at 49 and adds the last 11.
  // With no prefix it takes every raw point from 0.
  for (std::size_t i = points.empty() ? 0 : live.stable_prefix_end() + 1; i < raw.size(); ++i) {
    if (points.empty() || std::hypot(raw[i].x - points.back().x, raw[i].y - points.back().y) > 0.001f) {
      points.push_back(raw[i]);
    }
  }
  Stroke stroke;
  stroke.points = stroke_points::smooth_keeping_corners(points);
  stroke_points::fix_tail_hook(stroke.points);
  // Handles are built last, from the points as the tail fix left them; built earlier they could
  // describe a tail that has since moved.
  stroke.handles = stroke_points::build_handles(stroke.points);
  // Copied from the shown preview, which must exist, so comparing the two strokes tests only
  // points and handles. Colour and thickness need checks of their own.
  stroke.color = h.shown()->color;
  stroke.thickness = h.shown()->thickness;
  return stroke;
}

TYPED_TEST(StrokeTools, TheLivePreviewIsTheWholeComputationKeptUpToDate) {
  Harness<TypeParam> h;
  h.tool.apply_options(parse(R"({"color":"#336699","thickness":6,"opacity":0.5})"));
  h.down(0, 0);
  // Up to 14 raw points there is no prefix, however much time passes.
  for (int i = 1; i < 14; ++i) {
    // With the 8 ms of the move itself, 13 rounds make 6,604 ms, far beyond the 300 ms refresh
    // period, so only the number of points can be holding the prefix back.
    h.clock.advance(500.0);
    h.move(static_cast<float>(i * 5), static_cast<float>((i % 3) * 4));
  }
  ASSERT_EQ(h.tool.raw_points().size(), 14u);
  EXPECT_TRUE(h.tool.live().stable_prefix().empty());
  EXPECT_EQ(*h.shown(), whole_preview(h));
  // 0x33, 0x66 and 0x99 are 51, 102 and 153 of 255, so 0.2, 0.4 and 0.6; the alpha is the opacity.
  EXPECT_EQ(h.shown()->color, (StrokeColor{0.2f, 0.4f, 0.6f, 0.5f}));
  EXPECT_EQ(h.shown()->thickness, 6.0f);

  // A curling stroke with hooks and repeated turns: the prefix is refreshed now and then, and
  // after every move the preview equals the same stroke computed whole.
  std::size_t refreshes = 0;
  std::size_t last_end = 0;
  // 400 moves of 8 ms are 3,200 ms, which holds ten full periods of 300 ms, so the nine refreshes
  // asked for at the end leave one to spare.
  for (int i = 0; i < 400; ++i) {
    const float angle = static_cast<float>(i) * 0.11f;
    const float radius = 80.0f + static_cast<float>(i % 50);
    // The radius climbs from 80 to 129 and drops back every 50 moves, and y is mirrored and halved
    // in every second run of 60, which gives the jumps and sharp turns.
    h.move(200 + radius * std::cos(angle), 200 + radius * std::sin(angle) * ((i / 60) % 2 == 0 ? 1.0f : -0.5f));
    if (h.tool.live().stable_prefix_end() != last_end) {
      ++refreshes;
      last_end = h.tool.live().stable_prefix_end();
      // A refresh moves the prefix's end to 12 short of the raw point count, so the newest points
      // stay outside it.
      EXPECT_EQ(last_end, h.tool.raw_points().size() - 12);
    }
    ASSERT_EQ(*h.shown(), whole_preview(h)) << i;
  }
  // 8 ms a move: a refresh every 300 ms, about every 38 moves, after those the time banked
  // above pays for.
  EXPECT_GE(refreshes, 9u);
}

// One drag: a press at the first point, a move to each later one, a release at the last.
template <class Traits>
ToolResponse drag(Harness<Traits>& h, const std::vector<Vec2>& path) {
  // The path must hold at least one point, since front() and back() are undefined on an empty
  // vector.
  h.down(path.front().x, path.front().y);
  for (std::size_t i = 1; i < path.size(); ++i) h.move(path[i].x, path[i].y);
  return h.up(path.back().x, path.back().y);
}

TEST(StrokeToolRecords, AStraightDragOfEachTool) {
  std::vector<Vec2> line;
  // Eleven points 10 apart all pass the 2.5 spacing, so the two-point records below come from
  // simplifying the line and not from dropped moves.
  for (int x = 100; x <= 200; x += 10) line.push_back({static_cast<float>(x), 100.0f});

  Harness<PenTraits> pen;
  pen.tool.apply_options(parse(R"({"color":"#ff0000","thickness":4})"));
  EXPECT_EQ(pen.record(drag(pen, line)),
            parse(R"({"type":"pen.element.geometry","points":[[100.0,100.0],[200.0,100.0]],"handles":null,
                      "color":[1.0,0.0,0.0,1.0],"thickness":4.0})"));

  Harness<HighlighterTraits> highlighter;
  highlighter.tool.apply_options(parse(R"({"color":"#00ff00","thickness":20,"opacity":0.4})"));
  Json record = highlighter.record(drag(highlighter, line));
  EXPECT_EQ(record["type"], "highlighter.element.geometry");
  EXPECT_EQ(record["points"], parse("[[100.0,100.0],[200.0,100.0]]"));
  // 0.4 has no exact float, so the expected alpha goes through from_f32 instead of being written
  // as a double.
  EXPECT_EQ(record["color"], Json::array({0.0, 1.0, 0.0, varkel_base::json::from_f32(0.4f)}));
  EXPECT_EQ(record["thickness"], 20.0);
}

TEST(StrokeToolRecords, ACurvedDragCarriesHandles) {
  std::vector<Vec2> arc;
  for (int i = 0; i <= 12; ++i) {
    // Twelve steps of 7.5 degrees make a quarter circle. At radius 100 neighbours are about 13
    // units apart, so every point is captured and arc can serve as the raw points below.
    const float angle = static_cast<float>(i) * std::numbers::pi_v<float> / 24.0f;
    arc.push_back({300 + 100 * std::cos(angle), 300 + 100 * std::sin(angle)});
  }
  Harness<PenTraits> h;
  const Json record = h.record(drag(h, arc));
  Stroke expected;
  expected.points = stroke_points::build_pen_points(arc, 1.0f);
  expected.handles = stroke_points::build_handles(expected.points);
  expected.color = {0.0f, 0.0f, 0.0f, 1.0f};
  expected.thickness = 5.0f;
  // Makes sure the arc kept its curve: had it collapsed to a line, the comparison would say little
  // about handles.
  ASSERT_GE(expected.points.size(), 4u);
  EXPECT_EQ(record, varkel_plugin_pen_element::stroke_record::write_stroke(expected, "pen.element.geometry"));
  EXPECT_EQ(record["handles"].size(), record["points"].size());
}

// A spiral of 100,000 moves 3 units apart at zoom 1 from a 1,000 Hz device: the prefix is
// refreshed every 300 moves.
TYPED_TEST(StrokeTools, AVeryLongStrokeStaysBounded) {
  Harness<TypeParam> h;
  h.step_ms = 1.0;
  h.down(50, 0);
  std::size_t most_bytes = 0;
  float angle = 0.0f;
  for (int i = 0; i < 100000; ++i) {
    const float radius = 50.0f + angle * 10.0f / (2.0f * std::numbers::pi_v<float>);
    // An arc of 3 units a step stays above the 2.5 spacing, so every move is captured: 100,000 of
    // them and the press make the 100,001 points checked below.
    angle += 3.0f / radius;
    h.move(radius * std::cos(angle), radius * std::sin(angle));
    // 97 shares no factor with 300, so the samples fall at changing places between two prefix
    // refreshes.
    if (i % 97 == 0) {
      const Stroke* shown = h.shown();
      ASSERT_NE(shown, nullptr);
      // Capacity counts memory that is reserved but not filled, which size would hide.
      const std::size_t bytes = h.tool.live().bytes() + shown->points.capacity() * sizeof(Vec2) +
                                (shown->handles ? shown->handles->capacity() * sizeof(shown->handles->front()) : 0);
      most_bytes = std::max(most_bytes, bytes);
    }
  }
  EXPECT_EQ(h.tool.raw_points().size(), 100001u);
  EXPECT_LT(most_bytes, 1u << 20);
  const Json record = h.record(h.up(0, 0));
  // The finished stroke must be simplified below the record's own limit, yet keep enough points to
  // remain a spiral.
  EXPECT_GT(record["points"].size(), 100u);
  EXPECT_LT(record["points"].size(), varkel_plugin_pen_element::stroke_record::kMaxPoints);
}

}  // namespace
}  // namespace varkel_plugin_pen::tool
