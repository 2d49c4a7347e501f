#include <varkel_editor/host/arrange.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>

#include "board_fixture.hpp"

namespace varkel_editor::host::testing {
namespace {

using varkel_core::component_registry::ComponentFactory;
using varkel_core::component_registry::ComponentResult;
using varkel_core::components::Group;
using varkel_core::components::GroupMember;
using varkel_core::components::GroupMembers;
using varkel_core::components::Locked;
using varkel_core::components::ZIndex;

// An element record carrying its z, as element kinds write it.
class ZRecordFactory final : public ComponentFactory {
 public:
  std::string_view component_type() const override { return "test.z"; }
  ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override {
    world.put(entity, ZIndex{record.value("zIndex", 0), 1});
    return {};
  }
  ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override {
    (void)world.remove<ZIndex>(entity);
    return {};
  }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    const auto* z = world.get<ZIndex>(entity);
    return z ? std::optional(Json{{"type", "test.z"}, {"zIndex", z->value}}) : std::nullopt;
  }
};

// An element kind whose own record holds the z. Its elements carry the record above too, as
// a shape carries its outline as a line record, registered first as the line type is.
class KindFactory final : public ComponentFactory {
 public:
  std::string_view component_type() const override { return "test.kind"; }
  std::optional<std::string_view> entity_kind() const override { return "test-kind"; }
  ComponentResult add_to_entity(VoskWorld&, EntityId, const Json&) const override { return {}; }
  ComponentResult remove_from_entity(VoskWorld&, EntityId) const override { return {}; }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    const auto* kind = world.get<varkel_core::components::EntityType>(entity);
    const auto* z = world.get<ZIndex>(entity);
    if (kind == nullptr || kind->kind != "test-kind" || z == nullptr) return std::nullopt;
    return Json{{"type", "test.kind"}, {"zIndex", z->value}};
  }
};

// An element kind whose record holds more than its z, written and read back whole.
class NotedKindFactory final : public ComponentFactory {
 public:
  std::string_view component_type() const override { return "test.noted"; }
  std::optional<std::string_view> entity_kind() const override { return "noted-kind"; }
  ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override {
    world.put(entity, ZIndex{record.value("zIndex", 0), 1});
    return {};
  }
  ComponentResult remove_from_entity(VoskWorld&, EntityId) const override { return {}; }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    const auto* kind = world.get<varkel_core::components::EntityType>(entity);
    const auto* z = world.get<ZIndex>(entity);
    if (kind == nullptr || kind->kind != "noted-kind" || z == nullptr) return std::nullopt;
    return Json{{"type", "test.noted"}, {"note", "kept"}, {"zIndex", z->value}};
  }
};

class BlockingDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  std::string_view id() const override { return "blocking"; }
  bool owns_entity(VoskWorld&, EntityId) const override { return false; }
  void register_components(varkel_core::component_registry::ComponentRegistry&) const override {}
  bool host_blocks_z_nudge(VoskWorld&, Entities) const override { return true; }
};

std::shared_ptr<const varkel_core::component_registry::ComponentRegistry> arrange_registry() {
  auto out = core_registry();
  out->register_factory(std::make_unique<ZRecordFactory>());
  out->register_factory(std::make_unique<KindFactory>());
  out->register_factory(std::make_unique<NotedKindFactory>());
  return out;
}

class ArrangeTest : public BoardFixture, public ::testing::Test {
 protected:
  ArrangeTest() : BoardFixture(arrange_registry()) {}

  void select(std::vector<EntityId> entities) { host->preview().selection = std::move(entities); }
  const std::vector<EntityId>& selection() { return host->preview().selection; }
  float x(EntityId e) const { return host->world.get<Transform>(e)->position.x; }
  // Every commit delivered so far, after a frame.
  std::vector<Json> commits() {
    host->render_to_texture({}, 1280, 720);
    std::vector<Json> out;
    for (const UIEvent* event : named("world_commit")) out.push_back(*event->payload);
    return out;
  }
  std::string last_reason() const {
    const auto selections = named("selection");
    return selections.empty() ? "" : (*selections.back()->payload)["reason"].get<std::string>();
  }
  // A group of the elements, made by the command itself and committed.
  EntityId grouped(std::vector<EntityId> members) {
    select(std::move(members));
    host->group_selection();
    (void)commits();
    events.clear();
    return selection().front();
  }
  std::vector<std::string> command_types(const Json& list) {
    std::vector<std::string> out;
    for (const Json& command : list) out.push_back(command["type"].get<std::string>());
    return out;
  }
};

