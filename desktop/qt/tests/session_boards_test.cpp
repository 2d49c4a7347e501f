// The window's board session: a board built away from the frame and taken once built, the
// title a board keeps when its own record did not answer, and a failed fetch of the active
// board tried again after the session's pause.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <varkel_base/clock.hpp>
#include <varkel_core/board_members.hpp>
#include <varkel_desktop_qt/session_boards.hpp>

namespace varkel_desktop_qt {
namespace {

class Session : public ::testing::Test {
 protected:
  // Frames until the active board is built, for at most a minute.
  bool step_until_built() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!session.active_built()) {
      if (std::chrono::steady_clock::now() > until) return false;
      session.step(64, 48, 1.0f);
    }
    session.step(64, 48, 1.0f);
    return true;
  }

  varkel_base::clock::ManualClock clock{1'000'000.0};
  SessionBoards session{std::nullopt, clock};
};

TEST_F(Session, ABoardIsTakenOnceBuiltAndKeepsItsTitleWhenItsRecordDidNotAnswer) {
  varkel_session::fetched::Fetched unnamed;
  unnamed.record_read = false;
  session.state().store_fetched("a", std::move(unnamed));
  session.set_active("a");
  session.step(64, 48, 1.0f);
  EXPECT_TRUE(session.is_loaded("a")) << "being built: not fetched again meanwhile";
  ASSERT_TRUE(step_until_built());
  EXPECT_FALSE(session.take_tick().titles.contains("a"));

  varkel_session::fetched::Fetched named;
  named.record_read = true;
  named.title = "Plan";
  session.state().store_fetched("b", std::move(named));
  session.set_active("b");
  ASSERT_TRUE(step_until_built());
  const auto titles = session.take_tick().titles;
  EXPECT_EQ(titles.at("b"), "Plan");
  EXPECT_FALSE(titles.contains("a"));
}

TEST_F(Session, MemberListsReachTheBoardBeforeItsFirstFrameAndAtOnceOnceBuilt) {
  using Members = std::map<std::string, std::string, std::less<>>;
  const auto members = [&]() -> std::optional<Members> {
    const auto* board = session.boards().find("a");
    const auto* kept = board ? board->host->world.resource<varkel_core::board_members::BoardMembers>() : nullptr;
    return kept ? std::optional(kept->names) : std::nullopt;
  };
  session.set_members("a", {{"u1", "/one.png"}});
  session.state().store_fetched("a", {});
  session.set_active("a");
  ASSERT_TRUE(step_until_built());
  EXPECT_EQ(members(), (Members{{"u1", "/one.png"}}));

  auto& host = *session.boards().find("a")->host;
  host.render_requested = false;
  session.set_members("a", {{"u2", "/two.png"}});
  EXPECT_EQ(members(), (Members{{"u2", "/two.png"}}));
  EXPECT_TRUE(host.render_requested);
}

// A fetch the service answered with these words.
varkel_session::board_fetch::FetchFailure refused(std::string text) {
  return varkel_session::board_fetch::FetchError{varkel_client::ClientError{varkel_client::ClientError::Kind::Status, std::move(text)}};
}

TEST_F(Session, TheActiveBoardsFailedFetchIsDueAfterEachPause) {
  session.set_active("a");
  auto& state = session.state();
  (void)state.record_failure("b", refused("not active"));
  EXPECT_EQ(state.record_failure("a", refused("HTTP 503")).retry_after, std::chrono::milliseconds(2000));
  const auto refetches = [&](double ms) {
    clock.advance(ms);
    return session.take_tick().refetches;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(refetches(0), Ids{});
  EXPECT_EQ(refetches(1999), Ids{});
  EXPECT_EQ(refetches(1), Ids{"a"});
  EXPECT_EQ(refetches(60'000), Ids{}) << "once per failure";

  (void)state.record_failure("a", refused("HTTP 503"));
  EXPECT_EQ(refetches(0), Ids{});
  EXPECT_EQ(refetches(3999), Ids{});
  EXPECT_EQ(refetches(1), Ids{"a"});

  // The loading layer reads why the active board's fetch failed, none other's.
  EXPECT_EQ(session.take_tick().load_error, "HTTP 503");
  session.set_active("b");
  EXPECT_EQ(session.take_tick().load_error, "not active");
  session.set_active("a");

  // A success clears the failure; the next one waits the first pause again.
  state.clear_failure("a");
  EXPECT_FALSE(session.take_tick().load_error);
  EXPECT_EQ(refetches(0), Ids{});
  (void)state.record_failure("a", refused("HTTP 503"));
  EXPECT_EQ(refetches(0), Ids{});
  EXPECT_EQ(refetches(2000), Ids{"a"});

  // A fetched record waits to be built: nothing to fetch.
  (void)state.record_failure("a", refused("HTTP 503"));
  state.store_fetched("a", {});
  EXPECT_EQ(refetches(60'000), Ids{});
}

}  // namespace
}  // namespace varkel_desktop_qt
