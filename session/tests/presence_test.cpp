// Other users on a board without the service: their messages put on the board's presence
// queue by hand, the board stepped on a manual clock, and what it sends read from its
// outgoing queue.
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/testing/captured_log.hpp>
#include <varkel_client/realtime/session.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/collaboration.hpp>
#include <varkel_session/follow.hpp>
#include <varkel_session/lifecycle.hpp>
#include <varkel_session/presence.hpp>

namespace {

namespace presence = varkel_session::presence;
namespace realtime = varkel_client::realtime;
using varkel_base::json::Json;
using varkel_core::input::Pointer;
using varkel_core::input::PointerKind;

// Feeds hand-written messages from other users to one board and checks the resulting cursors,
// camera moves, followers, shared states and replies. Messages and online lists go in through the
// test's ends of the realtime queues, a step on the manual clock applies them, and the results are
// read from the board's live state, its snapshot and the outgoing queue. Nothing received takes
// effect before a step, while follow, summon, timer and presenting calls queue their messages at
// once. Reading the outgoing queue empties it, so each check of sent messages covers what went out
// since the read before.
constexpr const char* kPresenceBoard = "b-presence";
constexpr const char* kSession = "s-mine";

// Used both as a message from another user and as the expected outgoing one. A null target becomes
// a JSON null, which means following nobody.
Json follow_of(const char* target) { return Json{{"follow", {{"target", target ? Json(target) : Json(nullptr)}}}}; }

// The fields are set by position, so a change to the order of Pointer's members would silently
// shift these values. Only the kind, the position and the buttons differ between the tests.
Pointer pointer(PointerKind kind, float x, float y, std::uint16_t buttons) {
  return Pointer{x, y, 0.5f, 1, 0, buttons, 1, kind, {}, true};
}

// This client is u-boris on u-anna's board, with the realtime task's ends in the test's hands.
class Presence : public ::testing::Test {
 protected:
  // The ids and queue ends are set before the board is moved into boards, because the local board
  // is moved from after that. The owner is u-anna and the user u-boris, so by default this client
  // does not own the board.
  void SetUp() override {
    auto board = varkel_session::board_load::load_board({}, {std::nullopt, "Tester"});
    ASSERT_TRUE(board.has_value()) << varkel_base::message(board.error());
    board->board_id = kPresenceBoard;
    board->session_id = kSession;
    board->owner_id = "u-anna";
    auto [task_ends, board_ends] = realtime::make_realtime_queues();
    board->presence_rx = std::move(board_ends.presence);
    board->online_users_rx = std::move(board_ends.online);
    board->outgoing = std::move(board_ends.outgoing);
    task.emplace(std::move(task_ends));
    boards.add(std::move(*board));
    boards.set_active(kPresenceBoard);
    boards.set_user("u-boris");
  }
  // Looks the board up by id and not by which one is active, and dereferences the result
  // unchecked, so the board must have been added.
  varkel_editor::host::RenderHost& host() { return *boards.find(kPresenceBoard)->host; }
  const varkel_core::viewport::Viewport& camera() { return host().camera_rig.viewport; }
  // Where the camera is moving to.
  std::array<float, 3> target() { return {camera().to_x, camera().to_y, camera().to_zoom}; }
  // Only queues the message. Several calls before one step arrive in the same frame, which some
  // tests rely on.
  void receive(const std::string& user, Json payload) { ASSERT_TRUE(task->presence.push({user, std::move(payload)})); }
  // Each id serves as the entry's first two fields. The list is the whole set of users online, so
  // leaving somebody out is how a test makes them leave.
  void online(const std::vector<std::string>& users) {
    std::vector<realtime::OnlineUser> list;
    for (const auto& user : users) list.push_back({user, user, std::nullopt});
    ASSERT_TRUE(task->online.push(std::move(list)));
  }
  void step() { (void)boards.step(); }
  // What the board sent since the last call.
  std::vector<Json> sent() {
    std::vector<Json> out;
    while (auto item = task->outgoing.try_pop()) {
      // Items other than previews are popped and dropped here, so a count of sent messages covers
      // previews alone.
      if (auto* preview = std::get_if<realtime::Preview>(&*item)) out.push_back(std::move(preview->payload));
    }
    return out;
  }
  // Reads the live state and not the snapshot, giving null for a user without a cursor. The
  // pointer leads into the map, so fetch it again after a step, which may erase the entry.
  const presence::CursorState* cursor(const std::string& user) {
    const auto found = boards.presence().cursors.find(user);
    return found == boards.presence().cursors.end() ? nullptr : &found->second;
  }