TEST_F(ArrangeTest, GroupingStoresEligibleMembersByEntityKeyAndSelectsTheGroup) {
  const EntityId a = element(0, 0, 10, 10);
  const EntityId b = element(20, 0, 10, 10);
  const EntityId c = element(40, 0, 10, 10);
  select({c, a, b});
  host->group_selection();
  ASSERT_EQ(selection().size(), 1u);
  const EntityId g = selection().front();
  EXPECT_TRUE(host->world.get<Group>(g));
  EXPECT_EQ(host->world.get<GroupMembers>(g)->members, (std::vector<EntityId>{a, b, c}));
  EXPECT_EQ(host->world.get<BoundingBox>(g)->max, (varkel_core::Vec2{50, 10}));
  host->flush_ui_events();
  EXPECT_EQ(last_reason(), "toolbar_show");
  EXPECT_TRUE(named("world_commit").empty());  // it leaves with the next frame
  const auto delivered = commits();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(command_types(delivered[0]["actions"][0]["forward"]),
            (std::vector<std::string>{"spawn", "add_component", "add_component", "add_component"}));

  // A locked element and one free one: nothing to group.
  const EntityId locked = element(0, 50, 10, 10);
  const EntityId free = element(20, 50, 10, 10);
  host->world.put(locked, Locked{});
  select({locked, free});
  host->group_selection();
  EXPECT_EQ(selection(), (std::vector<EntityId>{locked, free}));
  EXPECT_FALSE(host->world.get<GroupMember>(free));
}

// Decision: a selection holding groups dissolves its unlocked ones into the new group,
// recorded as an ungrouping is, and only once the new group can be made.
TEST_F(ArrangeTest, GroupingOverGroupsChecksFirstAndRecordsTheDissolutions) {
  host->commits.wire_ids.set_id_ordinal(0);
  const EntityId a = element(0, 0, 10, 10);
  const EntityId b = element(20, 0, 10, 10);
  const EntityId c = element(40, 0, 10, 10);
  for (const EntityId e : {a, b, c}) host->commits.wire_ids.register_synced_for_local(e);
  const EntityId old = grouped({a, b});

  // A locked group is neither dissolved nor a candidate: one candidate, nothing changes.
  host->world.put(old, Locked{});
  select({old, c});
  host->group_selection();
  EXPECT_EQ(host->world.get<GroupMember>(a)->group, old);
  EXPECT_EQ(selection(), (std::vector<EntityId>{old, c}));
  (void)host->world.remove<Locked>(old);

  select({old, c});
  host->group_selection();
  const EntityId g = selection().front();
  EXPECT_FALSE(host->world.contains(old));
  EXPECT_EQ(host->world.get<GroupMembers>(g)->members, (std::vector<EntityId>{a, b, c}));
  const auto delivered = commits();
  ASSERT_EQ(delivered.size(), 1u);
  const Json& action = delivered[0]["actions"][0];
  EXPECT_EQ(command_types(action["forward"]), (std::vector<std::string>{"spawn", "set_component", "set_component",
                                                                        "add_component", "remove_component",
                                                                        "despawn"}));
  EXPECT_EQ(command_types(action["inverse"]), (std::vector<std::string>{"spawn", "remove_component", "set_component",
                                                                        "set_component", "remove_component",
                                                                        "despawn"}));

  // Undone, the old group is back with its members, and taking the new group took none.
  ASSERT_TRUE(host->undo());
  const auto back = host->world.lookup_synced(*host->world.synced_of(old));
  ASSERT_TRUE(back.has_value());
  for (const EntityId e : {a, b, c}) EXPECT_TRUE(host->world.contains(e));
  EXPECT_FALSE(host->world.contains(g));
  EXPECT_EQ(host->world.get<GroupMember>(a)->group, *back);
  EXPECT_FALSE(host->world.get<GroupMember>(c));
}

