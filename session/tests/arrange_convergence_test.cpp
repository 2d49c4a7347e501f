// The selection toolbar's grouping between two users of one board, against the local service:
// a grouping over a group, and its undo, each seen by the other user; a locked group kept
// through an ungrouping, for both.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/testing/paths.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_session/board_api.hpp>

#include "service_user.hpp"

namespace {

namespace fs = std::filesystem;
namespace board_api = varkel_session::board_api;
using varkel_core::components::GroupMembers;
using varkel_core::components::Locked;
using varkel_core::entity::EntityId;
using varkel_core::entity::SyncedId;
using session_tests::ServiceUser;

constexpr const char* kBoard = "b-roadmap";
// The seed's three shapes.
constexpr std::uint64_t kFirst = 4294967297, kSecond = 4294967298, kThird = 4294967299;

using Members = std::set<std::uint64_t>;
const std::set<Members> kPair{Members{kFirst, kSecond}};
const std::set<Members> kAll{Members{kFirst, kSecond, kThird}};

// Every group of the user's board, as the synced ids of its members.
std::set<Members> groups_on(ServiceUser& user) {
  std::set<Members> groups;
  auto& world = user.boards.find(kBoard)->host->world;
  world.each<GroupMembers>([&](EntityId, const GroupMembers& group) {
    Members members;
    for (const EntityId member : group.members) {
      if (const auto synced = world.synced_of(member)) members.insert(synced->value);
    }
    groups.insert(members);
  });
  return groups;
}

// The synced ids of the groups of the user's board.
std::vector<std::optional<SyncedId>> group_ids_on(ServiceUser& user) {
  std::vector<std::optional<SyncedId>> ids;
  auto& world = user.boards.find(kBoard)->host->world;
  world.each<GroupMembers>([&](EntityId group, const GroupMembers&) { ids.push_back(world.synced_of(group)); });
  return ids;
}

class ArrangeConvergence : public ::testing::Test {
 protected:
  void SetUp() override {
    a.open(kBoard);
    b.open(kBoard);
  }

  // Steps both boards (their hosts' frames, which commit groupings) until the condition
  // holds, for a minute at most.
  template <class Condition>
  bool until(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      a.boards.step();
      b.boards.step();
      std::this_thread::yield();
    }
    return true;
  }
  varkel_editor::host::RenderHost& host_of(ServiceUser& user) { return *user.boards.find(kBoard)->host; }
  // The elements of these synced ids become the user's selection.
  void select(ServiceUser& user, const std::vector<std::uint64_t>& ids) {
    std::vector<EntityId> entities;
    for (const std::uint64_t id : ids) {
      const auto entity = host_of(user).world.lookup_synced(SyncedId{id});
      ASSERT_TRUE(entity.has_value()) << id;
      entities.push_back(*entity);
    }
    varkel_editor::host::selection_state::select_entities(host_of(user), entities);
  }
  // The group the element of the synced id belongs to, on the user's board.
  EntityId group_of(ServiceUser& user, std::uint64_t id) {
    auto& world = host_of(user).world;
    const auto* member = world.get<varkel_core::components::GroupMember>(*world.lookup_synced(SyncedId{id}));
    return member != nullptr ? member->group : EntityId{};
  }

  varkel_client::testing::Service service;
  fs::path root = fs::temp_directory_path() / ("varkel-arrange-" + std::to_string(::getpid()));
  varkel_base::testing::RemovedAtEnd removed{root};
  ServiceUser a{service, "anna@example.test", "anna-dev-password", "u-anna", root / "a"};
  ServiceUser b{service, "boris@example.test", "boris-dev-password", "u-boris", root / "b"};
};

TEST_F(ArrangeConvergence, AGroupingOverAGroupAndItsUndoReachTheOtherUser) {
  select(a, {kFirst, kSecond});
  board_api::group_selection(a.boards);
  ASSERT_TRUE(until([&] { return groups_on(b) == kPair; }));
  const auto old_group = group_ids_on(b);
  ASSERT_EQ(old_group.size(), 1u);

  // The group and the third shape: one new group of all three, the old one dissolved.
  const EntityId third = *host_of(a).world.lookup_synced(SyncedId{kThird});
  const std::vector<EntityId> group_and_third{group_of(a, kFirst), third};
  varkel_editor::host::selection_state::select_entities(host_of(a), group_and_third);
  board_api::group_selection(a.boards);
  ASSERT_TRUE(until([&] { return groups_on(b) == kAll; }));
  EXPECT_NE(group_ids_on(b), old_group);

  // Undone: the old group is back, under its synced id, with its two members, for both.
  board_api::undo(a.boards);
  ASSERT_TRUE(until([&] { return groups_on(a) == kPair && groups_on(b) == kPair; }));
  EXPECT_EQ(group_ids_on(b), old_group);
  EXPECT_EQ(group_of(b, kThird), EntityId{});
}

TEST_F(ArrangeConvergence, UngroupingALockedGroupKeepsAndSelectsIt) {
  select(a, {kFirst, kSecond});
  board_api::group_selection(a.boards);
  const EntityId group = group_of(a, kFirst);
  board_api::lock_selected(a.boards, true);
  const auto locked_on_b = [&] {
    bool locked = false;
    host_of(b).world.each<GroupMembers>([&](EntityId on_b, const GroupMembers&) {
      locked = host_of(b).world.get<Locked>(on_b) != nullptr;
    });
    return locked;
  };
  ASSERT_TRUE(until(locked_on_b));

  board_api::ungroup_selection(a.boards);
  EXPECT_EQ(host_of(a).preview().selection, std::vector<EntityId>{group});
  EXPECT_EQ(group_of(a, kFirst), group);
  // An edit after it: once the other user sees that, the group is still there for both.
  select(a, {kThird});
  board_api::lock_selected(a.boards, true);
  ASSERT_TRUE(until([&] {
    const auto third = host_of(b).world.lookup_synced(SyncedId{kThird});
    return third && host_of(b).world.get<Locked>(*third) != nullptr;
  }));
  EXPECT_EQ(groups_on(b), kPair);
  EXPECT_TRUE(locked_on_b());
  EXPECT_EQ(groups_on(a), kPair);
}

}  // namespace
