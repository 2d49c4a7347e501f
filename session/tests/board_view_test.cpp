// The top bar's board operations on a loaded board without a GPU: the zoom ladder, the reset,
// fitting the content, other users' cursors switched, the getters the views read and the
// board's member list; the selection toolbar's commands.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/testing/captured_log.hpp>
#include <varkel_core/board_members.hpp>
#include <varkel_editor/host/id_translation.hpp>
#include <varkel_session/board_api.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/lifecycle.hpp>

#include "shape_records.hpp"

namespace {

namespace board_api = varkel_session::board_api;
using varkel_base::json::Json;

constexpr const char* kViewBoard = "b-view";

// A rectangle of the size centred at the point; the ids are small.
varkel_core::world_command::WorldCommand shape(std::uint64_t id, double x, double y, double width, double height) {
  return varkel_session::testing::rectangle((std::uint64_t{1} << 32) | id, x, y, width, height);
}

// One board holding the records, active, its host's events recorded in place of their
// routing.
class BoardView {
 public:
  explicit BoardView(std::vector<varkel_core::world_command::WorldCommand> records = {}) {
    varkel_session::fetched::Fetched record;
    record.commands = std::move(records);
    auto board = varkel_session::board_load::load_board(std::move(record), {std::nullopt, "Tester"});
    EXPECT_TRUE(board.has_value()) << varkel_base::message(board.error());
    board->board_id = kViewBoard;
    boards.add(std::move(*board));
    boards.set_active(kViewBoard);
    host().event_callback = [this](varkel_core::ui_event::UIEvent event) { events.push_back(std::move(event)); };
    host().render_requested = false;
  }
  varkel_editor::host::RenderHost& host() { return *boards.find(kViewBoard)->host; }
  const varkel_renderer::camera::Camera& camera() { return host().camera_rig.camera; }
  // The payloads of the events of that name delivered so far.
  std::vector<Json> delivered(const std::string& name) {
    host().flush_ui_events();
    std::vector<Json> found;
    for (const auto& event : events)
      if (event.name == name) found.push_back(event.payload.value_or(Json()));
    return found;
  }

