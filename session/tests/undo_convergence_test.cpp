// Undo on a board two users edit at once, against the local service: a user's undo takes back
// what that user wrote and leaves what the other wrote since, whether or not the other's
// update had reached the board when the undo was asked for.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_session/board_api.hpp>

#include "service_user.hpp"

namespace undo_convergence_tests {

namespace fs = std::filesystem;
namespace world_command = varkel_core::world_command;
using session_tests::ServiceUser;
using varkel_base::json::Json;
using varkel_core::components::Transform;
using varkel_core::input::Pointer;
using varkel_core::input::PointerKind;

constexpr const char* kBoard = "b-roadmap";
constexpr std::uint64_t kShape = (std::uint64_t{1} << 32) | 1;
constexpr std::uint64_t kCircle = (std::uint64_t{1} << 32) | 2;
constexpr int kTrials = 30;

class UndoConvergence : public ::testing::Test {
 protected:
  void SetUp() override {
    // Boris first: the document orders two concurrent values of a field by their writers, and
    // Anna's comes after his.
    boris.open(kBoard);
    anna.open(kBoard);
  }
  varkel_session::board_load::BoardHost& board(ServiceUser& user) { return *user.boards.find(kBoard); }
  varkel_core::entity::EntityId shape_of(ServiceUser& user, std::uint64_t id = kShape) {
    return *board(user).host->world.lookup_synced({id});
  }
  Json shape(ServiceUser& user, std::uint64_t id = kShape) { return board(user).replica->known().at(id).at("shape"); }
  // The user sets the shape's whole record with a new colour and the service takes it; the
  // record set.
  Json recolour(ServiceUser& user, const std::string& colour, std::uint64_t id = kShape) {
    Json record = shape(user, id);
    record["fill"] = colour;
    auto& host = *board(user).host;
    const auto taken = board(user).pending_status->taken.load();
    world_command::WorldCommand set;
    set.value = world_command::SetComponent{shape_of(user, id), record};
    host.apply_world_commands(std::span(&set, 1));
    host.flush_ui_events();
    user.wait_for_ack(kBoard, taken);
    return record;
  }
  // Steps both boards until the condition holds; the test's own time limit ends a hang.
  template <class Condition>
  void until(Condition condition) {
    while (!condition()) {
      anna.step();
      boris.step();
      std::this_thread::yield();
    }
  }
  // Anna sets the shape's whole record with a new colour, Boris drags it 120 to the right
  // and the service takes his move, then Anna undoes at once: her colour goes, his move stays,
  // for both of them. Held back: nothing the service sends reaches Anna from before Boris's
  // move until after her undo (her connection stalls, then drops and she catches up).
  void trial(int number, bool held_back) {
    SCOPED_TRACE(fmt::format("trial {}", number));
    const Json before = shape(anna);
    const Json recoloured = recolour(anna, fmt::format("#{:02X}{:02X}40", 8 * number, 255 - 8 * number));
    until([&] { return shape(boris) == recoloured; });
    const Json anna_session = board(anna).session_id;
    if (held_back) {
      ASSERT_EQ(service.control("POST", "/_control/boards/b-roadmap/stall", {{"session_id", anna_session}})["connections"], 1);
    }
    boris.move(kBoard, kShape, 120.0f);
    Json expected = before;
    expected["position"] = shape(boris)["position"];
    ASSERT_NE(expected["position"], before["position"]);
    varkel_session::board_api::undo(anna.boards);
    if (held_back) service.control("POST", "/_control/boards/b-roadmap/drop", {{"session_id", anna_session}});
    until([&] { return shape(anna) == expected && shape(boris) == expected; });
    EXPECT_EQ(board(anna).host->world.get<Transform>(shape_of(anna))->position.x,
              board(boris).host->world.get<Transform>(shape_of(boris))->position.x);
  }

