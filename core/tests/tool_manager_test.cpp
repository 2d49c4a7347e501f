/*
 * Feeds host input events to a ToolManager and checks which tool receives them, which one becomes
 * active and what the shared input state holds afterwards. The fixture's helpers build an event
 * and pass it to route_input, which updates the InputState, handles shortcuts and gives the
 * remaining events to the active tool, whose answer comes back to the caller. The fake tools write
 * their calls into one common log, so the order of deactivation, activation and input can be
 * compared as a list.
 */
#include <varkel_core/tools/tool_manager.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/viewport.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::tools {
namespace {

using entity::EntityId;
using tool_input::MouseButton;

// The views point at string literals, so copies stay valid. A tool without a shortcut has nullopt.
struct ToolInfo {
  std::string_view name;
  std::string_view icon;
  std::optional<std::string_view> shortcut;
};

// The names, icons and shortcuts the board's tools go by; "KeyL" is shared, as the laser and
// the layout tool share it.
constexpr ToolInfo kTools[] = {
    {"select", "", "KeyV"},
    {"laser", "laser", "KeyL"},
    {"layout", "", "KeyL"},
    {"shape", "shapes", std::nullopt},
};

// The result refers into the static table and so outlives the tools that keep it. A name missing
// from the table throws, so a mistyped name fails the test at once.
const ToolInfo& info_of(std::string_view name) {
  for (const ToolInfo& info : kTools) {
    if (info.name == name) return info;
  }
  throw std::invalid_argument(std::string(name));
}

// A tool named after one of the board's tools that logs what reaches it.
class FakeTool : public Tool {
 public:
  // Holds the log by reference, so the log must outlive the tool. The tag tells apart two tools of
  // the same name.
  FakeTool(std::string_view name, std::vector<std::string>& log, int tag = 0)
      : info_(info_of(name)), log_(log), tag_(tag) {}

  std::string_view name() const override { return info_.name; }
  std::string_view icon() const override { return info_.icon; }
  std::optional<std::string_view> shortcut() const override { return info_.shortcut; }
  // Keeps the whole event for tests that look inside it, while the log gets only the tool's name
  // and the kind of call.
  ToolResponse on_input(const RawInputEvent& event, ToolContext&) override {
    events.push_back(event);
    log_.push_back(std::string(name()) + ":input");
    return answer;
  }
  void on_activate(ToolContext&) override { log_.push_back(std::string(name()) + ":activate"); }
  void on_deactivate(ToolContext&) override { log_.push_back(std::string(name()) + ":deactivate"); }

  int tag() const { return tag_; }

  std::vector<RawInputEvent> events;
  // Returned for every input until a test changes it. The default neither consumes the event nor
  // asks for a switch.
  ToolResponse answer;

 private:
  const ToolInfo& info_;
  std::vector<std::string>& log_;
  int tag_;
};

class ToolRouting : public ::testing::Test {
 protected:
  // The order matters: laser comes before layout, so it wins the first press of their shared key,
  // and it sits at index 1 of the tool list.
  ToolRouting() {
    for (std::string_view name : {"select", "laser", "layout", "shape"}) add(name);
  }
  FakeTool& add(std::string_view name, int tag = 0) {
    auto tool = std::make_unique<FakeTool>(name, log, tag);
    // Taken before the move, which empties the pointer but leaves the tool at the same address.
    FakeTool& ref = *tool;
    tools.register_tool(std::move(tool));
    return ref;
  }
  // The name must be registered, since the pointer is dereferenced without a check.
  FakeTool& tool(std::string_view name) { return dynamic_cast<FakeTool&>(*tools.get(name)); }
  bool activate(std::string_view name) { return tools.set_active(name, w, state, bounds); }
  ToolResponse send(input::InputEvent event) { return tools.route_input(event, state, camera, w, bounds); }
  ToolResponse key(std::string code, bool released = false) {
    return send(input::Key{std::move(code), "", released, false, {}});
  }
  ToolResponse pointer(input::PointerKind kind, std::uint16_t button, float x = 0, float y = 0) {
    input::Pointer p;
    p.kind = kind;
    p.button = button;
    p.x = x;
    p.y = y;
    return send(p);
  }

