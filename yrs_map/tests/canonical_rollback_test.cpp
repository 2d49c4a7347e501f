/*
 * Tests how a rollback is built from two canonical projections, how spawn commands are ordered
 * when a board is opened, and how a world is read back into a projection. The rollback tests run
 * tables of JSON literals through `build_canonical_rollback` and compare actions, mutations or
 * error texts. The spawn tests check that children come after the entities they may refer to and
 * that unusable entries are skipped. The world tests register small factories of their own to
 * check how entity references and element kinds are treated.
 */
#include <varkel_core/yrs_map/canonical_rollback.hpp>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include "json_expect.hpp"

namespace varkel_core::yrs_map::canonical_rollback {
namespace {

using component_registry::ComponentFactory;
using component_registry::ComponentResult;
using entity::SyncedId;

using varkel_core::testing::J;

// A registry as a board sets it up before any plugin: the core factories alone.
ComponentRegistry core_registry() {
  ComponentRegistry registry;
  components::register_core_factories(registry);
  return registry;
}

// 2^32 + 1, 2^32 + 2: index 1 and 2 of generation 1.
constexpr std::uint64_t kA = (1ull << 32) + 1;
constexpr std::uint64_t kB = (1ull << 32) + 2;

// Printed with a failed check, so that the whole mutation list is seen and not just the entry that
// differs.
std::string dump(const std::vector<YrsMutation>& mutations) {
  return varkel_base::json::dump(yrs_map::mutation::list_to_json(mutations));
}

// The literal has to be a valid command list, because the parsed result is dereferenced without a
// check.
std::vector<WorldCommand> commands(const char* text) { return *world_command::list_from_json(J(text)); }

struct RollbackCase {
  const char* name;
  const char* before;
  const char* after;
  const char* forward;
  // The action's "inverse" list; null when no action is expected.
  const char* inverse;
  // Operations of the mutations, in order.
  std::vector<std::string> ops;
};

// The inverse comes from comparing the two projections, not from reversing the forward commands:
// the first row despawns an entity, yet its equal projections give an empty inverse. Mutations run
// the other way, from before to after, so an entity found just in `after` gives a despawn as
// inverse and a create as mutation.
TEST(CanonicalRollback, InverseCommandsAndMutations) {
  const auto registry = core_registry();
  const std::string a = std::to_string(kA), b = std::to_string(kB);
  // The ids in the literals are 2^32 + 1 = 4294967297 and 2^32 + 2 = 4294967298, both of
  // generation 1, since an id without a generation is refused.
  const std::vector<RollbackCase> cases{
      {"identical projections", R"({"entities": [{"id": 4294967297, "components": [{"type": "z_index", "value": 3}]}]})",
       R"({"entities": [{"id": 4294967297, "components": [{"type": "z_index", "value": 3}]}]})",
       R"([{"type": "despawn", "entity": 4294967297}])", "[]", {}},
      {"no forward commands: no action", R"({"entities": []})",
       R"({"entities": [{"id": 4294967297, "components": [{"type": "z_index", "value": 3}]}]})", "[]", nullptr,
       {"create", "set_field"}},
      {"only after: despawn", R"({"entities": []})",
       R"({"entities": [{"id": 4294967297, "components": [{"type": "z_index", "value": 3}]}]})",
       R"([{"type": "despawn", "entity": 4294967297}])", R"([{"type": "despawn", "entity": 4294967297}])",
       {"create", "set_field"}},
      {"only before: spawn", R"({"entities": [{"id": 4294967298, "components": [{"type": "z_index", "value": 1}]}]})",
       R"({"entities": []})", R"([{"type": "despawn", "entity": 4294967298}])",
       R"([{"type": "spawn", "entity": 4294967298, "components": [{"type": "z_index", "value": 1}]}])", {"delete"}},
      {"key order does not count",
       R"({"entities": [{"id": 4294967297, "components": [{"value": 3, "type": "z_index"}]}]})",
       R"({"entities": [{"id": 4294967297, "components": [{"type": "z_index", "value": 3}]}]})",
       R"([{"type": "despawn", "entity": 4294967297}])", "[]", {}},
      {"added, removed and changed components",
       R"({"entities": [{"id": 4294967297, "components": [{"type": "z_index", "value": 1}, {"type": "layer.back"}]}]})",
       R"({"entities": [{"id": 4294967297, "components": [{"type": "z_index", "value": 2}, {"type": "layer.overlay"}]}]})",
       R"([{"type": "despawn", "entity": 4294967297}])",
       R"([{"type": "add_component", "entity": 4294967297, "component": {"type": "layer.back"}},
           {"type": "remove_component", "entity": 4294967297, "component_type": "layer.overlay"},
           {"type": "set_component", "entity": 4294967297, "component": {"type": "z_index", "value": 1}}])",
       {}},
  };
  for (const RollbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rollback = build_canonical_rollback(registry, J(c.before), J(c.after), commands(c.forward));
    ASSERT_TRUE(rollback) << canonical_rollback::message(rollback.error());
    // With no forward commands there is nothing to undo, so the action list itself is empty. That
    // differs from an expected "[]", where one action exists and its inverse holds no commands.
    if (c.inverse == nullptr) {
      EXPECT_TRUE(rollback->actions.empty());
    } else {
      ASSERT_EQ(rollback->actions.size(), 1u);
      // Going through the command list and back to JSON puts the forward commands in the form the
      // action stores, so spelling differences in the literal do not matter.
      EXPECT_EQ(rollback->actions[0]["forward"], world_command::list_to_json(commands(c.forward)));
      EXPECT_EQ(rollback->actions[0]["inverse"], J(c.inverse));
    }
    // An empty `ops` means that no mutations are expected, except in the row picked out by name
    // below, whose mutations are left unchecked.
    if (!c.ops.empty()) {
      const Json mutations = yrs_map::mutation::list_to_json(rollback->mutations);
      // `ops` is compared as a prefix, so the list may hold further mutations; the size check
      // comes first to keep the indexing within range.
      ASSERT_GE(mutations.size(), c.ops.size()) << dump(rollback->mutations);
      for (std::size_t i = 0; i < c.ops.size(); ++i) EXPECT_EQ(mutations[i]["op"], c.ops[i]) << dump(rollback->mutations);
    } else if (std::string(c.name) != "added, removed and changed components") {
      EXPECT_TRUE(rollback->mutations.empty()) << dump(rollback->mutations);
    }
  }
}

