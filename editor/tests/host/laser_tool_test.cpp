/*
 * Runs the laser tool on a small board without a host, under a clock set by hand. A press starts a
 * stroke and adds a point, moves with the button held add more, and a release ends it. update
 * drops points once they are two seconds old and asks for another redraw while some remain.
 * Positions reach the tool through the shared input state, so send sets them before it passes on
 * the event.
 */
#include <varkel_editor/tools/laser/laser_tool.hpp>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include <varkel_base/clock.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/runtime_resources.hpp>

namespace varkel_editor::tools::laser {
namespace laser_cases {

using varkel_base::json::Json;
using varkel_core::components::runtime_resources::LaserTrails;
namespace tool_input = varkel_core::tools::tool_input;

// The held button is what separates drawing from a cursor report; a default PointerMove has none.
tool_input::PointerMove held_move() {
  tool_input::PointerMove move;
  move.buttons = 1;
  return move;
}

struct LaserBoard {
  ToolResponse send(const tool_input::RawInputEvent& event, float wx, float wy) {
    input.world_position = varkel_core::Vec2{wx, wy};
    return tool.on_input(event, ctx);
  }
  // Gives 0 both before the trails resource exists and when the local trail is missing from it.
  std::size_t points() const {
    const auto* trails = world.resource<LaserTrails>();
    if (!trails) return 0;
    const auto it = trails->trails.find(kLocalTrail);
    return it == trails->trails.end() ? 0 : it->second.points.size();
  }

  varkel_base::clock::ManualClock clock{10'000.0};
  varkel_core::world::VoskWorld world;
  tool_input::InputState input;
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  varkel_core::preview::PreviewState preview;
  // Refers to the members above it, so it has to be declared after them.
  ToolContext ctx{world, input, bounds, preview};
  LaserTool tool{clock};
};

TEST(LaserTool, ColourOptionsTakeThreeNumbersInEitherRange) {
  struct Case {
    Json color;
    std::array<float, 3> expected;
  };
  const std::array<float, 3> initial{0.94f, 0.27f, 0.27f};
  // One number above 1 makes all three count as 0 to 255: with 2 in the list, 0.5 becomes 0.5 /
  // 255. Entries that are not numbers are skipped, so "x" still leaves three. Fewer than three
  // numbers, or no list at all, keep the initial colour.
  for (const Case& c : {Case{Json::array({255, 0, 0}), {1.0f, 0.0f, 0.0f}},
                        Case{Json::array({1, 0.5, 0}), {1.0f, 0.5f, 0.0f}},
                        Case{Json::array({2, 0.5, 0}), {2.0f * 0.003921569f, 0.5f * 0.003921569f, 0.0f}},
                        Case{Json::array({"x", 1, 0.5, 0}), {1.0f, 0.5f, 0.0f}},
                        Case{Json::array({1, 0}), initial}, Case{Json("red"), initial}}) {
    SCOPED_TRACE(c.color.dump());
    const varkel_base::clock::ManualClock clock;
    LaserTool tool{clock};
    tool.apply_options(Json{{"color", c.color}});
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(tool.color()[i], c.expected[i], 1e-6);
  }
}

TEST(LaserTool, DrawingSendsPointsAndTheTrailFadesAtTwoSeconds) {
  LaserBoard b;
  const ToolResponse down = b.send(tool_input::PointerDown{}, 3, 4);
  EXPECT_TRUE(down.consumed);
  EXPECT_EQ(down.update_after_ms, kRedrawAfterMs);
  ASSERT_EQ(down.events.size(), 1u);
  EXPECT_EQ(down.events[0].name, "preview");
  // The colour is stored as floats, and 0.94f widened to double is 0.9399999976158142. The JSON is
  // compared exactly.
  const Json expected_laser{{"x", 3.0}, {"y", 4.0}, {"color", Json::array({0.9399999976158142, 0.27000001072883606,
                                                                          0.27000001072883606})}};
  EXPECT_EQ(*down.events[0].payload, (Json{{"laser", expected_laser}}));
  EXPECT_TRUE(b.preview.dirty);

  b.clock.set(10'100);
  b.send(held_move(), 5, 6);
  EXPECT_EQ(b.points(), 2u);
  const ToolResponse up = b.send(tool_input::PointerUp{}, 5, 6);
  EXPECT_TRUE(up.consumed);
  EXPECT_EQ(up.update_after_ms, kRedrawAfterMs);
  EXPECT_TRUE(up.events.empty());

  // The first point is now 2099 ms old and gone, the second 1999 ms and still there. The release
  // added none.
  b.clock.set(12'099);
  EXPECT_EQ(b.tool.update(b.ctx).update_after_ms, kRedrawAfterMs);
  EXPECT_EQ(b.points(), 1u);
  // At exactly 2000 ms the last point goes too. No further update is asked for, and the emptied
  // trail is removed from the map.
  b.clock.set(12'100);
  const ToolResponse gone = b.tool.update(b.ctx);
  EXPECT_FALSE(gone.update_after_ms);
  EXPECT_FALSE(gone.consumed);
  EXPECT_TRUE(b.world.resource<LaserTrails>()->trails.empty());
}

TEST(LaserTool, MovesWithoutAPressSendCursorsAndDrawNothing) {
  LaserBoard b;
  const ToolResponse move = b.send(tool_input::PointerMove{}, 7, 8);
  EXPECT_FALSE(move.consumed);
  EXPECT_FALSE(move.update_after_ms);
  ASSERT_EQ(move.events.size(), 1u);
  EXPECT_EQ(*move.events[0].payload, (Json{{"cursor", Json{{"x", 7.0}, {"y", 8.0}}}, {"mode", "cursor"}}));
  EXPECT_EQ(b.points(), 0u);
  EXPECT_FALSE(b.send(tool_input::KeyDown{}, 7, 8).consumed);
}

TEST(LaserTool, DeactivationEndsTheStroke) {
  LaserBoard b;
  b.send(tool_input::PointerDown{}, 0, 0);
  b.tool.on_deactivate(b.ctx);
  b.tool.on_activate(b.ctx);
  // A held button does not resume the stroke after the tool returns; that takes a new press.
  EXPECT_FALSE(b.send(held_move(), 1, 1).consumed);
  EXPECT_EQ(b.points(), 1u);
  b.send(tool_input::PointerDown{}, 2, 2);
  b.send(held_move(), 3, 3);
  // The clock stands still, so the old point has not faded: one from before, one from the press
  // and one from the move.
  EXPECT_EQ(b.points(), 3u);
}

}  // namespace laser_cases
}  // namespace varkel_editor::tools::laser
