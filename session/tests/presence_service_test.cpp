// Two users on one board of the local service: a cursor crosses, one follows the other's
// view, the owner presents, and the audience's own pan leaves the presentation.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include <varkel_base/testing/paths.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_session/presence.hpp>

#include "service_user.hpp"

namespace {

namespace fs = std::filesystem;
using session_tests::ServiceUser;
using varkel_core::input::Pointer;
using varkel_core::input::PointerKind;

constexpr const char* kRoadmap = "b-roadmap";

class PresenceOnService : public ::testing::Test {
 protected:
  // Both boards must be open before set_user and the wait, which steps them.
  void SetUp() override {
    a.open(kRoadmap);
    b.open(kRoadmap);
    a.boards.set_user("u-anna");
    b.boards.set_user("u-boris");
    // Messages reach only those connected: both wait until each sees the other.
    ASSERT_TRUE(until([&] { return online(a, "u-boris") && online(b, "u-anna"); }));
  }

  // Steps both boards, with `each` before every frame, until the condition holds; false
  // after a minute.
  template <class Condition, class Each>
  [[nodiscard]] bool until(Condition condition, Each each) {
    // A steady clock, so a change of the system time can neither cut the wait short nor stretch
    // it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      // Runs before the steps, so input it applies is there for the same round; it doesn't run at
      // all if the condition already holds.
      each();
      (void)a.step();
      (void)b.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  template <class Condition>
  [[nodiscard]] bool until(Condition condition) {
    return until(condition, [] {});
  }
  // There may be no snapshot yet, which counts as not online, so this can be polled from the
  // start.
  static bool online(ServiceUser& user, const std::string& id) {
    const auto snapshot = user.boards.snapshot();
    return snapshot && std::ranges::any_of(snapshot->online_users, [&](const auto& u) { return u.user_id == id; });
  }
  // Dereferences what find returns, so the board has to be open, as SetUp sees to.
  static varkel_editor::host::RenderHost& host(ServiceUser& user) { return *user.boards.find(kRoadmap)->host; }
  static varkel_session::follow::FollowSnapshot follow(ServiceUser& user) { return user.boards.follow_snapshot(); }

  varkel_client::testing::Service service;
  // The process id keeps test runs going on at the same time out of each other's directories.
  fs::path root = fs::temp_directory_path() / ("varkel-presence-" + std::to_string(::getpid()));
  // Members are destroyed in reverse order, so both users are gone before this one and the
  // service.
  varkel_base::testing::RemovedAtEnd removed{root};
  ServiceUser a{service, "anna@example.test", "anna-dev-password", "u-anna", root / "a"};
  ServiceUser b{service, "boris@example.test", "boris-dev-password", "u-boris", root / "b"};
};

TEST_F(PresenceOnService, ACursorCrossesAndAFollowerMovesWithTheLeadersView) {
  float x = 100.0f;
  // Moves one unit further on each call, so every round has a fresh position to send and not a
  // repeat of the last.
  const auto move = [&] { a.boards.apply_input_now(Pointer{x += 1.0f, 200.0f, 0.5f, 1, 0, 0, 1, PointerKind::Move, {}, true}); };
  ASSERT_TRUE(until([&] { return !b.boards.snapshot()->remote_cursors.empty(); }, move));
  EXPECT_EQ(b.boards.snapshot()->remote_cursors[0].color, varkel_session::presence::cursor_color("u-anna"));
  EXPECT_EQ(b.boards.presence().cursors.begin()->first, "u-anna");

  a.boards.follow_user("u-boris");
  // The leader has to know of the follower before the view changes, so that the wait below tests a
  // view set while being followed.
  ASSERT_TRUE(until([&] { return follow(b).follower_count == 1; }));
  host(b).set_view({500.0f, 400.0f, 1.5f});
  const auto& camera = host(a).camera_rig.viewport;
  // Compares where the camera is heading, not where it is. Exact equality works because 500, 400
  // and 1.5 have exact float values.
  ASSERT_TRUE(until([&] { return camera.to_x == 500.0f && camera.to_y == 400.0f && camera.to_zoom == 1.5f; }));
}

TEST_F(PresenceOnService, TheOwnerPresentsAndTheAudiencesOwnPanEndsTheirFollowing) {
  a.boards.toggle_presenting();
  // The audience calls nothing to follow: its target becomes the presenter through the
  // presentation alone, and the presenter counts it as a follower.
  ASSERT_TRUE(until([&] {
    return follow(b).presenter == "u-anna" && follow(b).follow_target == "u-anna" && follow(a).follower_count == 1;
  }));
  EXPECT_TRUE(follow(a).presenting);
  EXPECT_TRUE(a.boards.snapshot()->is_owner);
  EXPECT_FALSE(b.boards.snapshot()->is_owner);
  host(a).set_view({-300.0f, 50.0f, 1.0f});
  const auto& camera = host(b).camera_rig.viewport;
  ASSERT_TRUE(until([&] { return camera.to_x == -300.0f && camera.to_y == 50.0f; }));

  b.boards.apply_input_now(varkel_core::input::Wheel{10, 10, 0, 3, {}});
  // Checked before any further step, so the following ends locally at once, without a round trip
  // through the service.
  EXPECT_EQ(b.boards.follow().target, std::nullopt);
  // Their "nobody" reaches the presenter, who has no follower left; the presentation goes on.
  ASSERT_TRUE(until([&] { return follow(a).follower_count == 0; }));
  EXPECT_EQ(follow(b).presenter, "u-anna");
}

}  // namespace