  varkel_client::testing::Service service;
  fs::path root = fs::temp_directory_path() / ("varkel-undo-converge-" + std::to_string(::getpid()));
  varkel_base::testing::RemovedAtEnd removed{root};
  ServiceUser anna{service, "anna@example.test", "anna-dev-password", "u-anna", root / "a"};
  ServiceUser boris{service, "boris@example.test", "boris-dev-password", "u-boris", root / "b"};
};

// The rectangle resized by its lower right handle as the select tool drags it, then undone:
// it stands as it stood, with its fill, in both worlds and documents.
TEST_F(UndoConvergence, AnUndoneResizeLeavesTheRectangleAsItWas) {
  const Json before = shape(anna);
  const auto was = *board(anna).host->world.get<Transform>(shape_of(anna));
  const auto rect = anna.boards.entity_rect(kBoard, kShape);
  ASSERT_TRUE(rect.has_value());
  const auto press = [&](float x, float y, PointerKind kind, std::uint16_t buttons) {
    anna.boards.apply_input_now(Pointer{x, y, 0.5f, 1, 0, buttons, 1, kind, {}, true});
    ASSERT_TRUE(anna.step());
  };
  press((*rect)[0] + (*rect)[2] / 2, (*rect)[1] + (*rect)[3] / 2, PointerKind::Down, 1);
  press((*rect)[0] + (*rect)[2] / 2, (*rect)[1] + (*rect)[3] / 2, PointerKind::Up, 0);
  const float x = (*rect)[0] + (*rect)[2] + 1.0f;
  const float y = (*rect)[1] + (*rect)[3] + 1.0f;
  press(x, y, PointerKind::Down, 1);
  for (int i = 1; i <= 4; ++i) press(x + 25.0f * i, y + 20.0f * i, PointerKind::Move, 1);
  press(x + 100.0f, y + 80.0f, PointerKind::Up, 0);
  board(anna).host->flush_ui_events();
  until([&] { return shape(boris) == shape(anna) && shape(anna) != before; });
  ASSERT_NE(shape(anna)["size"], before["size"]) << shape(anna).dump();

  varkel_session::board_api::undo(anna.boards);
  until([&] { return shape(anna) == shape(boris) && shape(anna)["size"] == before["size"]; });
  for (ServiceUser* user : {&anna, &boris}) {
    EXPECT_EQ(shape(*user), before) << shape(*user).dump();
    const auto& world = board(*user).host->world;
    EXPECT_EQ(world.get<Transform>(shape_of(*user))->position, was.position);
    EXPECT_NE(world.get<varkel_plugin_shape_element::components::Fill>(shape_of(*user)), nullptr);
  }
}

// Anna colours the circle, then the rectangle; Boris colours the rectangle too, overwriting
// all her second step wrote. Her undo takes that step, changing nothing and saying so, and
// reaches no further: the circle keeps her colour until her next undo.
TEST_F(UndoConvergence, AnUndoOfAStepOverwrittenSinceChangesNothingAndLeavesTheOlderStep) {
  using varkel_session::canonical::HistoryStep;
  const Json circle = shape(anna, kCircle);
  const Json coloured = recolour(anna, "#3366CC", kCircle);
  (void)recolour(anna, "#33CC66");
  until([&] { return shape(boris, kCircle) == coloured && shape(boris)["fill"] == "#33CC66"; });
  const Json overwritten = recolour(boris, "#CC6633");
  until([&] { return shape(anna) == overwritten; });

  EXPECT_EQ(varkel_session::board_api::undo(anna.boards), HistoryStep::Unchanged);
  EXPECT_EQ(shape(anna), overwritten);
  EXPECT_EQ(shape(anna, kCircle), coloured);

  EXPECT_EQ(varkel_session::board_api::undo(anna.boards), HistoryStep::Applied);
  until([&] { return shape(anna, kCircle) == circle && shape(boris, kCircle) == circle; });
  EXPECT_EQ(shape(anna), overwritten);
  EXPECT_EQ(varkel_session::board_api::undo(anna.boards), HistoryStep::None);
}

TEST_F(UndoConvergence, AnUndoLeavesTheOtherUsersAcknowledgedMove) {
  for (int number = 1; number <= kTrials; ++number) trial(number, false);
}

TEST_F(UndoConvergence, AnUndoOnABoardTheOtherUsersMoveHasNotReachedLeavesIt) {
  for (int number = 1; number <= kTrials; ++number) trial(number, true);
}

}  // namespace undo_convergence_tests
