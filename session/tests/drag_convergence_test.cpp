// A board as the service's generator fills it, open in two clients: an element dragged with
// the select tool through one client's host reaches the other's document and world.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_core/components/core.hpp>

#include "service_user.hpp"

namespace {

namespace fs = std::filesystem;
using session_tests::ServiceUser;
using varkel_base::json::Json;
using varkel_core::input::Pointer;
using varkel_core::input::PointerKind;

constexpr const char* kDragBoard = "b-sketches";

// The element's centre in a user's world, and in their document as its "shape" record holds it.
std::optional<varkel_core::Vec2> world_position(ServiceUser& user, std::uint64_t id) {
  auto& world = user.boards.find(kDragBoard)->host->world;
  const auto local = world.lookup_synced({id});
  if (!local) return std::nullopt;
  const auto* transform = world.get<varkel_core::components::Transform>(*local);
  return transform ? std::optional(transform->position) : std::nullopt;
}

const varkel_core::yrs_map::entity_index::EntityIndex& document(ServiceUser& user) {
  return user.boards.find(kDragBoard)->replica->known();
}

std::optional<Json> document_position(ServiceUser& user, std::uint64_t id) {
  const auto found = document(user).find(id);
  if (found == document(user).end() || !found->second.contains("shape")) return std::nullopt;
  return found->second.at("shape")["position"];
}

class DragConvergence : public ::testing::Test {
 protected:
  // Steps both boards until the condition holds; the test's own time limit ends a hang.
  template <class Condition>
  void until(Condition condition) {
    while (!condition()) {
      a.step();
      b.step();
      std::this_thread::yield();
    }
  }

  varkel_client::testing::Service service;
  fs::path root = fs::temp_directory_path() / ("varkel-drag-" + std::to_string(::getpid()));
  varkel_base::testing::RemovedAtEnd removed{root};
  ServiceUser a{service, "anna@example.test", "anna-dev-password", "u-anna", root / "a"};
  ServiceUser b{service, "boris@example.test", "boris-dev-password", "u-boris", root / "b"};
};

TEST_F(DragConvergence, AnElementDraggedInOneClientMovesInTheOthersDocumentAndWorld) {
  const Json generated = service.control("POST", "/_control/boards/b-sketches/generate", {{"entities", 20}});
  const auto target = generated["first_id"].get<std::uint64_t>() + 1;
  a.open(kDragBoard);
  b.open(kDragBoard);
  ASSERT_TRUE(a.step());
  ASSERT_TRUE(b.step());
  const auto start = world_position(a, target);
  ASSERT_TRUE(start.has_value());
  ASSERT_EQ(world_position(b, target), start);
  const auto rect = a.boards.entity_rect(kDragBoard, target);
  ASSERT_TRUE(rect.has_value());

  // Pressed on the element's centre, moved 60 pixels right and 30 down over a few frames.
  const float x = (*rect)[0] + (*rect)[2] / 2;
  const float y = (*rect)[1] + (*rect)[3] / 2;
  a.boards.apply_input_now(Pointer{x, y, 0.5f, 1, 0, 1, 1, PointerKind::Down, {}, true});
  for (int i = 1; i <= 3; ++i) {
    a.boards.apply_input_now(Pointer{x + 20.0f * i, y + 10.0f * i, 0.5f, 1, 0, 1, 1, PointerKind::Move, {}, true});
    ASSERT_TRUE(a.step());
  }
  a.boards.apply_input_now(Pointer{x + 60.0f, y + 30.0f, 0.5f, 1, 0, 0, 1, PointerKind::Up, {}, true});
  a.boards.find(kDragBoard)->host->flush_ui_events();
  const auto moved = world_position(a, target);
  ASSERT_TRUE(moved.has_value());
  ASSERT_GT(moved->x, start->x);
  ASSERT_GT(moved->y, start->y);

  // Committed as the element's own record, and the other client's world follows its document.
  const Json expected = {moved->x, moved->y};
  until([&] { return document_position(a, target) == expected && document_position(b, target) == expected; });
  until([&] { return world_position(b, target) == moved; });
  EXPECT_EQ(document(a), document(b));
}

}  // namespace