TEST_F(ArrangeTest, UngroupingDissolvesOnlyUnlockedGroups) {
  const EntityId a = element(0, 0, 10, 10);
  const EntityId b = element(20, 0, 10, 10);
  const EntityId c = element(0, 50, 10, 10);
  const EntityId d = element(20, 50, 10, 10);
  const EntityId free_group = grouped({a, b});
  const EntityId locked_group = grouped({c, d});
  host->world.put(locked_group, Locked{});

  select({locked_group, free_group});
  host->ungroup_selection();
  host->flush_ui_events();
  EXPECT_FALSE(host->world.contains(free_group));
  EXPECT_FALSE(host->world.get<GroupMember>(a));
  EXPECT_EQ(host->world.get<GroupMember>(c)->group, locked_group);
  std::vector<EntityId> expected{a, b, locked_group};
  std::ranges::sort(expected, {}, &EntityId::to_bits);
  EXPECT_EQ(selection(), expected);
  EXPECT_EQ(last_reason(), "toolbar_show");
  const auto delivered = commits();
  ASSERT_EQ(delivered.size(), 1u);
  const Json& action = delivered[0]["actions"][0];
  EXPECT_EQ(command_types(action["forward"]),
            (std::vector<std::string>{"remove_component", "remove_component", "remove_component", "despawn"}));
  EXPECT_EQ(action["forward"][3]["entity"], free_group.to_bits());
  EXPECT_EQ(command_types(action["inverse"]),
            (std::vector<std::string>{"spawn", "add_component", "add_component"}));
}

// Decision: groups without members are recorded as removed, and nothing stays selected.
TEST_F(ArrangeTest, UngroupingEmptyGroupsRecordsTheirRemovalAndSelectsNothing) {
  const EntityId empty = grouped({element(0, 0, 10, 10), element(20, 0, 10, 10)});
  host->world.put(empty, GroupMembers{});
  select({empty});
  host->ungroup_selection();
  host->flush_ui_events();
  EXPECT_FALSE(host->world.contains(empty));
  EXPECT_TRUE(selection().empty());
  EXPECT_EQ(last_reason(), "toolbar_hide");
  const auto delivered = commits();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(command_types(delivered[0]["actions"][0]["forward"]),
            (std::vector<std::string>{"remove_component", "despawn"}));
  EXPECT_EQ(command_types(delivered[0]["actions"][0]["inverse"]), (std::vector<std::string>{"spawn"}));
}

TEST_F(ArrangeTest, AlignAndDistributeMoveByTheTablesOffsets) {
  struct Case {
    const char* action;
    std::vector<std::pair<float, float>> boxes;  // x and width, height 10 at y 0
    std::vector<float> moved_x;                  // empty: no commit
  };
  const Case cases[] = {
      {"center-h", {{0, 10}, {20, 20}}, {15, 10}},
      {"distribute-h", {{0, 10}, {15, 10}, {50, 10}}, {0, 25, 50}},
      {"distribute-h", {{0, 10}, {50, 10}}, {}},
      {"left", {{0, 10}, {0.005f, 10}}, {}},
      {"sideways", {{0, 10}, {20, 10}}, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.action);
    std::vector<EntityId> selected;
    for (const auto& [at, width] : test.boxes) selected.push_back(element(at, 0, width, 10));
    select(selected);
    events.clear();
    host->align_selection(test.action);
    const auto delivered = named("world_commit");
    if (test.moved_x.empty()) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(delivered.size(), 1u);
    for (std::size_t i = 0; i < selected.size(); ++i) EXPECT_EQ(x(selected[i]), test.moved_x[i]);
    const std::size_t moved = test.moved_x.size() == 3 ? 1 : 2;
    EXPECT_EQ((*delivered[0]->payload)["actions"][0]["forward"].size(), moved);
    EXPECT_EQ(last_reason(), "toolbar_show");
  }
  // The record written is the whole placement.
  const EntityId a = element(0, 0, 10, 10);
  select({a, element(30, 0, 10, 10)});
  events.clear();
  host->align_selection("right");
  EXPECT_EQ((*named("world_commit")[0]->payload)["actions"][0]["forward"][0]["component"],
            (Json{{"type", "transform"}, {"position", {30.0, 0.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}));
}

// Fault mended: aligning a group moved only the group's placement, so the frame step put
// its box back around the members that had stayed; the commit claimed a move that did
// not happen.
TEST_F(ArrangeTest, AligningAGroupMovesItsMembersOnceEach) {
  const EntityId a = element(100, 0, 10, 10);
  const EntityId b = element(120, 0, 10, 10);
  const EntityId g = grouped({a, b});
  const EntityId other = element(0, 50, 10, 10);
  select({g, other, a});
  host->align_selection("left");
  EXPECT_EQ(x(a), 0);
  EXPECT_EQ(x(b), 20);
  EXPECT_EQ(x(g), -100);
  host->render_to_texture({}, 1280, 720);
  EXPECT_EQ(host->bounds_providers->world_bounds(host->world, g)->min.x, 0);
  const Json forward = (*named("world_commit")[0]->payload)["actions"][0]["forward"];
  std::vector<std::uint64_t> entities;
  for (const Json& command : forward) entities.push_back(command["entity"].get<std::uint64_t>());
  EXPECT_EQ(entities, (std::vector<std::uint64_t>{g.to_bits(), a.to_bits(), b.to_bits()}));
}

class ZNudgeTest : public ArrangeTest {
 protected:
  EntityId at_z(float x, std::int32_t z) {
    const EntityId e = element(x, 0, 10, 10);
    host->world.put(e, ZIndex{z, 1});
    return e;
  }
  std::int32_t z(EntityId e) const { return host->world.get<ZIndex>(e)->value; }
};

TEST_F(ZNudgeTest, MovesJustPastTheNearestOverlappingNeighbour) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* name;
    std::int32_t own, neighbour;
    float neighbour_x;  // 100: far from the selection
    std::int32_t step, expected;
  };
  const Case cases[] = {
      {"forward over z 5", 1, 5, 5, 1, 6},
      {"backward under z 2", 7, 2, 5, -1, 1},
      {"no overlapping neighbour", 1, 5, 100, 1, 1},
      {"no step", 1, 5, 5, 0, 1},
      // Fault mended: the addition wrapped around, sending the element to the back.
      {"forward at the top saturates", 1, kMax, 5, 1, kMax},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<EntityId> earlier;
    host->world.each<ZIndex>([&](EntityId e, ZIndex&) { earlier.push_back(e); });
    for (const EntityId e : earlier) (void)host->world.despawn(e);
    const EntityId own = at_z(0, test.own);
    (void)at_z(test.neighbour_x, test.neighbour);
    select({own});
    events.clear();
    host->nudge_selection_z_index(test.step);
    host->flush_ui_events();
    EXPECT_EQ(z(own), test.expected);
    EXPECT_EQ(last_reason(), "toolbar_show");
    if (test.expected == test.own) {
      EXPECT_TRUE(named("world_commit").empty());
      continue;
    }
    ASSERT_EQ(named("world_commit").size(), 1u);
    const Json action = (*named("world_commit")[0]->payload)["actions"][0];
    EXPECT_EQ(action["forward"][0]["component"], (Json{{"type", "test.z"}, {"zIndex", test.expected}}));
    EXPECT_EQ(action["inverse"][0]["component"], (Json{{"type", "test.z"}, {"zIndex", test.own}}));
  }
}

