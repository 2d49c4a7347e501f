/*
 * Exercises the render host, which ties together the camera, the tools, the world systems, the
 * plugins, the commits and the events sent to the UI. The tests set up the world through the
 * fixture, run frames at chosen times, and then look at the host, at the fake runtime's record of
 * its calls, and at the events received. Events are queued until a frame or an explicit flush
 * delivers them, so many tests first flush and clear what construction left behind. World changes
 * made through a raw pointer carry no change mark, and several tests use that to see whether a
 * pass really ran.
 */
#include <varkel_editor/host/render_host.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_core/yrs_map/mutation.hpp>

#include <varkel_base/testing/captured_log.hpp>

#include "host_fixture.hpp"

namespace varkel_editor::host::testing {
namespace {

namespace runtime_resources = varkel_core::components::runtime_resources;
using varkel_core::components::BackLayer;
using varkel_core::components::InteractiveChanged;
using varkel_core::components::ZIndex;
using varkel_core::components::ZOrder;

// A fresh host, runtime, clock and event list for each test; the members come from the shared
// fixture.
class RenderHostTest : public HostFixture, public ::testing::Test {};

TEST_F(RenderHostTest, ConstructionActivatesSelectAnnouncesItOnceAndSizesTheView) {
  EXPECT_EQ(host->tools.active(), "select");
  EXPECT_EQ(host->camera_rig.camera.viewport_width, 1280.0f);
  EXPECT_EQ(host->camera_rig.camera.viewport_height, 720.0f);
  EXPECT_EQ(host->physical_size, (std::array<std::uint32_t, 2>{1280, 720}));
  EXPECT_EQ(runtime->resizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1280, 720}}));
  EXPECT_TRUE(host->render_requested);
  // The tool event was queued during construction and arrives only with this flush.
  host->flush_ui_events();
  ASSERT_EQ(names(), std::vector<std::string>{"tool"});
  EXPECT_EQ(*events[0].payload, (Json{{"tool", "select"}}));
}

// The camera moves by the real time between frames; the world systems see a step kept
// within [1/240, 0.05] s.
TEST_F(RenderHostTest, TimeStepDrivesTheCameraUnclampedAndTheWorldClamped) {
  // A time for the next frame, with the step that the camera and the world should each see. The
  // previous frame is at 1000 ms in each row.
  struct Case {
    double next_ms;
    float camera_elapsed;
    float frame_delta;
  };
  const Case cases[] = {
      {1000.0 + 10000.0, 0.5f, 0.05f},       // ten seconds: the transition ends at once
      {1000.0 - 5000.0, 0.0f, 1.0f / 240.0f},  // the clock went back
      {1000.0 + 20.0, 0.02f, 0.02f},
  };
  for (const Case& c : cases) {
    host->last_frame_ms = 1000.0;
    // Each row needs a transition in progress, since the camera's step is read from how far that
    // has run.
    host->pan_to_viewport(3000, 0, 1);
    frame_at(c.next_ms);
    SCOPED_TRACE(c.next_ms);
    // A transition lasts half a second, so a step that long or longer finishes it and leaves no
    // elapsed time to compare.
    const bool ended = c.camera_elapsed >= 0.5f;
    EXPECT_EQ(host->camera_rig.viewport.transition_running(), !ended);
    if (!ended) {
      EXPECT_FLOAT_EQ(host->camera_rig.viewport.elapsed, c.camera_elapsed);
    }
    EXPECT_EQ(host->world.resource<runtime_resources::FrameDeltaSeconds>()->value, c.frame_delta);
    // The new time is taken over even when the clock went back; otherwise later frames would keep
    // measuring from a moment still ahead of them.
    EXPECT_EQ(host->last_frame_ms, c.next_ms);
  }
}