  varkel_base::clock::ManualClock clock{1'000'000.0};
  varkel_session::board_state::BoardState state{std::nullopt};
  varkel_session::event_routing::RoutingConfig config;
  varkel_session::lifecycle::Boards boards{state, config, clock};
  std::vector<varkel_core::ui_event::UIEvent> events;
};

TEST(BoardViewTest, ZoomStepsFollowTheLadderAndCancelARunningMove) {
  struct Case {
    float from;
    std::int32_t direction;
    float to;
  };
  for (const auto& c : {Case{1.0f, 1, 1.25f}, Case{1.0f, -1, 0.75f}, Case{0.9995f, 1, 1.25f}, Case{0.97f, 1, 1.0f},
                        Case{4.0f, 1, 4.0f}, Case{0.02f, -1, 0.02f}}) {
    SCOPED_TRACE(c.from);
    BoardView b;
    b.host().set_view({30.0f, 40.0f, c.from});
    b.host().render_requested = false;
    // A move that the step must not let take the camera back on the next frame.
    b.host().pan_to_viewport(500.0f, 500.0f, 2.0f);
    ASSERT_TRUE(b.host().camera_rig.viewport.transition_running());
    board_api::zoom_step(b.boards, c.direction);
    b.host().camera_rig.advance(0.1f);
    EXPECT_EQ(b.camera().zoom, c.to);
    EXPECT_EQ(b.camera().centre_x, 30.0f);
    EXPECT_EQ(b.camera().centre_y, 40.0f);
    EXPECT_TRUE(b.host().render_requested);
    const auto viewports = b.delivered("viewport");
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_EQ(viewports[0]["interactive"], true);
    EXPECT_EQ(viewports[0]["zoom"].get<float>(), c.to);
  }
}

TEST(BoardViewTest, ResetKeepsTheCentreAndNoBoardIsNoFault) {
  BoardView b;
  b.host().set_view({30.0f, 40.0f, 2.5f});
  board_api::zoom_reset(b.boards);
  EXPECT_EQ(b.camera().zoom, 1.0f);
  EXPECT_EQ(b.camera().centre_x, 30.0f);
  EXPECT_EQ(b.delivered("viewport").at(0)["interactive"], false);

  b.boards.set_active(std::nullopt);
  board_api::zoom_step(b.boards, 1);
  board_api::zoom_reset(b.boards);
  board_api::zoom_fit(b.boards);
  board_api::toggle_remote_cursors(b.boards);
  EXPECT_EQ(b.camera().zoom, 1.0f);
}

TEST(BoardViewTest, FitShowsAllContentOrChangesNothing) {
  struct Case {
    std::string name;
    std::vector<varkel_core::world_command::WorldCommand> records;
    std::uint32_t width;
    std::uint32_t height;
    // None: the view stays where it was.
    std::optional<std::array<float, 3>> placed;
  };
  const std::vector<Case> cases{
      {"empty", {}, 800, 600, std::nullopt},
      {"one small element", {shape(1, 105, 205, 10, 10)}, 800, 600, std::array{105.0f, 205.0f, 4.0f}},
      {"wide content", {shape(1, 1000, 500, 2000, 1000)}, 1280, 720, std::array{1000.0f, 500.0f, 0.64f * 0.9f}},
      {"no width yet", {shape(1, 105, 205, 10, 10)}, 0, 600, std::nullopt},
      // Another user's records near the ends of the float range: their edges' float sum or
      // difference is infinite, the view's centre and zoom are not.
      {"both ends", {shape(1, -3e38, 0, 10, 10), shape(2, 3e38, 0, 10, 10)}, 800, 600,
       std::array{0.0f, 0.0f, 0.02f}},
      {"far right", {shape(1, 2e38, 0, 10, 10), shape(2, 3e38, 0, 10, 10)}, 800, 600,
       std::array{static_cast<float>((2e38 + 3e38) / 2), 0.0f, 0.02f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardView b(c.records);
    b.host().resize(c.width, c.height, c.width, c.height, 1.0f);
    b.host().set_view({-7.0f, -8.0f, 1.5f});
    b.host().render_requested = false;
    board_api::zoom_fit(b.boards);
    const auto placed = c.placed.value_or(std::array{-7.0f, -8.0f, 1.5f});
    EXPECT_FLOAT_EQ(b.camera().centre_x, placed[0]);
    EXPECT_FLOAT_EQ(b.camera().centre_y, placed[1]);
    EXPECT_FLOAT_EQ(b.camera().zoom, placed[2]);
    EXPECT_EQ(b.delivered("viewport").size(), c.placed ? 1u : 0u);
    EXPECT_EQ(b.host().render_requested, c.placed.has_value());
  }
}

TEST(BoardViewTest, TheCursorSwitchReadsTheBoardsLiveState) {
  BoardView b;
  const varkel_base::testing::CapturedLog log("varkel_editor::host::setup", spdlog::level::info);
  b.host().apply_remote_preview("u1", Json{{"mode", "cursor"}, {"cursor", Json{{"x", 1.0}, {"y", 2.0}}}});
  b.events.clear();
  // No frame has said anything yet: the cursors are shown, and the first toggle hides them,
  // the host's list emptied at once.
  board_api::toggle_remote_cursors(b.boards);
  EXPECT_FALSE(b.host().presence.remote_cursors_visible);
  ASSERT_EQ(b.events.size(), 1u);
  EXPECT_EQ(b.events[0].name, "remote_cursors");
  EXPECT_TRUE(b.events[0].payload->empty());
  EXPECT_TRUE(b.host().render_requested);
  // A second toggle before any frame shows them again.
  board_api::toggle_remote_cursors(b.boards);
  EXPECT_TRUE(b.host().presence.remote_cursors_visible);
  EXPECT_EQ(b.events.back().payload->size(), 1u);
  (void)b.boards.step();
  EXPECT_EQ(b.boards.snapshot()->remote_cursors_visible, true);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"external.render remote_cursors_visible=false request_render=1",
                                                   "external.render remote_cursors_visible=true request_render=1"}));
}