// Elements of one z stand in the order of their entities: the first of three rises over the
// others, the last has none above it.
TEST_F(ZNudgeTest, ElementsOfOneZStandInEntityOrder) {
  std::vector<EntityId> same{at_z(0, 5), at_z(2, 5), at_z(4, 5)};
  (void)at_z(100, 9);  // far away: never met
  std::ranges::sort(same, {}, &EntityId::to_bits);
  select({same.back()});
  host->nudge_selection_z_index(1);
  EXPECT_EQ(z(same.back()), 5);
  select({same.front()});
  host->nudge_selection_z_index(1);
  EXPECT_EQ(z(same.front()), 6);
}

// Each of several selected elements is placed from the board as it was: one whose next element
// is selected too takes the neighbour beyond that one, and a locked one stays but still stands
// between. The selection's order and repeats do not matter; the commands follow the z order.
TEST_F(ZNudgeTest, EachOfSeveralMovesPastItsOwnNearestNeighbour) {
  struct Case {
    const char* name;
    std::int32_t step;
    bool lock_b;
    std::int32_t a, b, d;  // expected
  };
  const Case cases[] = {
      {"forward", 1, false, 5, 5, 7},
      {"backward", -1, false, 1, 2, 3},
      {"forward past a locked one", 1, true, 5, 2, 7},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<EntityId> earlier;
    host->world.each<ZIndex>([&](EntityId e, ZIndex&) { earlier.push_back(e); });
    for (const EntityId e : earlier) (void)host->world.despawn(e);
    // In z order: a b far c d e; far lies away from the selection.
    const EntityId a = at_z(0, 1);
    const EntityId b = at_z(0, 2);
    (void)at_z(100, 3);
    (void)at_z(5, 4);
    const EntityId d = at_z(0, 5);
    (void)at_z(5, 6);
    if (test.lock_b) host->world.put(b, Locked{});
    select({d, a, b, a});
    events.clear();
    host->nudge_selection_z_index(test.step);
    host->flush_ui_events();
    EXPECT_EQ(z(a), test.a);
    EXPECT_EQ(z(b), test.b);
    EXPECT_EQ(z(d), test.d);
    const std::pair<EntityId, std::int32_t> before[] = {{a, 1}, {b, 2}, {d, 5}};
    std::vector<std::uint64_t> moved;
    for (const auto& [e, was] : before) {
      if (z(e) != was) moved.push_back(e.to_bits());
    }
    ASSERT_EQ(named("world_commit").size(), 1u);
    std::vector<std::uint64_t> commanded;
    for (const Json& command : (*named("world_commit")[0]->payload)["actions"][0]["forward"]) {
      commanded.push_back(command["entity"].get<std::uint64_t>());
    }
    EXPECT_EQ(commanded, moved);
  }
}