TEST_F(RenderHostTest, TransitionPhasesReachTheCameraTheInputAndTheWorld) {
  // 5000 units away at zoom 1: zoom out to 1/6 for the first quarter, pan, zoom back in.
  host->pan_to_viewport(5000, 0, 1);
  frame_at(1000 + 125);  // a quarter of 0.5 s
  EXPECT_NEAR(host->camera_rig.camera.zoom, 1.0f / 6.0f, 1e-6);
  // The first quarter changes the zoom alone, so the centre has not moved yet.
  EXPECT_EQ(host->camera_rig.camera.centre_x, 0.0f);
  frame_at(1000 + 250);  // half way: the pan eased to 0.875 of the way
  // The centre is at 4375 of 5000 units by now, well past the middle, because the pan slows down
  // towards its end.
  EXPECT_NEAR(host->camera_rig.camera.centre_x, 5000.0f * 0.875f, 0.01);
  // Tools read the input state and world systems read the viewport resource. Both must hold this
  // frame's camera, or pointer positions and visibility would be worked out for the previous one.
  EXPECT_EQ(host->input_state.camera_position.x, host->camera_rig.camera.centre_x);
  EXPECT_EQ(host->input_state.zoom, host->camera_rig.camera.zoom);
  EXPECT_EQ(host->world.resource<runtime_resources::CameraViewport>()->center.x, host->camera_rig.camera.centre_x);
  frame_at(1000 + 500);
  // The end values are exact, not just near: the last step sets the target itself, without
  // leftover rounding.
  EXPECT_EQ(host->camera_rig.camera.centre_x, 5000.0f);
  EXPECT_EQ(host->camera_rig.camera.zoom, 1.0f);
  EXPECT_FALSE(host->camera_rig.viewport.transition_running());
  // The draw also received the final camera.
  EXPECT_EQ(runtime->ticks.back().camera, host->camera_rig.camera);

  // A target in view at the same zoom pans at that zoom for the first half.
  host->pan_to_viewport(5100, 50, 1);
  // This transition began at 1500, so the frame is again a quarter of the way in. The centre
  // already moves, because there is no zoom-out phase before the pan.
  frame_at(1000 + 500 + 125);
  EXPECT_EQ(host->camera_rig.camera.zoom, 1.0f);
  EXPECT_GT(host->camera_rig.camera.centre_x, 5000.0f);
  EXPECT_LT(host->camera_rig.camera.centre_x, 5100.0f);
}

TEST_F(RenderHostTest, ZOrderPassRunsInFullForGeometryForLayersAloneOrNotAtAll) {
  auto& world = host->world;
  // The two boxes overlap and share a layer; the levels 1 and 2 follow the order in which they
  // were spawned.
  const EntityId a = world.spawn(BoundingBox{{0, 0}, {10, 10}}, Transform{});
  const EntityId b = world.spawn(BoundingBox{{0, 0}, {10, 10}}, Transform{{5, 5}});
  frame_at(1010);
  EXPECT_EQ(world.get<ZOrder>(a)->value, 1u);
  EXPECT_EQ(world.get<ZOrder>(b)->value, 2u);

  // A level written behind the system's back shows which pass ran.
  world.get_mut<ZOrder>(b)->value = 99;
  frame_at(1020);  // nothing changed: no pass
  EXPECT_EQ(world.get<ZOrder>(b)->value, 99u);

  // The marker moves the element to layer 0, yet the planted 99 survives, so the levels were not
  // recomputed.
  ASSERT_TRUE(world.insert(b, BackLayer{}));
  frame_at(1030);  // a layer marker alone: layers only
  EXPECT_EQ(world.get<ZIndex>(b)->layer, 0u);
  EXPECT_EQ(world.get<ZOrder>(b)->value, 99u);

  // Moving the other element is enough: a full pass recomputes the levels of both. The element in
  // the back layer is alone there and gets level 1.
  ASSERT_TRUE(world.insert(a, Transform{{1, 1}}));
  frame_at(1040);  // geometry changed: the full pass levels the back layer afresh
  EXPECT_EQ(world.get<ZOrder>(b)->value, 1u);
}