// Each row breaks one rule of a projection and names the exact message for it. Id -1 cannot be an
// entity id at all, while 7 is a number whose upper 32 bits, the generation, are zero, and the two
// get different messages. A missing type and an empty type count as the same error. Duplicates are
// refused both for components within an entity and for entities within a projection.
TEST(CanonicalRollback, RefusedProjections) {
  const auto registry = core_registry();
  const Json empty = J(R"({"entities": []})");
  // The first member is the faulty projection, the second the full text of the error.
  const std::vector<std::pair<const char*, const char*>> cases{
      {R"({})", "canonical projection has no entities array"},
      {R"({"entities": [{"id": -1, "components": []}]})", "canonical projection contains an unsafe entity id"},
      {R"({"entities": [{"id": 7, "components": []}]})", "unsafe canonical entity id 7"},
      {R"({"entities": [{"id": 4294967297}]})", "canonical entity 4294967297 has no components array"},
      {R"({"entities": [{"id": 4294967297, "components": [{"value": 1}]}]})",
       "canonical entity 4294967297 has an untyped component"},
      {R"({"entities": [{"id": 4294967297, "components": [{"type": ""}]}]})",
       "canonical entity 4294967297 has an untyped component"},
      {R"({"entities": [{"id": 4294967297, "components": [{"type": "z_index"}, {"type": "z_index"}]}]})",
       "canonical entity 4294967297 has duplicate component z_index"},
      {R"({"entities": [{"id": 4294967297, "components": []}, {"id": 4294967297, "components": []}]})",
       "canonical projection has duplicate entity 4294967297"},
  };
  for (const auto& [projection, message] : cases) {
    // Either side fails the whole rollback.
    EXPECT_EQ(canonical_rollback::message(build_canonical_rollback(registry, J(projection), empty, {}).error()),
              message);
    EXPECT_EQ(canonical_rollback::message(build_canonical_rollback(registry, empty, J(projection), {}).error()),
              message);
  }
}