// An application reading the selection through its snapshot gets the commit alone.
TEST_F(ZNudgeTest, WithoutSelectionAnnouncementsOnlyTheCommitLeaves) {
  host->announces_selection = false;
  const EntityId own = at_z(0, 1);
  (void)at_z(5, 5);
  select({own});
  events.clear();
  host->nudge_selection_z_index(1);
  host->flush_ui_events();
  EXPECT_EQ(z(own), 6);
  EXPECT_EQ(named("world_commit").size(), 1u);
  EXPECT_TRUE(named("selection").empty());
  EXPECT_EQ(events.size(), 1u);
}

// Fault mended: the z went out in the first record carrying one, so a shape's nudge wrote a
// line record onto the shape and left its own record's z behind.
TEST_F(ZNudgeTest, TheKindsOwnRecordTakesTheZ) {
  const EntityId own = at_z(0, 1);
  host->world.put(own, varkel_core::components::EntityType{"test-kind"});
  (void)at_z(5, 5);
  select({own});
  host->nudge_selection_z_index(1);
  host->flush_ui_events();
  ASSERT_EQ(named("world_commit").size(), 1u);
  const Json action = (*named("world_commit")[0]->payload)["actions"][0];
  EXPECT_EQ(action["forward"][0]["component"], (Json{{"type", "test.kind"}, {"zIndex", 6}}));
  EXPECT_EQ(action["inverse"][0]["component"], (Json{{"type", "test.kind"}, {"zIndex", 1}}));
}

// The document hears of the z alone, both ways: the record's other fields, written again as
// this client last saw them, would undo another user's edit of them made meanwhile.
TEST_F(ZNudgeTest, TheDocumentHearsOfTheZAlone) {
  const EntityId own = at_z(0, 1);
  host->world.put(own, varkel_core::components::EntityType{"noted-kind"});
  // Shared, as board elements are: the undo's mutations name it by its wire id.
  host->world.bind_synced(own, varkel_core::entity::SyncedId{own.to_bits()});
  (void)at_z(5, 5);
  select({own});
  const auto z_field = [](const Json& ops) {
    EXPECT_EQ(ops.size(), 1u) << ops;
    const Json op = ops.empty() ? Json() : ops[0];
    EXPECT_EQ(op.value("component", ""), "test.noted");
    EXPECT_EQ(op.value("field", ""), "zIndex");
    EXPECT_EQ(op.value("op", ""), "set_field");
    return op.value("value", 0);
  };
  host->nudge_selection_z_index(1);
  host->flush_ui_events();
  ASSERT_EQ(named("world_commit").size(), 1u);
  const Json& nudged = *named("world_commit")[0]->payload;
  EXPECT_EQ(nudged["actions"][0]["forward"][0]["component"],
            (Json{{"type", "test.noted"}, {"note", "kept"}, {"zIndex", 6}}));
  EXPECT_EQ(z_field(nudged["ops"]), 6);

  events.clear();
  ASSERT_TRUE(host->undo());
  EXPECT_EQ(z(own), 1);
  ASSERT_EQ(named("world_commit").size(), 1u);
  EXPECT_EQ(z_field((*named("world_commit")[0]->payload)["ops"]), 1);
}

TEST_F(ZNudgeTest, ABlockedMoveChangesAndEmitsNothing) {
  host->descriptors.insert(std::make_unique<BlockingDescriptor>());
  const EntityId own = at_z(0, 1);
  (void)at_z(5, 5);
  select({own});
  host->nudge_selection_z_index(1);
  host->flush_ui_events();
  EXPECT_EQ(z(own), 1);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace varkel_editor::host::testing
