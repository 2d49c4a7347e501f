// The task-card tool: a press places a card selected and in title editing, a spawn asked for
// in the options places one in the middle of the view, Escape leaves without one.
#include <varkel_plugin_task_card/tool.hpp>

#include <gtest/gtest.h>

#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_plugin_task_card/factory.hpp>

#include "task_card_world.hpp"

namespace varkel_plugin_task_card::tool {
namespace {

using testing::parse;
using varkel_base::json::Json;
using varkel_core::testing::ToolHarness;
using varkel_core::tools::tool_input::KeyDown;
using varkel_core::tools::tool_input::PointerDown;

// Button 0 is the primary one and 2 the right one; the other fields keep their defaults.
PointerDown press(std::uint16_t button) {
  PointerDown down;
  down.button = button;
  return down;
}

// The press answers with a request only: the card exists once its record has been read, which the
// second half does with the real factory.
TEST(TaskCardTool, APrimaryPressPlacesAnUntitledCardBeingEdited) {
  ToolHarness<TaskCardTool> h;
  const auto response = h.at(100.0f, 50.0f, press(0));
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  const auto& spawn = response.spawn_requests[0];
  ASSERT_EQ(spawn.components.size(), 1u);
  // The record carries the pressed point as the card's position and an empty title, which the user
  // fills in while editing.
  EXPECT_EQ(spawn.components[0], parse(R"({"type": "task-card", "title": "", "color": "#4C6FFF", "width": 340,
                                          "height": 168, "x": 100.0, "y": 50.0, "zIndex": 1})"));
  EXPECT_TRUE(spawn.select);
  EXPECT_TRUE(spawn.enter_interactive);
  EXPECT_EQ(response.switch_tool, "select");

  // Read as a card 340 wide whose height is that of an untitled card.
  testing::CardWorld w;
  const auto card = w.world.spawn_empty();
  ASSERT_TRUE(w.factory.add_to_entity(w.world, card, spawn.components[0]));
  EXPECT_EQ(w.get<components::TaskCard>(card).width, 340.0f);
  // The record's 168 does not last: with an empty title the height is one font size plus paddings,
  // 17 + 2 × 1.36 + 1.4 × 17 = 43.52.
  EXPECT_FLOAT_EQ(w.get<components::TaskCard>(card).height, 43.52f);

  // Another button leaves the tool active and the event unconsumed.
  const auto right = h.at(100.0f, 50.0f, press(2));
  EXPECT_TRUE(right.spawn_requests.empty());
  EXPECT_FALSE(right.consumed);
  EXPECT_FALSE(right.switch_tool);
}

// The options are applied one after another to the same tool, so each step also shows that a
// rejected value leaves the earlier colour in place.
TEST(TaskCardTool, ColourOptionKeepsItsTextAndIgnoresBlanks) {
  ToolHarness<TaskCardTool> h;
  h.tool.apply_options(parse(R"({"color": "  "})"));
  EXPECT_EQ(h.tool.colour(), "#4C6FFF");
  h.tool.apply_options(parse(R"({"color": " #FF0000 "})"));
  EXPECT_EQ(h.tool.colour(), " #FF0000 ");
  // Values of the wrong type are passed over: 5 is no colour text, and "yes" is not the boolean
  // true, so the update below spawns nothing.
  h.tool.apply_options(parse(R"({"color": 5, "spawn": "yes"})"));
  EXPECT_EQ(h.tool.colour(), " #FF0000 ");
  EXPECT_TRUE(h.tool.update(h.ctx).spawn_requests.empty());
  // The spaces around the colour reach the record too; blankness is tested without trimming what
  // is stored.
  EXPECT_EQ(h.at(0.0f, 0.0f, press(0)).spawn_requests[0].components[0]["color"], " #FF0000 ");
}

TEST(TaskCardTool, ASpawnAskedForPlacesOneCardAtTheViewCentre) {
  ToolHarness<TaskCardTool> h;
  // The camera's position is the middle of the view, and no pointer event is needed for this way
  // of placing.
  h.input.camera_position = {300.0f, -20.0f};
  h.tool.apply_options(parse(R"({"spawn": true})"));
  const auto first = h.tool.update(h.ctx);
  ASSERT_EQ(first.spawn_requests.size(), 1u);
  EXPECT_EQ(first.spawn_requests[0].components[0]["x"], 300.0);
  EXPECT_EQ(first.spawn_requests[0].components[0]["y"], -20.0);
  EXPECT_TRUE(first.spawn_requests[0].enter_interactive);
  // The first update uses the request up. If it stayed set, each further update would place
  // another card.
  EXPECT_TRUE(h.tool.update(h.ctx).spawn_requests.empty());
}

TEST(TaskCardTool, EscapeLeavesWithoutACard) {
  ToolHarness<TaskCardTool> h;
  KeyDown escape;
  escape.key = "Escape";
  const auto response = h.at(0.0f, 0.0f, escape);
  EXPECT_TRUE(response.spawn_requests.empty());
  EXPECT_EQ(response.switch_tool, "select");
  // Other keys pass through unconsumed.
  KeyDown other;
  other.key = "a";
  EXPECT_FALSE(h.at(0.0f, 0.0f, other).consumed);
}

}  // namespace
}  // namespace varkel_plugin_task_card::tool
