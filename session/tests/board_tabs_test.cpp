// Board tabs: the board whose tab is hidden stops its animations, the one shown plays them.
#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_plugin_animation/render_plugin.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/lifecycle.hpp>

namespace {

// Boards is built from the state, config and clock, so it is declared after them and destroyed
// before them.
struct Tabs : ::testing::Test {
  varkel_base::clock::ManualClock clock{1'000'000.0};
  varkel_session::board_state::BoardState state{std::nullopt};
  varkel_session::event_routing::RoutingConfig config;
  varkel_session::lifecycle::Boards boards{state, config, clock};

  // An empty record and no paths load without any service. The id is set by hand before add, since
  // set_active and find go by it later.
  void open(const char* id) {
    auto board = varkel_session::board_load::load_board({}, {std::nullopt, "Tester"});
    ASSERT_TRUE(board.has_value()) << varkel_base::message(board.error());
    board->board_id = id;
    boards.add(std::move(*board));
  }

  // Expects an opened id. The cast is to a reference, so a plugin of another type under this id
  // throws instead of reading as inactive.
  bool animating(const char* id) {
    for (const auto& plugin : boards.find(id)->host->runtime->plugins()) {
      if (plugin->id() == "animation") {
        return dynamic_cast<const varkel_plugin_animation::plugin::AnimationPlugin&>(*plugin).active();
      }
    }
    ADD_FAILURE() << "no animation plugin";
    return false;
  }
};

TEST_F(Tabs, HiddenBoardStopsItsAnimations) {
  open("b-one");
  open("b-two");
  boards.set_active("b-one");
  EXPECT_TRUE(animating("b-one"));
  boards.set_active("b-two");
  EXPECT_FALSE(animating("b-one"));
  EXPECT_TRUE(animating("b-two"));
  boards.set_active("b-one");
  EXPECT_TRUE(animating("b-one"));
  EXPECT_FALSE(animating("b-two"));
  // With no board active, the one shown last must stop too, though no other takes its place.
  boards.set_active(std::nullopt);
  EXPECT_FALSE(animating("b-one"));
}

}  // namespace