TEST(BoardViewTest, AnElementPickedFromTheObjectsListByItsSyncedId) {
  BoardView b({shape(1, 0.0, 0.0, 100.0, 50.0), shape(2, 2000.0, 1500.0, 100.0, 50.0)});
  const std::uint64_t far = (std::uint64_t{1} << 32) | 2;
  board_api::select_by_id(b.boards, far);
  EXPECT_EQ(b.host().preview().selection,
            (std::vector{*varkel_editor::host::id_translation::local_of_wire(b.host().world, far)}));
  // An id the board does not hold empties the selection.
  board_api::select_by_id(b.boards, far + 100);
  EXPECT_TRUE(b.host().preview().selection.empty());

  // Framing: an unknown id leaves the camera where it is; a known one moves it onto the element.
  b.host().set_view({0.0f, 0.0f, 1.0f});
  // Two seconds of frames: any move the framing starts has ended.
  const auto step = [&] {
    for (int frame = 0; frame < 120; ++frame) b.host().camera_rig.advance(1.0f / 60.0f);
  };
  const auto before = b.camera();
  board_api::focus_by_id(b.boards, far + 100);
  step();
  EXPECT_EQ(b.camera(), before);
  board_api::focus_by_id(b.boards, far);
  step();
  EXPECT_NEAR(b.camera().centre_x, 2000.0f, 1.0f);
  EXPECT_NEAR(b.camera().centre_y, 1500.0f, 1.0f);
}

TEST(BoardViewTest, GettersAnswerDefaultsBeforeTheFirstFrameThenTheFrames) {
  BoardView b;
  EXPECT_TRUE(board_api::online_users(b.boards).empty());
  EXPECT_EQ(board_api::zoom_percent(b.boards), 100);
  EXPECT_FALSE(board_api::is_text_editing(b.boards));
  EXPECT_FALSE(board_api::is_single_table_cell_selected(b.boards));
  EXPECT_EQ(board_api::viewport_logical(b.boards), std::make_pair(0.0f, 0.0f));
  board_api::zoom_step(b.boards, 1);
  (void)b.boards.step();
  EXPECT_EQ(board_api::zoom_percent(b.boards), 125);
  EXPECT_EQ(board_api::viewport_logical(b.boards), std::make_pair(1280.0f, 720.0f));
  // Another board active, its first frame still to come: not the last board's answers.
  b.boards.set_active("b-other");
  EXPECT_EQ(board_api::zoom_percent(b.boards), 100);
}

TEST(BoardViewTest, MembersReplaceTheResourceAndRedrawEverything) {
  BoardView b;
  auto& board = *b.boards.find(kViewBoard);
  board_api::apply_board_members(board, {{"u1", "/a.png"}, {"u2", "/b.png"}});
  board.host->world.dirty.all_changed = false;
  board.host->render_requested = false;
  board_api::apply_board_members(board, {{"u3", "/c.png"}});
  const auto* members = board.host->world.resource<varkel_core::board_members::BoardMembers>();
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->names, (std::map<std::string, std::string, std::less<>>{{"u3", "/c.png"}}));
  EXPECT_TRUE(board.host->world.dirty.all_changed);
  EXPECT_TRUE(board.host->render_requested);
}

// The icon tool chosen from the application places the named icon of the icon set.
TEST(BoardViewTest, SetSvgChoosesTheIconToolAndItPlacesTheIcon) {
  BoardView b;
  b.boards.set_svg("star", false);
  const auto tools = b.delivered("tool");
  ASSERT_FALSE(tools.empty());
  EXPECT_EQ(tools.back()["tool"], "svg");
  varkel_core::input::Pointer press;
  press.kind = varkel_core::input::PointerKind::Down;
  b.host().input(press);
  varkel_core::input::Pointer release;
  release.kind = varkel_core::input::PointerKind::Up;
  b.host().input(release);
  b.host().commit_pending_edits();
  const auto commits = b.delivered("world_commit");
  ASSERT_FALSE(commits.empty());
  const std::string placed = commits.back().dump();
  EXPECT_NE(placed.find("svg.icon"), std::string::npos) << placed;
  EXPECT_NE(placed.find("/assets/svg/icons.atlas"), std::string::npos) << placed;
  EXPECT_NE(placed.find("star"), std::string::npos) << placed;
}