// The entities mix good and malformed entries on purpose, in an order that differs from the one
// expected. Skipped are an id given as a string, an entity without components, an id without
// generation and components that are not an array. An empty components array is valid, so
// 4294967304 is spawned.
TEST(CommandsFromSnapshot, ParentsLastConnectorsBetweenMalformedSkipped) {
  const Json snapshot = J(R"({"entities": [
      {"id": 4294967297, "components": [{"type": "parent", "entity": 4294967299}]},
      {"id": 4294967298, "components": [{"type": "line"}]},
      {"id": "4294967300", "components": []},
      {"id": 4294967299, "components": [{"type": "z_index", "value": 1}]},
      {"id": 4294967301},
      {"id": 5, "components": []},
      {"id": 4294967302, "components": "none"},
      {"id": 4294967303, "components": [{"type": "line.binding"}]},
      {"id": 4294967304, "components": []}]})");
  // Ids are collected in command order, since the order is what is being tested.
  std::vector<std::uint64_t> order;
  for (const WorldCommand& command : commands_from_snapshot(snapshot)) {
    ASSERT_TRUE(std::holds_alternative<world_command::Spawn>(command.value));
    order.push_back(command.entity().to_bits());
  }
  // Entity 5 has no generation: the reader refuses it, and the rest of the board opens.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{4294967299, 4294967304, 4294967298, 4294967303, 4294967297}));
  // An `entities` value that is not an array gives no commands instead of an error.
  EXPECT_TRUE(commands_from_snapshot(J(R"({"entities": {}})")).empty());
  // The highest priority among the components wins: line alone gives 1, parent gives 2, so the
  // pair gives 2 whatever their order.
  EXPECT_EQ(entity_priority(J(R"({"components": [{"type": "line"}, {"type": "parent"}]})")), 2);
  EXPECT_EQ(entity_priority(J(R"({"components": "x"})")), 0);
}

// The expected order is built independently by sorting the ids into one bucket per priority as
// they are created. Joining the buckets gives the order a stable sort would give, so a merge of
// parts that mixed up equal priorities would fail here.
TEST(CommandsFromEntities, ALargeBoardKeepsThePriorityOrderOfASmallOne) {
  // Enough entities for the priorities to be read in several parts; an id without
  // generation among them is skipped.
  constexpr std::uint64_t kFirst = std::uint64_t{1} << 32;
  std::vector<projection::EntityRecords> entities;
  std::array<std::vector<std::uint64_t>, 3> expected;
  for (std::uint64_t i = 0; i < 5000; ++i) {
    // Multiples of 7 are tested first, so 21, a multiple of both 7 and 3, becomes a parent with
    // priority 2; 3 becomes a line element with priority 1, and 1 a shape with priority 0.
    const int priority = i % 7 == 0 ? 2 : i % 3 == 0 ? 1 : 0;
    const char* type = priority == 2 ? "parent" : priority == 1 ? "line.element.geometry" : "shape";
    // The deciding record comes second, after a z_index, so a reader that looked at the first
    // component alone would give every entity the same priority.
    entities.push_back({kFirst + i, {Json{{"type", "z_index"}}, Json{{"type", type}}}});
    expected.at(static_cast<std::size_t>(priority)).push_back(kFirst + i);
  }
  entities.push_back({7, {Json{{"type", "shape"}}}});
  std::vector<std::uint64_t> order;
  for (const WorldCommand& command : commands_from_entities(std::move(entities))) {
    order.push_back(command.entity().to_bits());
    // Both records must come through, as sorting moves entities around but may not lose their
    // components.
    EXPECT_EQ(std::get<world_command::Spawn>(command.value).components.size(), 2u);
  }
  std::vector<std::uint64_t> wanted = expected[0];
  // Skips bucket 0, which `wanted` already starts with, and appends priorities 1 and 2 in turn.
  for (const auto& later : std::span(expected).subspan(1)) wanted.insert(wanted.end(), later.begin(), later.end());
  EXPECT_EQ(order, wanted);
}

// A component that keeps its record as given, with references at "single" and "nested.ids".
struct Links {
  Json record;
};
// Stores the record unchanged and returns it unchanged, so that a difference in the projected
// state must come from the handling of the reference fields and not from the component itself.
class LinksFactory final : public ComponentFactory {
 public:
  std::string_view component_type() const override { return "test.links"; }
  ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override {
    world.put(entity, Links{record});
    return {};
  }
  ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override {
    (void)world.remove<Links>(entity);
    return {};
  }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    const Links* links = world.get<Links>(entity);
    return links != nullptr ? std::optional<Json>(links->record) : std::nullopt;
  }
  // Dotted names lead into nested objects. "missing.path" is in no record the test builds, which
  // checks that a declared but absent field is tolerated.
  std::vector<std::string_view> ref_fields() const override { return {"single", "nested.ids", "missing.path"}; }
};