// A world system that adds an overlay every frame.
struct OverlaySystem final : varkel_core::systems::WorldSystem {
  // It adds without ever clearing, so if the host did not remove these overlays they would pile up
  // frame by frame.
  void update(VoskWorld&, PreviewState& preview) override {
    preview.add_overlay(varkel_core::preview::WorldRect{0, 0, 1, 1});
  }
};

TEST_F(RenderHostTest, WorldSystemOverlaysLastOneFrameToolOverlaysStay) {
  host->world_systems.push_back(std::make_unique<OverlaySystem>());
  select_tool->overlay_on_update = true;
  frame_at(1010);
  // One overlay comes from the world system and one from the tool. The runtime counted them at the
  // draw, before the host removed the first.
  EXPECT_EQ(runtime->ticks.back().overlays, 2u);  // the draw sees both
  ASSERT_EQ(host->preview().overlays.size(), 1u);
  // The overlay that stays is the screen rectangle of the tool, not the world rectangle of the
  // system.
  EXPECT_TRUE(std::holds_alternative<varkel_core::preview::ScreenRect>(host->preview().overlays[0]));
}

TEST_F(RenderHostTest, ToolUpdateRunsEachFrameExceptWhilePanning) {
  select_tool->answer_on_update = true;
  host->flush_ui_events();
  events.clear();
  log.clear();
  frame_at(1010);
  EXPECT_EQ(log, (std::vector<std::string>{"select:update"}));
  EXPECT_EQ(names(), std::vector<std::string>{"select:answer"});  // its answer was handled
  // While the camera is being panned the tool is not updated, so there is no answer to handle and
  // no event.
  host->camera_rig.panning = true;
  log.clear();
  events.clear();
  frame_at(1020);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(RenderHostTest, GroupBoundsAreKeptOnlyWhenSomethingChanged) {
  auto& world = host->world;
  const EntityId group = world.spawn(varkel_core::components::Group{});
  const EntityId member = world.spawn(Element{}, BoundingBox{{0, 0}, {10, 10}}, Transform{{20, 30}},
                                      varkel_core::components::GroupMember{group});
  ASSERT_TRUE(world.insert(group, varkel_core::components::GroupMembers{{member}}));
  frame_at(1010);
  ASSERT_NE(world.get<BoundingBox>(group), nullptr);
  // The box is in world units, the member's box moved by its position, so the group's own
  // transform stays at identity. A shifted transform would move the box twice.
  EXPECT_EQ(*world.get<BoundingBox>(group), (BoundingBox{{20, 30}, {30, 40}}));
  EXPECT_EQ(*world.get<Transform>(group), Transform{});

  // Moved without a change mark: the tracker is empty, so the box is not recomputed.
  world.get_mut<Transform>(member)->position = {50, 50};
  frame_at(1020);
  EXPECT_EQ(*world.get<BoundingBox>(group), (BoundingBox{{20, 30}, {30, 40}}));
  // Only the mark is added, the position is already the new one; this alone makes the next frame
  // recompute the box.
  world.dirty.mark_component_changed<Transform>(member);
  frame_at(1030);
  EXPECT_EQ(*world.get<BoundingBox>(group), (BoundingBox{{50, 50}, {60, 60}}));

  // The only member goes: an empty list, and the stored box stays.
  ASSERT_TRUE(world.despawn(member));
  frame_at(1040);
  // The frame removes the dead member from the list. With no members left there is nothing to
  // measure, so the last box is kept instead of an empty one.
  EXPECT_TRUE(world.get<varkel_core::components::GroupMembers>(group)->members.empty());
  EXPECT_EQ(*world.get<BoundingBox>(group), (BoundingBox{{50, 50}, {60, 60}}));
}

// The box a focus gives a group is the world's own upkeep: logged once, nothing committed.
TEST_F(RenderHostTest, FocusingAGroupWithoutABoxGivesItOneAndFramesIt) {
  auto& world = host->world;
  const EntityId group = world.spawn(varkel_core::components::Group{});
  const EntityId member = world.spawn(Element{}, BoundingBox{{0, 0}, {10, 10}}, Transform{{20, 30}},
                                      varkel_core::components::GroupMember{group});
  ASSERT_TRUE(world.insert(group, varkel_core::components::GroupMembers{{member}}));
  // Events from construction may already be there; only those that come after this point are
  // checked for a commit.
  const auto before = events.size();
  {
    // The inner scope ends this capture before the second one further down begins.
    const varkel_base::testing::CapturedLog log("varkel_editor::host", spdlog::level::info);
    host->focus_entity(group);
    EXPECT_EQ(log.lines(), std::vector<std::string>{fmt::format(
                               "host.ensure_group_bounds entity={} inserted_bounds=true", group.to_bits())});
  }
  ASSERT_NE(world.get<BoundingBox>(group), nullptr);
  // Four seconds is far longer than the transition, so the camera has arrived at (25, 35), the
  // centre of the box from (20, 30) to (30, 40).
  frame_at(5000);
  EXPECT_FLOAT_EQ(host->camera_rig.camera.centre_x, 25.0f);
  EXPECT_FLOAT_EQ(host->camera_rig.camera.centre_y, 35.0f);
  for (std::size_t i = before; i < events.size(); ++i) EXPECT_NE(events[i].name, "world_commit");
  const varkel_base::testing::CapturedLog again("varkel_editor::host", spdlog::level::info);
  // The group has its box now, so a second focus has nothing to insert and logs nothing.
  host->focus_entity(group);
  EXPECT_TRUE(again.lines().empty());
}

TEST_F(RenderHostTest, InteractiveChangesAreLoweredAndAnnouncedOnce) {
  // The flag starts raised, as if the entity had just changed during editing. It is also selected
  // and on the interactive stack.
  const EntityId editing = host->world.spawn(InteractiveChanged{true});
  host->preview().interactive_stack = {editing};
  host->preview().selection = {editing};
  host->flush_ui_events();
  events.clear();
  frame_at(1010);
  // The first frame lowers the flag and announces the change; the second finds it lowered and must
  // stay silent.
  frame_at(1020);
  EXPECT_FALSE(host->world.get<InteractiveChanged>(editing)->changed);
  const auto announced = std::ranges::count_if(events, [](const UIEvent& event) {
    return event.name == "selection" && event.payload->at("reason") == "interactive_changed" &&
           event.payload->at("selection").size() == 1;
  });
  EXPECT_EQ(announced, 1);
}

TEST_F(RenderHostTest, FrameDeliversPluginEventsAfterTheFrameCommit) {
  host->flush_ui_events();
  events.clear();
  const EntityId shown = host->world.spawn(Element{}, BoundingBox{{0, 0}, {10, 10}}, Transform{});
  varkel_core::ui_event::raise(host->world, UIEvent{"audio_click", Json{{"n", 1}}});
  varkel_core::ui_event::raise(host->world,
                               UIEvent{"selection", Json{{"selection", {{{"id", shown.to_bits()}}}}}});
  // The action is added after the two events were raised but is delivered before them: the UI
  // learns of the committed change first.
  varkel_core::world_commit::append_world_commit_action(host->world, Json{{"forward", Json::array()}});
  frame_at(1010);
  ASSERT_EQ(names(), (std::vector<std::string>{"world_commit", "audio_click", "selection"}));
  EXPECT_EQ(events[0].payload->at("actions").size(), 1u);
  EXPECT_TRUE(events[2].payload->contains("overall_bounds"));  // augmented as queued
  // The commit also became one undo step.
  EXPECT_EQ(host->commits.history.undo_stack.size(), 1u);

  events.clear();
  frame_at(1020);  // nothing due, nothing queued: no commit
  EXPECT_TRUE(events.empty());
}

// Tests for edits that are held back and merged before they are committed. The window is 800 ms,
// counted from the frame that follows the latest edit.
class DebouncedCommits : public RenderHostTest {
 protected:
  DebouncedCommits() {
    host->flush_ui_events();
    events.clear();
    entity = host->world.spawn_empty();
  }
  static Json text(const char* s) { return Json{{"type", "test.text"}, {"text", s}}; }
  // Recording takes no time of its own; the frame run right after it is what places the edit on
  // the clock.
  void edit(const char* before, const char* after, double at_ms) {
    varkel_core::world_commit::record_debounced_commit(host->world, entity, text(before), text(after));
    frame_at(at_ms);
  }
  // One entry per commit event, each holding that commit's array of actions. This lets a test tell
  // two commits from one commit with two actions.
  std::vector<Json> commit_actions() const {
    std::vector<Json> out;
    for (const auto& event : events) {
      if (event.name == "world_commit") out.push_back(event.payload->at("actions"));
    }
    return out;
  }

  EntityId entity;
};

TEST_F(DebouncedCommits, ThreeEditsInTheWindowGiveOneAction) {
  edit("v0", "v1", 1000);
  edit("v1", "v2", 1300);
  edit("v2", "v3", 1600);
  // Cleared so that the check below sees a request made by the frame itself. Without such a
  // request, an idle board would not draw again and the edit would stay pending.
  host->render_requested = false;
  frame_at(2399);
  EXPECT_TRUE(commit_actions().empty());
  EXPECT_TRUE(host->render_requested);  // still pending: another frame is wanted
  // The last edit was at 1600, so 2400 is the first moment at which the full 800 ms have passed.
  frame_at(2400);
  const auto commits = commit_actions();
  ASSERT_EQ(commits.size(), 1u);
  ASSERT_EQ(commits[0].size(), 1u);
  // The merged action goes from the state before the first edit to the state after the last; v1
  // and v2 appear in neither direction, so one undo returns to v0.
  EXPECT_EQ(commits[0][0]["inverse"][0]["component"], text("v0"));
  EXPECT_EQ(commits[0][0]["forward"][0]["component"], text("v3"));
  // Completed as emitted: the document mutations of its forward command.
  const auto forward = varkel_core::world_command::from_json(commits[0][0]["forward"][0]);
  ASSERT_TRUE(forward.has_value());
  EXPECT_EQ(events[0].payload->at("ops"), varkel_core::yrs_map::mutation::list_to_json(
                                              varkel_core::yrs_map::mutation::to_mutations(
                                                  *forward, host->component_registry.get())));
}

TEST_F(DebouncedCommits, AnEditLateInTheWindowRestartsIt) {
  edit("v0", "v1", 1000);
  edit("v1", "v2", 1700);
  // 1000 + 800 is 1800, but the edit at 1700 moved the deadline to 2500.
  frame_at(1800);  // due by the first edit, but the window began again at 1700
  EXPECT_TRUE(commit_actions().empty());
  frame_at(2500);
  EXPECT_EQ(commit_actions().size(), 1u);
}

TEST_F(DebouncedCommits, AForcedFlushCommitsAtOnceAndClosingLosesNothing) {
  edit("v0", "v1", 1000);
  // The edit is committed without waiting for a frame or for the rest of the window.
  host->commit_pending_edits();
  ASSERT_EQ(commit_actions().size(), 1u);
  EXPECT_EQ(host->commits.history.undo_stack.size(), 1u);

  edit("v1", "v2", 1100);
  // Drops the first commit, so the one counted after the reset can only come from closing.
  events.clear();
  // The event list belongs to the fixture and outlives the host, so it can still be read after the
  // host is destroyed.
  host.reset();  // the board closes inside the window
  ASSERT_EQ(commit_actions().size(), 1u);
  EXPECT_EQ(commit_actions()[0][0]["forward"][0]["component"], text("v2"));
}

TEST_F(RenderHostTest, FocusBoundsFillsEightyTwoPercentOfTheView) {
  // A box and the zoom it should be framed at. The zoom is the smaller of the two that make the
  // width and the height fill 82 percent, kept between 0.02 and 4.
  struct Case {
    BoundingBox box;
    float zoom;
  };
  // In the first row the width gives 1.0496 and the height 0.82 * 720 / 500 = 1.1808, so the
  // smaller one applies. The last row would need about 0.0006 and is held at the lower limit. A
  // side of zero sets no bound and must not lead to a division by zero.
  const Case cases[] = {
      {{{0, 0}, {1000, 500}}, 0.82f * 1280.0f / 1000.0f},  // 1.0496: the width decides
      {{{5, 5}, {5, 5}}, 4.0f},                            // a zero box: the largest zoom
      {{{0, 0}, {0, 1000}}, 0.82f * 720.0f / 1000.0f},     // a zero width: the height decides
      {{{0, 0}, {1e6f, 1e6f}}, 0.02f},
  };
  for (const Case& c : cases) {
    host->render_requested = false;
    host->focus_bounds(c.box);
    // The transition's target is read directly, so no frame is needed.
    EXPECT_FLOAT_EQ(host->camera_rig.viewport.to_zoom, c.zoom);
    EXPECT_EQ(host->camera_rig.viewport.to_x, c.box.center().x);
    EXPECT_EQ(host->camera_rig.viewport.to_y, c.box.center().y);
    EXPECT_TRUE(host->render_requested);
  }
}

TEST_F(RenderHostTest, ResizeKeepsEverySideAtLeastOneAndAnnouncesTheViewportChange) {
  host->preview().selection = {host->world.spawn(Element{}, BoundingBox{{0, 0}, {10, 10}}, Transform{})};
  host->flush_ui_events();
  events.clear();
  // The first pair is the logical size and the second the physical one. Only the physical size is
  // raised to 1, since it is what the runtime's surface gets; the camera keeps the real logical 0.
  host->resize(0, 0, 0, 0, 2.0f);
  EXPECT_EQ(host->physical_size, (std::array<std::uint32_t, 2>{1, 1}));
  EXPECT_EQ(runtime->resizes.back(), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
  EXPECT_EQ(host->scale_factor, 2.0f);
  EXPECT_EQ(host->camera_rig.camera.viewport_width, 0.0f);
  EXPECT_EQ(host->camera_rig.viewport.width, 0.0f);
  host->flush_ui_events();
  // The selection's place on screen depends on the viewport, so a resize has to send it again.
  ASSERT_EQ(names(), std::vector<std::string>{"selection_update"});
  EXPECT_EQ(events[0].payload->at("reason"), "viewport_changed");

  // At scale 2 the input state works with 640 by 360 while the runtime gets the 1280 by 720
  // physical pixels.
  host->resize(640, 360, 1280, 720, 2.0f);
  EXPECT_EQ(host->input_state.viewport_size, (varkel_core::Vec2{640, 360}));
  EXPECT_EQ(runtime->resizes.back(), (std::pair<std::uint32_t, std::uint32_t>{1280, 720}));
}

TEST_F(RenderHostTest, SetToolSwitchesRerunsTheSameToolAndIgnoresUnknownNames) {
  host->flush_ui_events();
  events.clear();
  log.clear();

  host->render_requested = false;
  // Naming the active tool again is not ignored: it first gets the options, then is deactivated
  // and activated, so that it starts over with them.
  host->set_tool("select", Json{{"selectionMode", "lasso"}});
  EXPECT_EQ(log, (std::vector<std::string>{R"(select:options:{"selectionMode":"lasso"})", "select:deactivate",
                                           "select:activate"}));
  EXPECT_TRUE(host->render_requested);

  log.clear();
  host->render_requested = false;
  // An unknown name leaves the current tool running and asks for no frame.
  host->set_tool("no-such-tool", Json::object());
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(host->render_requested);
  EXPECT_EQ(host->tools.active(), "select");

  host->set_tool("laser", Json::object());
  host->flush_ui_events();
  // Three calls give one event, because restarting the same tool and naming an unknown one do not
  // change which tool is active.
  ASSERT_EQ(names(), std::vector<std::string>{"tool"});  // only the real change is announced
  EXPECT_EQ(*events[0].payload, (Json{{"tool", "laser"}}));
}

TEST_F(RenderHostTest, SetPluginConfigStoresConfiguresForcesAndRaisesTheRebuild) {
  auto grid = std::make_unique<FakePlugin>("grid", /*full_rebuild=*/true);
  // The runtime takes ownership below; this plain pointer stays valid as long as the plugin
  // remains in its list.
  FakePlugin* plugin = grid.get();
  runtime->plugin_list.push_back(std::move(grid));
  const Json config{{"gridType", "dots"}, {"backgroundColor", "#ffffff"}};

  host->render_requested = false;
  host->set_plugin_config("grid", config);
  EXPECT_EQ(host->world.resource<runtime_resources::PluginConfigs>()->configs.at("grid"), config);
  EXPECT_EQ(plugin->configs, std::vector<Json>{config});
  EXPECT_EQ(runtime->forced, std::vector<std::string>{"grid"});
  // This plugin asks for a full rebuild, which runs over a countdown of frames rather than in one.
  EXPECT_EQ(runtime->countdown, 2u);
  EXPECT_TRUE(host->render_requested);

  runtime->countdown = 3;  // a longer rebuild already running is not shortened
  host->set_plugin_config("grid", config);
  EXPECT_EQ(runtime->countdown, 3u);

  host->render_requested = false;
  // The config is stored although no plugin has that name, so it can be found later. Nothing is
  // configured or forced: the two entries come from the calls for the grid.
  host->set_plugin_config("nobody", Json{{"a", 1}});
  EXPECT_EQ(host->world.resource<runtime_resources::PluginConfigs>()->configs.at("nobody"), (Json{{"a", 1}}));
  EXPECT_EQ(runtime->forced.size(), 2u);
  EXPECT_TRUE(host->render_requested);
}

TEST_F(RenderHostTest, PrivacyModeReachesEveryPluginsNextUpdate) {
  // Switched on a board already drawn: nothing of the plugins' own changed, yet the texts they
  // lay out must be hidden on the next frame.
  runtime->plugin_list.push_back(std::make_unique<FakePlugin>("text"));
  runtime->plugin_list.push_back(std::make_unique<FakePlugin>("sticker"));
  // One frame is drawn first so that the marks left by construction are used up and cannot satisfy
  // the checks below.
  frame_at(clock.now_ms() + 16);
  host->render_requested = false;
  host->set_privacy_mode(true);
  const auto* mode = host->world.resource<runtime_resources::PrivacyMode>();
  ASSERT_NE(mode, nullptr);
  EXPECT_TRUE(mode->enabled);
  EXPECT_EQ(mode->user_id, "");
  // Marking everything changed covers the world's side, and forcing each plugin covers those that
  // would otherwise skip an update because nothing of theirs changed.
  EXPECT_TRUE(host->world.dirty.all_changed);
  EXPECT_EQ(runtime->forced, (std::vector<std::string>{"text", "sticker"}));
  EXPECT_TRUE(host->render_requested);
}

TEST_F(RenderHostTest, ManyRenderRequestsInOneFrameGiveOneDraw) {
  // The board session's driver: read and clear the flag once per frame, draw when it was set.
  const auto drive = [&] {
    // The flag is cleared before the frame is drawn, so a request made during the frame is kept
    // for the next one.
    if (!std::exchange(host->render_requested, false)) return;
    frame_at(clock.now_ms() + 16);
  };
  // Uses up the request made by construction, which would otherwise be counted below.
  drive();
  const std::size_t before = runtime->ticks.size();
  for (int i = 0; i < 10; ++i) host->request_render();
  host->request_render_with_delay(350);
  drive();
  drive();
  // Eleven requests and two turns of the driver add one draw in total.
  EXPECT_EQ(runtime->ticks.size(), before + 1);
}

// Any one of three conditions is enough: pending work in the runtime, a rebuild countdown above
// zero, or a plugin that animates. Each is set while the others are off.
TEST_F(RenderHostTest, ContinuousUpdatesFollowTheRuntimeAndThePlugins) {
  EXPECT_FALSE(host->needs_continuous_update());
  runtime->pending = true;
  EXPECT_TRUE(host->needs_continuous_update());
  runtime->pending = false;
  runtime->countdown = 1;
  EXPECT_TRUE(host->needs_continuous_update());
  runtime->countdown = 0;
  auto animated = std::make_unique<FakePlugin>("animation");
  animated->continuous = true;
  runtime->plugin_list.push_back(std::move(animated));
  EXPECT_TRUE(host->needs_continuous_update());
}

TEST_F(RenderHostTest, ViewportEventCarriesTheCamera) {
  host->flush_ui_events();
  events.clear();
  // These values have exact float and double forms, so the JSON can be compared for equality.
  host->camera_rig.camera.centre_x = 12.5f;
  host->camera_rig.camera.centre_y = -4.0f;
  host->camera_rig.camera.zoom = 2.0f;
  host->emit_viewport(true);
  host->flush_ui_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "viewport");
  EXPECT_EQ(*events[0].payload, (Json{{"interactive", true}, {"x", 12.5}, {"y", -4.0}, {"zoom", 2.0}}));
}

TEST_F(RenderHostTest, DespawnedEntitiesLeaveTheSelection) {
  auto& world = host->world;
  const EntityId a = world.spawn_empty(), b = world.spawn_empty(), c = world.spawn_empty();
  host->preview().selection = {a, b, c};
  host->flush_ui_events();
  events.clear();
  host->remove_despawned_from_selection();
  host->flush_ui_events();
  EXPECT_TRUE(events.empty());  // nothing gone: nothing to say

  ASSERT_TRUE(world.despawn(b));
  host->remove_despawned_from_selection();
  // The survivors keep their order, and the dead entity is dropped from the middle.
  EXPECT_EQ(host->preview().selection, (std::vector<EntityId>{a, c}));
  host->flush_ui_events();
  ASSERT_EQ(names(), std::vector<std::string>{"selection"});
  // As long as something is left, the toolbar is asked to show again for the smaller selection.
  EXPECT_EQ(events[0].payload->at("reason"), "toolbar_show");
  EXPECT_EQ(events[0].payload->at("selection").size(), 2u);

  host->preview().selection = {a};
  // An overlay drawn for the selection would be left hanging once its entity is gone; emptying the
  // selection must clear it too.
  host->preview().add_overlay(varkel_core::preview::WorldRect{});
  ASSERT_TRUE(world.despawn(a));
  host->flush_ui_events();
  events.clear();
  host->remove_despawned_from_selection();
  EXPECT_TRUE(host->preview().overlays.empty());
  host->flush_ui_events();
  ASSERT_EQ(names(), std::vector<std::string>{"selection"});
  // With nothing left the reason changes to hiding the toolbar, and the event carries an empty
  // list rather than being left out.
  EXPECT_EQ(events[0].payload->at("reason"), "toolbar_hide");
  EXPECT_TRUE(events[0].payload->at("selection").empty());
}

}  // namespace
}  // namespace varkel_editor::host::testing