// An icon chosen after an emoji is looked up in the icon set: the tool is given the set's atlas
// every time, never left with the one of its last options.
TEST(BoardViewTest, AnIconAfterAnEmojiTakesTheIconAtlas) {
  BoardView b;
  b.boards.set_svg("grinning", true);
  b.boards.set_svg("star", false);
  varkel_core::input::Pointer press;
  press.kind = varkel_core::input::PointerKind::Down;
  b.host().input(press);
  varkel_core::input::Pointer release;
  release.kind = varkel_core::input::PointerKind::Up;
  b.host().input(release);
  b.host().commit_pending_edits();
  const auto commits = b.delivered("world_commit");
  ASSERT_FALSE(commits.empty());
  const std::string placed = commits.back().dump();
  EXPECT_NE(placed.find("/assets/svg/icons.atlas"), std::string::npos) << placed;
  EXPECT_EQ(placed.find("emoji.atlas"), std::string::npos) << placed;
}

// An element kind the board is not built with is logged by the host and places nothing.
TEST(BoardViewTest, AnUnknownToolPlacesNothing) {
  BoardView b;
  b.boards.set_tool("pdf", Json{{"docId", "d"}, {"spawn", true}});
  b.host().commit_pending_edits();
  EXPECT_TRUE(b.delivered("world_commit").empty());
  b.boards.set_active(std::nullopt);
  b.boards.set_tool("svg", Json::object());
  b.boards.explode_selected_pdf();
}


}  // namespace

namespace {

// A task card with a status, as the document holds one.
varkel_core::world_command::WorldCommand task_card(std::uint64_t id) {
  varkel_core::world_command::WorldCommand spawn;
  spawn.value = varkel_core::world_command::Spawn{
      *varkel_core::entity::EntityId::from_bits((std::uint64_t{1} << 32) | id),
      {Json{{"type", "task-card"}, {"title", "Ship"}, {"status", "s0"}, {"statusLabel", "Todo"}, {"x", 0}, {"y", 0}}}};
  return spawn;
}

TEST(BoardViewTest, APanelCommandIsOneCommitOnTheCardsItNames) {
  BoardView b({task_card(5), task_card(6)});
  const std::uint64_t card = (std::uint64_t{1} << 32) | 5, unknown = (std::uint64_t{1} << 32) | 99;
  const std::uint64_t ids[] = {unknown, card};
  board_api::update_selection(b.boards, "task-card", ids, Json{{"status", "s1"}, {"statusLabel", "Done"}});
  const auto commits = b.delivered("world_commit");
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0]["actions"].size(), 1u);
  const auto local = varkel_editor::host::id_translation::local_of_wire(b.host().world, card);
  ASSERT_TRUE(local);
  const auto options = b.host().descriptors.get("task-card")->get_options(b.host().world, *local);
  ASSERT_TRUE(options);
  EXPECT_EQ((*options)["statusLabel"], "Done");
  EXPECT_TRUE(b.host().render_requested);

  // A command that changes nothing, ids of no element and no active board: no commit.
  board_api::update_selection(b.boards, "task-card", ids, Json::object());
  board_api::update_selection(b.boards, "task-card", std::span<const std::uint64_t>(&unknown, 1), Json{{"status", "x"}});
  b.boards.set_active(std::nullopt);
  board_api::update_selection(b.boards, "task-card", ids, Json{{"status", "x"}});
  EXPECT_EQ(b.delivered("world_commit").size(), 1u);
}

// A read-only board still takes the drags that move its view, with either panning button, and
// no other pointer input.
TEST(BoardViewTest, AReadOnlyBoardIsPannedByTheMiddleAndSecondaryButtons) {
  namespace input = varkel_core::input;
  BoardView b;
  b.boards.find(kViewBoard)->read_only = true;
  const auto pointer = [&](input::PointerKind kind, float x, std::uint16_t button, std::uint16_t buttons) {
    input::Pointer p;
    p.kind = kind;
    p.x = x;
    p.y = 100;
    p.button = button;
    p.buttons = buttons;
    b.boards.apply_input_now(p);
  };
  const auto drag = [&](std::uint16_t button, std::uint16_t bit) {
    const float before = b.camera().centre_x;
    pointer(input::PointerKind::Down, 100, button, bit);
    pointer(input::PointerKind::Move, 140, 0xFFFF, bit);
    pointer(input::PointerKind::Up, 140, button, 0);
    return before - b.camera().centre_x;
  };
  EXPECT_FLOAT_EQ(drag(1, 4), 40.0f / b.camera().zoom);
  EXPECT_FLOAT_EQ(drag(2, 2), 40.0f / b.camera().zoom);
  EXPECT_EQ(drag(0, 1), 0.0f);
}

}  // namespace