// Entity references in a world are local ids, which mean nothing to another replica, so the
// projection has to carry synced ids in their place. The test covers a reference that can be
// translated, one to an entity without a synced id, a number that is no reference to a test
// entity, and a string.
TEST(StateFromWorld, ReferencesRewrittenToSyncedIdsAndUnsyncedLeftOut) {
  auto registry = core_registry();
  registry.register_factory(std::make_unique<LinksFactory>());
  VoskWorld world;
  const Json kind = J(R"({"type": "entity_type", "entity_type": "shape"})");
  // The source gets the lower synced id although it is materialised second, so the output order
  // checked below cannot be mere creation order.
  constexpr std::uint64_t kSyncedTarget = (1ull << 52) + 9, kSyncedSource = (1ull << 52) + 3;
  const EntityId target = world.materialize_synced(SyncedId{kSyncedTarget});
  ASSERT_TRUE(registry.add_component(world, target, kind));
  const EntityId source = world.materialize_synced(SyncedId{kSyncedSource});
  ASSERT_TRUE(registry.add_component(world, source, kind));
  const EntityId unsynced = world.spawn_empty();
  ASSERT_TRUE(registry.add_component(world, unsynced, kind));
  Json links = J(R"({"type": "test.links", "nested": {"ids": [0, 5, "x"]}})");
  // Slot 0 now holds the target's local id; 5 and "x" stay in the list to show that values which
  // cannot be translated pass through.
  links["nested"]["ids"][0] = target.to_bits();
  links["single"] = unsynced.to_bits();  // no synced id: stays
  ASSERT_TRUE(registry.add_component(world, source, links));
  // Materialised without an entity type: left out.
  (void)world.materialize_synced(SyncedId{(1ull << 52) + 1});

  const Json state = state_from_world(world, registry);
  // Four entities exist by now, but the unsynced one and the one without an entity type do not
  // appear.
  ASSERT_EQ(state["entities"].size(), 2u) << state.dump();
  EXPECT_EQ(state["entities"][0]["id"], kSyncedSource);
  EXPECT_EQ(state["entities"][1]["id"], kSyncedTarget);
  // Just the reference to the target changes, from its local id to 2^52 + 9; the rest of the
  // record must match what went in.
  Json expected = links;
  expected["nested"]["ids"][0] = kSyncedTarget;
  const Json& records = state["entities"][0]["components"];
  // Searched for, not indexed, because the entity also has its entity_type record and the order of
  // the two is not under test.
  EXPECT_NE(std::find(records.begin(), records.end(), expected), records.end()) << state.dump();
}

// An element kind that names its records: its one record stands for the whole element.
struct Mark {};
// Declares both a kind and the list of records that make it up. The list holds just the kind's own
// record, which is why no entity_type record is expected in the projected state.
class KindFactory final : public ComponentFactory {
 public:
  std::string_view component_type() const override { return "test.kind"; }
  ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json&) const override {
    world.put(entity, Mark{});
    // Adds the type when the record arrives alone and leaves one that is already there, so both
    // ways of spawning end with the same type.
    if (world.get<components::EntityType>(entity) == nullptr) world.put(entity, components::EntityType{"test-kind"});
    return {};
  }
  ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override {
    (void)world.remove<Mark>(entity);
    return {};
  }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    return world.get<Mark>(entity) != nullptr ? std::optional<Json>(J(R"({"type": "test.kind"})")) : std::nullopt;
  }
  std::optional<std::string_view> entity_kind() const override { return "test-kind"; }
  std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{"test.kind"};
  }
};

// Three entities share the kind but were built differently: type record plus own record, own
// record alone, and type record alone. The first two must project to the same single record, and
// the third must vanish because none of its kind's records is present.
TEST(StateFromWorld, AKindThatNamesItsRecordsIsAnElementWithoutAnEntityTypeRecord) {
  auto registry = core_registry();
  registry.register_factory(std::make_unique<KindFactory>());
  VoskWorld world;
  // As a loaded board spawns it: the type record first, then the kind's own.
  const EntityId typed = world.materialize_synced(SyncedId{(1ull << 52) + 2});
  ASSERT_TRUE(registry.add_component(world, typed, J(R"({"type": "entity_type", "entity_type": "test-kind"})")));
  ASSERT_TRUE(registry.add_component(world, typed, J(R"({"type": "test.kind"})")));
  // As the client writes it: the kind's record alone.
  const EntityId bare = world.materialize_synced(SyncedId{(1ull << 52) + 4});
  ASSERT_TRUE(registry.add_component(world, bare, J(R"({"type": "test.kind"})")));
  // Of that kind but with none of its records: nothing to show.
  const EntityId empty = world.materialize_synced(SyncedId{(1ull << 52) + 6});
  ASSERT_TRUE(registry.add_component(world, empty, J(R"({"type": "entity_type", "entity_type": "test-kind"})")));

  const Json state = state_from_world(world, registry);
  ASSERT_EQ(state["entities"].size(), 2u) << state.dump();
  for (const Json& entity : state["entities"]) EXPECT_EQ(entity["components"], J(R"([{"type": "test.kind"}])"));
}

}  // namespace
}  // namespace varkel_core::yrs_map::canonical_rollback