  // Time stands still unless a test moves it, so steps without an advance share one timestamp. The
  // clock, state and config are declared before boards because members are built in that order and
  // boards is built from them.
  varkel_base::clock::ManualClock clock{1'000'000.0};
  varkel_session::board_state::BoardState state{std::nullopt};
  varkel_session::event_routing::RoutingConfig config;
  varkel_session::lifecycle::Boards boards{state, config, clock};
  // Empty until SetUp, since both halves of the queues are made together there.
  std::optional<realtime::TaskEnds> task;
};

// The hash multiplies by 31 and adds the next byte. "a" is 97, and 97 modulo 8 is 1. As 31 is -1
// modulo 8, "u-" gives -5 + 5 = 0, and the remaining letters of "u-anna" bring it through 1, 5 and
// 1 back to 0.
TEST(CursorPalette, TheIndexIsTheWrappingTimes31HashModuloEight) {
  struct Case {
    const char* user;
    std::size_t index;
    presence::Rgb color;
  };
  for (const Case& c : {Case{"a", 1, {0x1F, 0x6F, 0xEB}}, Case{"b", 2, {0x2F, 0x9E, 0x44}}, Case{"u-anna", 0, {0xE0, 0x31, 0x31}},
                        Case{"u-boris", 7, {0x66, 0x57, 0xF2}}, Case{"u-chen", 6, {0xE6, 0x49, 0x80}}}) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(presence::palette_index(c.user), c.index);
    EXPECT_EQ(presence::cursor_color(c.user), c.color);
  }
  // Long enough to wrap many times over.
  EXPECT_LT(presence::palette_index(std::string(10'000, '\xff')), 8u);
}

TEST(DisplayNames, AreCutToTheirFirst64ScalarsNeverInsideOne) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += i % 2 ? "я" : "a";
  const std::string kept = presence::first_scalars(hundred, presence::kDisplayNameScalars);
  // The letters alternate between one and two bytes, so 64 scalars are 32 pairs of 3 bytes, 96
  // bytes in all. A cut at 64 bytes would give a shorter name.
  EXPECT_EQ(kept, hundred.substr(0, 32 * 3));
  EXPECT_EQ(presence::first_scalars("ab", 64), "ab");
  // Each of these takes four bytes in UTF-8, so a limit of one must keep four bytes and not one.
  EXPECT_EQ(presence::first_scalars("😀😀", 1), "😀");
}

TEST_F(Presence, CursorsKeepTheLastWholePositionUntilFifteenSilentSeconds) {
  receive("u-anna", {{"cursor", {{"x", 10}, {"y", 20}}}, {"display_name", "Anna"}});
  step();
  ASSERT_NE(cursor("u-anna"), nullptr);
  const double seen = cursor("u-anna")->last_seen_ms;
  // A position without "y", or beyond the float range, neither moves the cursor nor refreshes it.
  clock.advance(1000);
  receive("u-anna", {{"cursor", {{"x", 99}}}});
  // 1e39 is a valid double but above the largest float, about 3.4e38, so the range must be checked
  // before the value is narrowed.
  receive("u-anna", {{"cursor", {{"x", 1e39}, {"y", 5}}}});
  step();
  EXPECT_EQ(cursor("u-anna")->x, 10.0f);
  EXPECT_EQ(cursor("u-anna")->last_seen_ms, seen);
  // Two in one frame: the last position holds, and both previews are applied in order.
  receive("u-anna", {{"cursor", {{"x", 1}, {"y", 2}}}, {"mode", "select"}, {"display_name", "Anna K"}});
  // A laser position moves the cursor as well, so the cursor ends at 3, 4 and not at 1, 2.
  receive("u-anna", {{"laser", {{"x", 3}, {"y", 4}}}, {"mode", "laser"}});
  step();
  EXPECT_EQ(cursor("u-anna")->x, 3.0f);
  EXPECT_EQ(cursor("u-anna")->y, 4.0f);
  // The cursor takes its name from the latest message, which had none, while the stored preview
  // below keeps the earlier "Anna K" and takes only the new payload.
  EXPECT_EQ(cursor("u-anna")->display_name, "");
  const auto& preview = host().presence.remote_previews.at("u-anna");
  EXPECT_EQ(preview.payload["mode"], "laser");
  EXPECT_EQ(preview.display_name, "Anna K");
  const double moved = cursor("u-anna")->last_seen_ms;

  // One millisecond short of the lifetime the cursor is still shown; at exactly the lifetime it is
  // gone. The times count from the last accepted position, not from the start of the test.
  clock.set(moved + presence::kCursorLifetimeMs - 1);
  step();
  ASSERT_EQ(boards.snapshot()->remote_cursors.size(), 1u);
  EXPECT_EQ(boards.snapshot()->remote_cursors[0].color, presence::cursor_color("u-anna"));
  // The snapshot holds screen positions, so the expected value is the world point 3, 4 put through
  // the board's own camera.
  const auto at = host().camera_rig.camera.world_to_screen({3, 4});
  EXPECT_EQ(boards.snapshot()->remote_cursors[0].screen_x, at.x);
  clock.set(moved + presence::kCursorLifetimeMs);
  step();
  EXPECT_EQ(cursor("u-anna"), nullptr);
  EXPECT_TRUE(boards.snapshot()->remote_cursors.empty());

  // Making a board active, even the same one, forgets every cursor.
  receive("u-chen", {{"cursor", {{"x", 1}, {"y", 1}}}});
  step();
  ASSERT_NE(cursor("u-chen"), nullptr);
  boards.set_active(kPresenceBoard);
  // No step in between: the cursors go during set_active itself.
  EXPECT_EQ(cursor("u-chen"), nullptr);
  EXPECT_TRUE(boards.presence().remote_cursors.empty());
}

TEST_F(Presence, ADisplayNameOf100ScalarsIsStoredAsItsFirst64) {
  std::string name;
  for (int i = 0; i < 100; ++i) name += "ж";
  receive("u-anna", {{"cursor", {{"x", 1}, {"y", 1}}}, {"display_name", name}});
  step();
  // The letter is two bytes in UTF-8, so 64 scalars are 128 bytes.
  EXPECT_EQ(boards.snapshot()->remote_cursors.at(0).display_name, name.substr(0, 64 * 2));
}

// The sender is u-anna throughout, so what marks a state as this client's own is the session id:
// byId in a timer, client_id inside or beside a media state. A state without any session id is
// queued, as the voting state and entity 8 show.
TEST_F(Presence, SharedStatesOfOtherClientsAreQueuedAndThisClientsOwnAreNot) {
  receive("u-anna", {{"timer", {{"status", "running"}, {"byId", kSession}}}});
  receive("u-anna", {{"timer", {{"status", "paused"}, {"byId", "s-anna"}}}});
  receive("u-anna", {{"voting", {{"active", true}}}});
  receive("u-anna", {{"mediaPlayback", {{"entity", 7}, {"client_id", kSession}}}});
  // As this client sends its own: the session id beside the state.
  receive("u-anna", {{"mediaPlayback", {{"entity", 9}}}, {"client_id", kSession}});
  receive("u-anna", {{"mediaPlayback", {{"entity", 8}}}});
  step();
  const auto& shared = boards.presence().shared;
  EXPECT_EQ(shared.timer, (std::vector<Json>{{{"status", "paused"}, {"byId", "s-anna"}}}));
  EXPECT_EQ(shared.voting, (std::vector<Json>{{{"active", true}}}));
  EXPECT_EQ(shared.media, (std::vector<Json>{{{"entity", 8}}}));
}

TEST_F(Presence, LaserPointsAreClampedToTheColourRangeAndOutOfRangePositionsDropped) {
  receive("u-anna", {{"laser", {{"x", 1e39}, {"y", 0}}}});
  step();
  // The dropped point does not even create the trails resource, which is why the pointer is null
  // and not an empty trail.
  EXPECT_EQ(host().world.resource<varkel_core::components::runtime_resources::LaserTrails>(), nullptr);
  receive("u-anna", {{"laser", {{"x", 5}, {"y", 6}, {"color", {2.0, -1.0, "x"}}}}});
  step();
  const auto* trails = host().world.resource<varkel_core::components::runtime_resources::LaserTrails>();
  ASSERT_NE(trails, nullptr);
  ASSERT_EQ(trails->trails.at("u-anna").points.size(), 1u);
  // 2.0 is clamped to 1 and -1.0 to 0, while the text in the third place falls back to that
  // channel's default, 0.27.
  EXPECT_EQ(trails->trails.at("u-anna").colour, (std::array<float, 3>{1.0f, 0.0f, 0.27f}));
}

TEST_F(Presence, FollowedViewsAndSummonsMoveTheCameraOnlyFromWhomTheyMayCome) {
  const auto before = camera();
  receive("u-chen", {{"followView", {{"x", 300}, {"y", 300}, {"zoom", 2}}}});
  step();
  EXPECT_FALSE(camera().transition_running());
  // Set directly, so that no follow message is sent and only the handling of incoming views is
  // under test.
  boards.follow().target = "u-chen";
  receive("u-anna", {{"followView", {{"x", 300}, {"y", 300}, {"zoom", 2}}}});
  step();
  EXPECT_FALSE(camera().transition_running());
  // Mistyped members count as 0, 0 and 1.
  receive("u-chen", {{"followView", {{"x", "a"}}}});
  step();
  ASSERT_TRUE(camera().transition_running());
  EXPECT_EQ(target(), (std::array{0.0f, 0.0f, 1.0f}));

  // Addressed to another user, so the camera keeps the destination of the followed view, 0.
  receive("u-anna", {{"summon", {{"target", "u-chen"}, {"x", 50}, {"y", 60}, {"zoom", 1}}}});
  step();
  EXPECT_EQ(camera().to_x, 0.0f);
  receive("u-anna", {{"summon", {{"target", nullptr}, {"x", 50}, {"y", 60}, {"zoom", 0}}}});
  step();
  // A null target summons everyone, this client included. The zoom of 0 is raised to the minimum
  // of 0.02, as a zoom of 0 could not be shown.
  EXPECT_EQ(target(), (std::array{50.0f, 60.0f, 0.02f}));
  // A coordinate beyond the float range keeps the camera's own.
  receive("u-anna", {{"summon", {{"target", "u-boris"}, {"x", 1e39}, {"y", 70}, {"zoom", 1}}}});
  step();
  // Each coordinate is judged by itself: x stays where the camera is while the valid 70 is still
  // used for y.
  EXPECT_EQ(camera().to_x, camera().x);
  EXPECT_EQ(camera().to_y, 70.0f);
  EXPECT_TRUE(std::isfinite(before.x));
}

// A follow remembers whether a presentation started it. The end of the presentation clears the
// target only in that case, so choosing the presenter by hand during the presentation turns it
// into a follow that outlasts it.
TEST_F(Presence, OnlyTheOwnersPresentationIsFollowedAndItsEndKeepsAFollowStartedByHand) {
  receive("u-chen", {{"present", {{"active", true}}}});
  step();
  EXPECT_EQ(boards.follow().present_active_by, std::nullopt);
  EXPECT_TRUE(sent().empty());

  receive("u-anna", {{"present", {{"active", true}}}});
  step();
  EXPECT_EQ(boards.follow().present_active_by, "u-anna");
  EXPECT_EQ(boards.follow().target, "u-anna");
  EXPECT_EQ(boards.snapshot()->presenter, "u-anna");
  EXPECT_EQ(sent(), (std::vector<Json>{follow_of("u-anna")}));
  receive("u-anna", {{"present", {{"active", false}}}});
  step();
  EXPECT_EQ(boards.follow().target, std::nullopt);
  EXPECT_EQ(boards.follow().present_active_by, std::nullopt);
  EXPECT_EQ(sent(), (std::vector<Json>{follow_of(nullptr)}));

  receive("u-anna", {{"present", {{"active", true}}}});
  step();
  // The target is already u-anna; what changes is source_present, which decides what the end of
  // the presentation does.
  boards.follow_user("u-anna");
  EXPECT_FALSE(boards.follow().source_present);
  receive("u-anna", {{"present", {{"active", false}}}});
  step();
  EXPECT_EQ(boards.follow().target, "u-anna");
  // One message comes from the start of the presentation and one from the follow by hand. The end
  // adds none, because the target stays.
  EXPECT_EQ(sent(), (std::vector<Json>{follow_of("u-anna"), follow_of("u-anna")}));
}

TEST_F(Presence, TheOwnersOwnPresentationComingBackChangesNothing) {
  // Makes this client the owner, so the message carries its own user id and must not make it
  // follow itself.
  boards.set_user("u-anna");
  receive("u-anna", {{"present", {{"active", true}}}});
  step();
  EXPECT_EQ(boards.follow().present_active_by, std::nullopt);
  EXPECT_EQ(boards.follow().target, std::nullopt);
}

TEST_F(Presence, APresenterWhoLeftWithoutEndingIsFollowedNoLonger) {
  online({"u-anna", "u-boris"});
  receive("u-anna", {{"present", {{"active", true}}}});
  step();
  ASSERT_EQ(boards.follow().target, "u-anna");
  (void)sent();
  // A changed list that still holds the presenter must not end the presentation; only their
  // absence does.
  online({"u-anna", "u-boris", "u-chen"});
  step();
  EXPECT_EQ(boards.follow().present_active_by, "u-anna");
  online({"u-boris", "u-chen"});
  step();
  EXPECT_EQ(boards.snapshot()->presenter, std::nullopt);
  EXPECT_EQ(boards.snapshot()->follow_target, std::nullopt);
  EXPECT_EQ(sent(), (std::vector<Json>{follow_of(nullptr)}));
}

TEST_F(Presence, TheViewGoesToFollowersOnAChangeAboveTheThresholdsAtMostEvery50Ms) {
  receive("u-chen", follow_of("u-boris"));
  step();
  EXPECT_EQ(boards.snapshot()->follower_count, 1u);
  auto views = sent();
  ASSERT_EQ(views.size(), 1u);
  const float x = camera().x, y = camera().y, zoom = camera().zoom;
  EXPECT_EQ(views[0], (Json{{"followView", {{"x", x}, {"y", y}, {"zoom", zoom}}}}));

  // More than 50 ms have passed, so the threshold alone holds back the shift of 0.005. The zoom
  // change of 0.001 that follows is large enough to send.
  clock.advance(100);
  host().camera_rig.place(x + 0.005f, y, zoom);
  step();
  EXPECT_TRUE(sent().empty());
  host().camera_rig.place(x, y, zoom + 0.001f);
  step();
  EXPECT_EQ(sent().size(), 1u);
  clock.advance(49);
  host().camera_rig.place(x, y, zoom + 0.002f);
  step();
  EXPECT_TRUE(sent().empty());
  // The camera does not move again here. The change held back at 49 ms goes out at 50 because the
  // view is compared with the last one sent, not with that of the previous frame.
  clock.advance(1);
  step();
  EXPECT_EQ(sent().size(), 1u);

  // A follower who comes later gets the view after their frame, however recent the last one.
  receive("u-dora", follow_of("u-boris"));
  step();
  EXPECT_EQ(sent().size(), 1u);
  // Following someone else, or nobody, leaves.
  receive("u-chen", follow_of("u-anna"));
  receive("u-dora", follow_of(nullptr));
  step();
  EXPECT_EQ(boards.snapshot()->follower_count, 0u);
}

TEST_F(Presence, OneCursorGoesOutPerFrameOfAMoveWithoutAButtonAndNoneDuringADrag) {
  // The select tool sends previews of its own; the shape tool none.
  host().set_tool("shape", Json::object());
  (void)sent();
  // Two moves in one frame, of which only the latter is reported, in world and not screen
  // coordinates.
  boards.apply_input_now(pointer(PointerKind::Move, 10, 10, 0));
  boards.apply_input_now(pointer(PointerKind::Move, 20, 30, 0));
  step();
  const auto at = host().input_state.world_position;
  EXPECT_EQ(sent(), (std::vector<Json>{{{"cursor", {{"x", at.x}, {"y", at.y}}}, {"mode", "cursor"}, {"client_id", kSession}}}));
  // No new move, so the same position is not sent again.
  step();
  EXPECT_TRUE(sent().empty());
  boards.apply_input_now(pointer(PointerKind::Down, 20, 30, 1));
  boards.apply_input_now(pointer(PointerKind::Move, 40, 30, 1));
  step();
  EXPECT_TRUE(sent().empty());
}

TEST_F(Presence, FollowCommandsSendOnlyWhatChangesSomething) {
  // Before the first frame.
  EXPECT_EQ(boards.follow_snapshot(), varkel_session::follow::FollowSnapshot{});
  EXPECT_TRUE(boards.remote_cursors_visible());
  EXPECT_FALSE(boards.font_is_loading("Inter"));
  EXPECT_FALSE(boards.viewport_animating());

  // None of these has an effect: oneself and an empty id cannot be followed, no follow is there to
  // stop, and no presentation is there to join.
  boards.follow_user("u-boris");
  boards.follow_user("");
  boards.stop_following();
  boards.join_presentation();
  EXPECT_TRUE(sent().empty());
  receive("u-chen", follow_of("u-boris"));
  step();
  (void)sent();
  // u-chen already follows this client, so following them back is refused; otherwise two cameras
  // would chase each other.
  boards.follow_user("u-chen");
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(boards.follow().target, std::nullopt);
  boards.follow_user("u-anna");
  boards.follow_user("u-anna");
  // The repeated call sends its message again, even though the target is the same.
  EXPECT_EQ(sent(), (std::vector<Json>{follow_of("u-anna"), follow_of("u-anna")}));
  boards.stop_following();
  EXPECT_EQ(sent(), (std::vector<Json>{follow_of(nullptr)}));

  boards.set_remote_cursors_visible(false);
  step();
  EXPECT_FALSE(boards.remote_cursors_visible());
  EXPECT_EQ(boards.snapshot()->remote_cursors_visible, false);
}

TEST_F(Presence, OnlyTheSignedInOwnerPresentsAndEachToggleReadsTheLiveState) {
  boards.toggle_presenting();
  EXPECT_TRUE(sent().empty());
  boards.set_user("u-anna");
  step();
  EXPECT_TRUE(boards.snapshot()->is_owner);
  (void)sent();
  // No step runs between the two toggles. If they read the snapshot, both would find the
  // presentation off and send two starts.
  boards.toggle_presenting();
  EXPECT_EQ(boards.follow().last_sent_view, std::nullopt);
  boards.toggle_presenting();
  EXPECT_EQ(sent(), (std::vector<Json>{{{"present", {{"active", true}}}}, {{"present", {{"active", false}}}}}));
  boards.toggle_presenting();
  step();
  EXPECT_TRUE(boards.snapshot()->presenting);
  // The view goes out although nobody has sent a follow: presenting is enough.
  ASSERT_EQ(sent().size(), 2u);  // the start and the view
  boards.toggle_presenting();
  EXPECT_NE(boards.follow().last_sent_view, std::nullopt);

  boards.set_user("");
  boards.toggle_presenting();
  boards.follow_user("u-chen");
  boards.join_presentation();
  EXPECT_EQ(sent().size(), 1u);  // the end before signing out
}

TEST_F(Presence, ABoardsTimerGoesToThatBoardWhicheverIsActive) {
  step();
  const varkel_session::collaboration::TimerState timer{varkel_session::collaboration::TimerState::Status::Idle, 300,
                                                        300, std::nullopt, 2'000'001.0};
  // With no active board, the timer can only reach its board by the id given.
  boards.set_active(std::nullopt);
  boards.broadcast_timer(kPresenceBoard, timer);
  EXPECT_EQ(sent(), (std::vector<Json>{{{"timer",
                                         {{"status", "idle"},
                                          {"durationSec", 300},
                                          {"remainingSec", 300},
                                          {"endsAt", nullptr},
                                          {"rev", 2'000'001.0},
                                          {"byId", kSession}}}}}));
  varkel_session::collaboration::TimerState odd = timer;
  odd.rev = std::nan("");
  odd.ends_at_ms = INFINITY;
  const Json payload = varkel_session::collaboration::timer_payload(odd, "");
  // JSON has no NaN or infinity, so both must be written as null for the payload to stay valid.
  EXPECT_TRUE(payload["timer"]["rev"].is_null());
  EXPECT_TRUE(payload["timer"]["endsAt"].is_null());
  boards.broadcast_timer("b-elsewhere", timer);
  EXPECT_TRUE(sent().empty());
}

TEST_F(Presence, ASummonCarriesThisUsersViewAndNeedsTheConnection) {
  step();
  const auto view = host().camera_rig.view();
  EXPECT_TRUE(boards.summon("u-chen"));
  EXPECT_TRUE(boards.summon(std::nullopt));
  const auto summons = sent();
  ASSERT_EQ(summons.size(), 2u);
  EXPECT_EQ(summons[0], (Json{{"summon",
                               {{"target", "u-chen"}, {"by", ""}, {"byId", kSession}, {"x", view.x}, {"y", view.y},
                                {"zoom", view.zoom}}},
                              {"client_id", kSession}}));
  // No target becomes an explicit null, the form that summons everyone on the receiving side.
  EXPECT_TRUE(summons[1]["summon"]["target"].is_null());

  const varkel_base::testing::CapturedLog log("varkel::board::follow", spdlog::level::warn);
  // A board without its outgoing queue counts as unconnected, so the summon reports false and logs
  // a warning. The log is read before the next case, where no board is active at all.
  boards.find(kPresenceBoard)->outgoing.reset();
  EXPECT_FALSE(boards.summon(std::nullopt));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"summon skipped: no realtime connection"});
  boards.set_active(std::nullopt);
  EXPECT_FALSE(boards.summon(std::nullopt));
}

}  // namespace