  world::VoskWorld w;
  bounds_provider_registry::BoundsProviderRegistry bounds;
  InputState state;
  viewport::Viewport camera;
  // Declared before the manager and so destroyed after it, because the tools inside refer to this
  // log.
  std::vector<std::string> log;
  ToolManager tools;
};

TEST_F(ToolRouting, SharedShortcutAlternatesAndSkipsTheActiveTool) {
  EXPECT_EQ(tools.active(), "");
  EXPECT_TRUE(key("KeyL").consumed);
  EXPECT_EQ(tools.active(), "laser");  // the first registered of the two
  EXPECT_TRUE(key("KeyL").consumed);
  EXPECT_EQ(tools.active(), "layout");
  EXPECT_TRUE(key("KeyL").consumed);
  EXPECT_EQ(tools.active(), "laser");
  // No input entries appear: a key press that switches tools is consumed and does not reach the
  // old or the new tool.
  EXPECT_EQ(log, (std::vector<std::string>{"laser:activate", "laser:deactivate", "layout:activate",
                                           "layout:deactivate", "laser:activate"}));
  EXPECT_TRUE(tool("laser").events.empty() && tool("layout").events.empty());

  // The active tool's own shortcut, shared with no other tool, is an ordinary key for it.
  ASSERT_TRUE(activate("select"));
  log.clear();
  // Skipping the active tool leaves no other candidate for KeyV, so the press goes on to the tool
  // as input.
  EXPECT_FALSE(key("KeyV").consumed);
  EXPECT_EQ(tools.active(), "select");
  EXPECT_EQ(log, std::vector<std::string>{"select:input"});
}

TEST_F(ToolRouting, ShortcutsWaitWhileEditingInPlace) {
  ASSERT_TRUE(activate("select"));
  // The next routed event carries this over into state.interactive. Without the block on
  // shortcuts, typing the letter into the edited element would switch tools.
  tools.preview().push_interactive(EntityId{3, 1});
  key("KeyL");
  EXPECT_TRUE(state.interactive);
  EXPECT_EQ(tools.active(), "select");
  ASSERT_EQ(tool("select").events.size(), 1u);
  EXPECT_EQ(std::get<tool_input::KeyDown>(tool("select").events[0]).code, "KeyL");
}

TEST_F(ToolRouting, EscapeReturnsToSelect) {
  ASSERT_TRUE(activate("shape"));
  // The switch is only reported in the answer. The shape tool stays active, which is why the next
  // presses still reach it.
  EXPECT_EQ(key("Escape").switch_tool, "select");  // although the shape tool ignored it
  EXPECT_EQ(tool("shape").events.size(), 1u);

  tool("shape").answer.switch_tool = "laser";  // the tool's own switch stands
  EXPECT_EQ(key("Escape").switch_tool, "laser");
  tool("shape").answer = {};
  EXPECT_EQ(key("Escape", true).switch_tool, std::nullopt);  // a key up is no Escape press

  ASSERT_TRUE(activate("select"));
  // Select is already the tool to return to, so no switch is added, but it still receives the key.
  EXPECT_EQ(key("Escape").switch_tool, std::nullopt);
  EXPECT_EQ(tool("select").events.size(), 1u);
}

TEST_F(ToolRouting, InputStateFollowsTheDevices) {
  ASSERT_TRUE(activate("select"));
  camera.x = 100;
  camera.y = 50;
  camera.zoom = 2;  // 800 × 600 view
  pointer(input::PointerKind::Down, 5, 500, 400);
  // Passed to the tool, but a sixth button is not held.
  EXPECT_EQ(std::get<tool_input::PointerDown>(tool("select").events.back()).button, 5);
  EXPECT_TRUE(state.buttons.empty());
  // Offset from the view's centre, divided by the zoom, plus the camera: (500 − 400) / 2 + 100 =
  // 150 and (400 − 300) / 2 + 50 = 100.
  EXPECT_EQ(state.world_position, (Vec2{150, 100}));
  EXPECT_EQ(state.zoom, 2.0f);

  pointer(input::PointerKind::Down, 0);
  pointer(input::PointerKind::Down, 2);
  EXPECT_TRUE(state.is_left_pressed());
  pointer(input::PointerKind::Up, 0);
  EXPECT_FALSE(state.is_left_pressed());
  EXPECT_EQ(state.buttons, std::set<MouseButton>{MouseButton::Right});
  pointer(input::PointerKind::Down, 0);
  // The event names button 0, yet Right must be released as well, or it would stay held.
  pointer(input::PointerKind::Cancel, 0);
  EXPECT_TRUE(state.buttons.empty());
  EXPECT_FALSE(state.is_left_pressed());

  key("KeyA");
  key("ShiftLeft");
  key("KeyA", true);
  EXPECT_EQ(state.keys, (std::set<std::string, std::less<>>{"ShiftLeft"}));
  EXPECT_TRUE(std::holds_alternative<tool_input::KeyUp>(tool("select").events.back()));

  // A pointer kind the host does not know reaches no tool and changes nothing.
  const std::size_t seen = tool("select").events.size();
  // Sent at (1, 1) while the last position was (0, 0), so a wrongly stored position would show
  // below.
  pointer(static_cast<input::PointerKind>(9), 0, 1, 1);
  EXPECT_EQ(tool("select").events.size(), seen);
  EXPECT_EQ(state.screen_position, (Vec2{0, 0}));
}

TEST_F(ToolRouting, RegisteringANameAgainKeepsTheSecond) {
  ASSERT_TRUE(activate("laser"));
  add("laser", 2);
  EXPECT_EQ(tools.tools().size(), 4u);
  EXPECT_EQ(tools.active(), "laser");
  EXPECT_EQ(tool("laser").tag(), 2);
  EXPECT_EQ(tools.tools()[1].get(), tools.get("laser"));  // in the place of the first
}

TEST_F(ToolRouting, ActivationResetsThePreviewEvenForTheActiveTool) {
  ASSERT_TRUE(activate("select"));
  // This reference is used across the activations, so the reset has to happen in the same object.
  PreviewState& preview = tools.preview();
  preview.selection = {EntityId{1, 1}};
  preview.add_overlay(preview::ScreenRect{});
  // Cleared so that the true seen later can only come from the activation.
  preview.dirty = false;
  log.clear();

  ASSERT_TRUE(activate("select"));
  EXPECT_EQ(log, (std::vector<std::string>{"select:deactivate", "select:activate"}));
  EXPECT_TRUE(preview.selection.empty() && preview.overlays.empty());
  EXPECT_TRUE(preview.dirty);

  // An unknown name changes nothing.
  preview.selection = {EntityId{1, 1}};
  preview.dirty = false;
  EXPECT_FALSE(activate("nothing"));
  EXPECT_EQ(tools.active(), "select");
  EXPECT_EQ(preview.selection.size(), 1u);
  EXPECT_FALSE(preview.dirty);
}

}  // namespace
}  // namespace varkel_core::tools
