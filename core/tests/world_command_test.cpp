/*
 * Tests world commands from their JSON form to their effect on a world: reading and writing,
 * applying one command with local ids, and applying batches that name entities by synced ids. A
 * synced command is first translated, which maps synced ids to local entities and creates
 * placeholders for references not yet known, and then applied. A budget passed to the translations
 * limits how many placeholders they may create. The closing tests set the live path of a batch
 * against the load and replay path, using a factory that logs its notifications.
 */
#include <varkel_core/world_command.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <varkel_core/components/core.hpp>
#include "core_registry.hpp"

namespace varkel_core::world_command {
namespace {

using component_registry::ComponentFactory;
using component_registry::ComponentResult;
using components::BoundingBox;
using components::GroupMembers;
using components::Parent;
using components::Transform;
using entity::SyncedId;

Json J(const char* text) { return Json::parse(text); }

// Index 7, generation 1.
constexpr EntityId kE{7, 1};

// ---- reading and writing ----

TEST(ReadCommand, EachVariantByKeyWithExtraKeysIgnored) {
  // An id packs the generation above a 32-bit index: 1 × 2^32 + 7 = 4294967303, which is `kE`. The
  // type key comes last here, so the reader can't depend on key order.
  auto despawn = from_json(J(R"({"extra": 1, "entity": 4294967303, "type": "despawn"})"));
  ASSERT_TRUE(despawn.has_value()) << despawn.error().message;
  ASSERT_TRUE(std::holds_alternative<Despawn>(despawn->value));
  EXPECT_EQ(despawn->entity(), kE);

  // A null component counts as present. Reading accepts it, and the refusal comes when such a
  // command is applied.
  auto add = from_json(J(R"({"type": "add_component", "entity": 4294967303, "component": null})"));
  ASSERT_TRUE(add.has_value());
  EXPECT_TRUE(std::get<AddComponent>(add->value).component.is_null());

  // Records aren't examined at this stage, so the bare 1 counts as one of the two.
  auto spawn = from_json(J(R"({"type": "spawn", "entity": 4294967296, "components": [1, {"type": "x"}]})"));
  ASSERT_TRUE(spawn.has_value());
  EXPECT_EQ(spawn->entity(), (EntityId{0, 1}));
  EXPECT_EQ(std::get<Spawn>(spawn->value).components.size(), 2u);

  // 2^53 + 1 is the first integer a double can't hold, so this fails if the id passes through
  // floating point. It splits into index 1 and generation 2^21.
  auto remove = from_json(J(R"({"type": "remove_component", "entity": 9007199254740993, "component_type": "b"})"));
  ASSERT_TRUE(remove.has_value());
  EXPECT_EQ(std::get<RemoveComponent>(remove->value).component_type, "b");
  EXPECT_EQ(remove->entity(), (EntityId{1, 1u << 21}));
}

TEST(ReadCommand, Errors) {
  struct Case {
    const char* json;
    ReadError::Kind kind;
    // Fragments that must each occur somewhere in the message; the wording around them is free.
    std::vector<std::string> in_message;
  };
  // 4294967295 is 2^32 − 1, an index with generation 0, which is not a valid id. String, negative
  // and fractional forms of a good id are refused rather than converted.
  const Case cases[] = {
      {R"({"type": "set_component", "entity": 4294967303})", ReadError::Kind::MissingField, {"`component`"}},
      {R"({"entity": 4294967303})", ReadError::Kind::MissingField, {"`type`"}},
      {R"({"type": "spawn", "components": []})", ReadError::Kind::MissingField, {"`entity`"}},
      {R"({"type": "spawn", "entity": 4294967303})", ReadError::Kind::MissingField, {"`components`"}},
      {R"({"type": "remove_component", "entity": 4294967303})", ReadError::Kind::MissingField, {"`component_type`"}},
      {R"({"type": "move", "entity": 4294967303})",
       ReadError::Kind::UnknownVariant,
       {"`move`", "`spawn`", "`despawn`", "`add_component`", "`remove_component`", "`set_component`"}},
      {R"({"type": 3, "entity": 4294967303})", ReadError::Kind::InvalidValue, {"`type`"}},
      {R"({"type": "despawn", "entity": 4294967295})", ReadError::Kind::InvalidValue, {"invalid entity id"}},
      {R"({"type": "despawn", "entity": "4294967303"})", ReadError::Kind::InvalidValue, {"string"}},
      {R"({"type": "despawn", "entity": -4294967303})", ReadError::Kind::InvalidValue, {"number"}},
      {R"({"type": "despawn", "entity": 4294967303.5})", ReadError::Kind::InvalidValue, {"number"}},
      {R"({"type": "spawn", "entity": 4294967303, "components": {}})", ReadError::Kind::InvalidValue,
       {"`components`", "array"}},
      {R"({"type": "remove_component", "entity": 4294967303, "component_type": 1})", ReadError::Kind::InvalidValue,
       {"`component_type`", "string"}},
      {R"(["despawn", 4294967303])", ReadError::Kind::NotAnObject, {"array"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto read = from_json(J(c.json));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, c.kind);
    // The element index belongs to list reading; a command read by itself has none.
    EXPECT_FALSE(read.error().element.has_value());
    for (const std::string& part : c.in_message) EXPECT_NE(read.error().message.find(part), std::string::npos)
        << read.error().message;
  }
  EXPECT_EQ(from_json(J(R"({"type": "despawn", "entity": 4294967295})")).error().message, "invalid entity id");
}

TEST(ReadCommandList, ABadElementFailsTheWholeListNamingIt) {
  const Json list = J(R"([{"type": "despawn", "entity": 4294967303},
                          {"type": "despawn", "entity": 4294967304},
                          {"type": "set_component", "entity": 4294967305},
                          {"type": "despawn", "entity": 4294967306}])");
  // The third element lacks its component, and the good ones around it don't rescue the list: the
  // result is an error with index 2, not a shorter list.
  auto read = list_from_json(list);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().element, 2u);
  EXPECT_EQ(to_string(read.error()), "command at index 2: missing field `component`");

  EXPECT_EQ(list_from_json(J(R"({"type": "despawn"})")).error().kind, ReadError::Kind::NotAnArray);
  EXPECT_TRUE(list_from_json(J("[]"))->empty());
}

TEST(WriteCommand, RoundTripsEveryVariantWithKeysInByteOrder) {
  const std::vector<WorldCommand> commands{
      {Spawn{kE, {J(R"({"type": "bounds"})"), J("7")}}},
      {Despawn{kE}},
      {AddComponent{kE, J("null")}},
      {RemoveComponent{kE, "locked"}},
      {SetComponent{kE, J(R"({"type": "parent", "entity": 4294967296})")}},
  };
  const Json written = list_to_json(commands);
  // Sorted keys let the dumps be compared as plain strings. Nested records are sorted too: this
  // one was given as type, entity and is written as entity, type.
  EXPECT_EQ(varkel_base::json::dump(written[4]),
            R"({"component":{"entity":4294967296,"type":"parent"},"entity":4294967303,"type":"set_component"})");
  EXPECT_EQ(varkel_base::json::dump(written[1]), R"({"entity":4294967303,"type":"despawn"})");
  EXPECT_EQ(varkel_base::json::dump(written[3]), R"({"component_type":"locked","entity":4294967303,"type":"remove_component"})");
  EXPECT_EQ(written[4].size(), 3u);

  auto read = list_from_json(written);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), commands.size());
  // The commands are compared through their JSON: writing what was read must give the same
  // document again.
  EXPECT_TRUE(varkel_base::json::strict_equal(list_to_json(*read), written));
}

TEST(WorldCommand, ComponentTypes) {
  using V = std::vector<std::string>;
  // Only records with a string under `type` contribute, in record order. The empty object is
  // skipped without an error, as is the numeric type further down.
  EXPECT_EQ((WorldCommand{Spawn{kE, {J(R"({"type": "transform"})"), J("{}"), J(R"({"type": "bounds"})")}}}
                 .component_types()),
            (V{"transform", "bounds"}));
  EXPECT_EQ(WorldCommand{Despawn{kE}}.component_types(), V{});
  EXPECT_EQ((WorldCommand{SetComponent{kE, J(R"({"type": 1})")}}.component_types()), V{});
  EXPECT_EQ((WorldCommand{AddComponent{kE, J(R"({"type": "a"})")}}.component_types()), V{"a"});
  EXPECT_EQ((WorldCommand{RemoveComponent{kE, "b"}}.component_types()), V{"b"});
}

// ---- apply_command ----

class ApplyCommand : public ::testing::Test {
 protected:
  CommandResult apply(WorldCommand command) { return apply_command(world, registry, command); }

  VoskWorld world;
  ComponentRegistry registry = fixtures::core_registry();
};

TEST_F(ApplyCommand, SpawnAddsRecordsInSpawnOrder) {
  const EntityId parent = world.spawn_empty();
  // A reference is stored as one integer, the packed form that `to_bits` gives.
  const Json parent_record{{"type", "parent"}, {"entity", parent.to_bits()}};
  // Spawn creates the entity under the very id it names, index 7 here, although the world has
  // handed out only one entity so far.
  ASSERT_TRUE(apply({Spawn{kE, {parent_record, J(R"({"type": "bounds", "size": [2, 4]})")}}}));
  ASSERT_TRUE(world.contains(kE));
  ASSERT_NE(world.get<Parent>(kE), nullptr);
  EXPECT_EQ(world.get<Parent>(kE)->entity, parent);
  // max holds half the size: 4 / 2 = 2.
  EXPECT_EQ(world.get<BoundingBox>(kE)->max.y, 2.0f);
}

TEST_F(ApplyCommand, SpawnOfAnExistingEntityKeepsUnlistedComponents) {
  ASSERT_TRUE(apply({Spawn{kE, {J(R"({"type": "bounds", "size": [2, 2]})"), J(R"({"type": "locked"})")}}}));
  // The entity exists by now, so this spawn acts as an update: bounds is replaced, giving 6 / 2 =
  // 3, and locked stays because no record mentions it.
  ASSERT_TRUE(apply({Spawn{kE, {J(R"({"type": "bounds", "size": [6, 6]})")}}}));
  EXPECT_EQ(world.get<BoundingBox>(kE)->max.x, 3.0f);
  EXPECT_NE(world.get<components::Locked>(kE), nullptr);
}

TEST_F(ApplyCommand, SpawnStopsAtTheFirstFailingRecordAndKeepsWhatWasAdded) {
  // Nothing is rolled back. The record before the bad one stays on the entity and the one after it
  // is not tried, so a failed spawn can leave a partly built entity.
  auto result = apply({Spawn{kE, {J(R"({"type": "bounds"})"), J(R"({"no_type": 1})"), J(R"({"type": "locked"})")}}});
  ASSERT_FALSE(result);
  EXPECT_EQ(to_string(result.error()), R"(Component(ParseError("Missing 'type' field")))");
  EXPECT_NE(world.get<BoundingBox>(kE), nullptr);
  EXPECT_EQ(world.get<components::Locked>(kE), nullptr);
}

TEST_F(ApplyCommand, DespawnTakesTheEntityAloneAndToleratesAbsence) {
  ASSERT_TRUE(apply({Despawn{kE}}));  // not in the world: nothing to do
  const EntityId parent = world.spawn_empty();
  const EntityId child = world.spawn_empty();
  ASSERT_TRUE(world.insert(child, Parent{parent}));
  // Applied directly, a despawn doesn't follow the Parent link and the child lives on. In a synced
  // batch the children go along, as the load and replay test shows.
  ASSERT_TRUE(apply({Despawn{parent}}));
  EXPECT_FALSE(world.contains(parent));
  EXPECT_TRUE(world.contains(child));
}

TEST_F(ApplyCommand, AddRemoveAndSetComponent) {
  const EntityId e = world.spawn_empty();
  ASSERT_TRUE(apply({AddComponent{e, J(R"({"type": "bounds", "size": [2, 2]})")}}));
  // Set replaces the record that add put there; the new max.x is 4 / 2 = 2.
  ASSERT_TRUE(apply({SetComponent{e, J(R"({"type": "bounds", "size": [4, 4]})")}}));
  EXPECT_EQ(world.get<BoundingBox>(e)->max.x, 2.0f);
  ASSERT_TRUE(apply({RemoveComponent{e, "bounds"}}));
  EXPECT_EQ(world.get<BoundingBox>(e), nullptr);
}

TEST_F(ApplyCommand, ErrorsInTheirDebugForm) {
  struct Case {
    WorldCommand command;
    const char* debug;
  };
  // `kE` is never spawned in this test, so the valid locked record fails on the missing entity,
  // while untyped, unknown and incomplete records fail with errors of their own. The last spawn
  // names index 2^30, which is refused as too far. Messages in which a closing parenthesis meets a
  // quote need the x delimiter, because that pair would end a plain raw string.
  const Case cases[] = {
      {{SetComponent{kE, J("null")}}, R"(Component(ParseError("Missing 'type' field")))"},
      {{AddComponent{kE, J("[1]")}}, R"(Component(ParseError("Missing 'type' field")))"},
      {{SetComponent{kE, J(R"({"type": "nope"})")}}, R"(Component(UnknownType("nope")))"},
      {{AddComponent{kE, J(R"({"type": "nope"})")}}, R"(Component(UnknownType("nope")))"},
      // Unknown even though the entity has nothing to remove.
      {{RemoveComponent{kE, "nope"}}, R"(Component(UnknownType("nope")))"},
      {{AddComponent{kE, J(R"({"type": "parent"})")}}, R"(Component(ParseError("Missing 'entity' field")))"},
      {{AddComponent{kE, J(R"({"type": "locked"})")}},
       R"x(Component(ParseError("Failed to insert Locked: EntityNotFound(Entity(7v1))")))x"},
      {{Spawn{EntityId{1u << 30, 1}, {}}}, R"x(Component(ParseError("IndexTooFar(Entity(1073741824v1))")))x"},
  };
  for (const Case& c : cases) {
    auto result = apply(c.command);
    ASSERT_FALSE(result) << c.debug;
    EXPECT_EQ(to_string(result.error()), c.debug);
  }
  // Built by hand, because none of the commands above yields this variant: the missing entity of
  // the locked case arrives wrapped in a ParseError.
  EXPECT_EQ(to_string(CommandError{WorldError::entity_not_found(EntityId{7, 2})}),
            "World(EntityNotFound(Entity(7v2)))");
  EXPECT_EQ(to_string(CommandError{TooManyPlaceholders{10000}}), "TooManyPlaceholders { limit: 10000 }");
}

TEST_F(ApplyCommand, PrepareSpawnEntitiesLetsARecordReferToALaterSpawn) {
  const EntityId child{3, 1};
  const EntityId parent{4, 1};
  const std::vector<WorldCommand> batch{
      {Spawn{child, {Json{{"type", "parent"}, {"entity", parent.to_bits()}}}}},
      {AddComponent{child, J(R"({"type": "locked"})")}},
      {Spawn{parent, {}}},
  };
  // Creates the entities of both spawns up front, so the child's record can name 4v1 while that
  // spawn is still two commands away. The spawns then run on entities that already exist, which is
  // allowed.
  prepare_spawn_entities(world, batch);
  EXPECT_TRUE(world.contains(child));
  EXPECT_TRUE(world.contains(parent));
  for (const WorldCommand& command : batch) ASSERT_TRUE(apply(command));
  EXPECT_EQ(world.get<Parent>(child)->entity, parent);
}

TEST_F(ApplyCommand, ASpawnNeverEvictsALiveEntityOfAnotherGeneration) {
  // 0v2 is a live, synced element; a replayed spawn of 0v1 (a persisted queue, a snapshot,
  // a clipboard) must not take its place.
  const EntityId first = world.spawn_empty();
  // Despawning frees index 0, and the next spawn reuses it with a higher generation: 0v1 becomes
  // 0v2.
  ASSERT_TRUE(world.despawn(first).has_value());
  const EntityId live = world.spawn_empty();
  ASSERT_EQ(live, (EntityId{0, 2}));
  ASSERT_TRUE(world.insert(live, components::Locked{}).has_value());
  const SyncedId synced{(std::uint64_t{1} << 52) + 7};
  world.bind_synced(live, synced);
  // Cleared so that the last check sees only what the replayed spawn causes.
  world.dirty.clear();

  const std::vector<WorldCommand> batch{{Spawn{EntityId{0, 1}, {}}}};
  // Preparing acts on the world before the spawn is applied, so the checks below cover both steps:
  // neither may free index 0 for 0v1.
  prepare_spawn_entities(world, batch);
  auto result = apply(batch.front());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(to_string(result.error()), R"x(Component(ParseError("IndexInUse(Entity(0v1))")))x");
  EXPECT_TRUE(world.contains(live));
  EXPECT_NE(world.get<components::Locked>(live), nullptr);
  EXPECT_EQ(world.lookup_synced(synced), live);
  EXPECT_TRUE(world.dirty.despawned.empty());
}

// ---- commands naming synced ids ----

// Synced ids as a peer mints them, and the commands' JSON form of them.
constexpr std::uint64_t kS1 = (1ull << 52) + 1;
constexpr std::uint64_t kS2 = (1ull << 52) + 2;
constexpr std::uint64_t kS3 = (1ull << 52) + 3;
// The dereference relies on the number holding a generation above zero: 2^52 + 1 splits into index
// 1 and generation 2^20. The result carries a synced number inside a command and is no handle into
// the local world.
EntityId synced_entity(std::uint64_t s) { return *EntityId::from_bits(s); }
Json parent_record(std::uint64_t s) { return Json{{"type", "parent"}, {"entity", s}}; }

class SyncedCommands : public ::testing::Test {
 protected:
  // An empty result means the command was dropped because its target isn't mapped. An error
  // returns empty too, but also fails the test through EXPECT, since ASSERT can't be used in a
  // function that returns a value.
  std::optional<WorldCommand> translate(const WorldCommand& command) {
    auto translated = translate_remote_to_local(world, registry, command, budget);
    EXPECT_TRUE(translated.has_value());
    return translated ? std::move(*translated) : std::nullopt;
  }

  VoskWorld world;
  ComponentRegistry registry = fixtures::core_registry();
  // Shared by the `translate` calls of a test, so `created` adds up from one to the next.
  PlaceholderBudget budget;
};

TEST_F(SyncedCommands, UnmappedIdsDropEditsButASpawnMapsANewEntity) {
  // An edit to an entity this world doesn't know is no error; it translates to nothing, so a
  // caller has to check for an empty result before applying.
  EXPECT_FALSE(translate({SetComponent{synced_entity(kS1), J(R"({"type": "locked"})")}}));
  EXPECT_FALSE(translate({Despawn{synced_entity(kS1)}}));
  EXPECT_FALSE(translate({RemoveComponent{synced_entity(kS1), "locked"}}));

  auto spawn = translate({Spawn{synced_entity(kS1), {J(R"({"type": "locked"})")}}});
  ASSERT_TRUE(spawn);
  const EntityId local = spawn->entity();
  // Translation itself makes the mapping: the spawn hasn't been applied, yet its id already
  // resolves and counts as materialized, and the edit that follows finds it.
  EXPECT_EQ(world.lookup_synced(SyncedId{kS1}), local);
  EXPECT_TRUE(world.is_synced_materialized(local));

  auto set = translate({SetComponent{synced_entity(kS1), J(R"({"type": "locked"})")}});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->entity(), local);
}

TEST_F(SyncedCommands, TranslationRewritesReferencesAndLeavesTheInputUnchanged) {
  const EntityId parent = world.materialize_synced(SyncedId{kS1});
  const WorldCommand input{Spawn{synced_entity(kS2), {parent_record(kS1), J(R"({"type": "locked"})")}}};
  // Taken before translating, so that rewriting the input's records in place would show up in the
  // comparison.
  const Json before = to_json(input);
  auto local = translate(input);
  ASSERT_TRUE(local);
  EXPECT_TRUE(varkel_base::json::strict_equal(to_json(input), before));
  const auto& records = std::get<Spawn>(local->value).components;
  // The reference now holds the local id's bits instead of kS1, while the record without
  // references comes through as it was.
  EXPECT_EQ(records[0]["entity"].get<std::uint64_t>(), parent.to_bits());
  EXPECT_TRUE(varkel_base::json::strict_equal(records[1], J(R"({"type": "locked"})")));
}

TEST_F(SyncedCommands, ChildBeforeParentInOneBatchLeavesNoPlaceholder) {
  const std::vector<WorldCommand> batch{
      {Spawn{synced_entity(kS1), {parent_record(kS2)}}},
      {Spawn{synced_entity(kS2), {J(R"({"type": "bounds"})")}}},
  };
  // The first spawn names kS2 before anything maps it. The later spawn has to land on the entity
  // the child already points to, or the Parent check would fail.
  EXPECT_TRUE(apply_synced_batch(world, registry, batch, SyncedBatchPath::Live).empty());
  const EntityId child = *world.lookup_synced(SyncedId{kS1});
  const EntityId parent = *world.lookup_synced(SyncedId{kS2});
  EXPECT_EQ(world.get<Parent>(child)->entity, parent);
  EXPECT_TRUE(world.is_synced_materialized(parent));
  EXPECT_FALSE(world.is_placeholder(parent));
  EXPECT_NE(world.get<BoundingBox>(parent), nullptr);
}

TEST_F(SyncedCommands, APlaceholderFilledByALaterBatchKeepsItsEntity) {
  const std::vector<WorldCommand> first{{Spawn{synced_entity(kS1), {parent_record(kS2)}}}};
  EXPECT_TRUE(apply_synced_batch(world, registry, first, SyncedBatchPath::Live).empty());
  // The child's reference alone created this entity. It stays a placeholder, and not materialized,
  // until a spawn names its synced id.
  const EntityId placeholder = *world.lookup_synced(SyncedId{kS2});
  EXPECT_TRUE(world.is_placeholder(placeholder));
  EXPECT_FALSE(world.is_synced_materialized(placeholder));

  const std::vector<WorldCommand> second{{Spawn{synced_entity(kS2), {J(R"({"type": "bounds"})")}}}};
  EXPECT_TRUE(apply_synced_batch(world, registry, second, SyncedBatchPath::Live).empty());
  // Filling it in place matters because the child stores the local id: a fresh entity here would
  // leave that Parent pointing at an empty one.
  EXPECT_EQ(world.lookup_synced(SyncedId{kS2}), placeholder);
  EXPECT_FALSE(world.is_placeholder(placeholder));
  EXPECT_NE(world.get<BoundingBox>(placeholder), nullptr);
  EXPECT_EQ(world.get<Parent>(*world.lookup_synced(SyncedId{kS1}))->entity, placeholder);
}

TEST_F(SyncedCommands, PlaceholdersPastTheBatchBudgetAreRefusedWithoutCreatingAny) {
  budget.limit = 3;
  const auto members = [](std::vector<std::uint64_t> ids) {
    return Json{{"type", "group.members"}, {"members", ids}};
  };
  // Two unmapped references (one named twice) fit the budget of three.
  auto first = translate({Spawn{synced_entity(kS1), {members({kS2, kS3, kS2, kS1})}}});
  ASSERT_TRUE(first);
  // kS1 costs nothing, being the spawn's own target and mapped by then, so only kS2 and kS3 count.
  EXPECT_EQ(budget.created, 2u);

  // Two more would exceed it: the command fails and nothing is created or mapped.
  const std::uint64_t version = world.version();
  const EntityId target = *world.lookup_synced(SyncedId{kS1});
  auto refused = translate_remote_to_local(
      world, registry, {SetComponent{synced_entity(kS1), members({kS2, kS3 + 1, kS3 + 2})}}, budget);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (CommandError{TooManyPlaceholders{3}}));
  // Two created plus two needed makes 4, above the limit of 3. The unchanged version shows that
  // not even the first of the two was created before the refusal.
  EXPECT_EQ(world.version(), version);
  EXPECT_FALSE(world.lookup_synced(SyncedId{kS3 + 1}));
  EXPECT_TRUE(world.contains(target));

  // Ids already mapped cost nothing.
  EXPECT_TRUE(translate({SetComponent{synced_entity(kS1), members({kS2, kS3, kS3 + 1})}}));
  // Reaching the limit exactly is allowed: 2 + 1 = 3. It also shows that the refused command used
  // up none of the budget.
  EXPECT_EQ(budget.created, 3u);
}

TEST_F(SyncedCommands, ABatchNamingTooManyMissingEntitiesFailsThatCommandAndGoesOn) {
  Json ids = Json::array();
  // The inclusive bound gives one id more than the limit allows. Numbering starts after kS3, clear
  // of the batch's own targets, so that each id would need a placeholder.
  for (std::uint64_t i = 0; i <= kMaxPlaceholdersPerBatch; ++i) ids.push_back(kS3 + 1 + i);
  const std::vector<WorldCommand> batch{
      {Spawn{synced_entity(kS1), {Json{{"type", "group.members"}, {"members", ids}}}}},
      {Spawn{synced_entity(kS2), {J(R"({"type": "locked"})")}}},
  };
  const auto failures = apply_synced_batch(world, registry, batch, SyncedBatchPath::Live);
  ASSERT_EQ(failures.size(), 1u);
  // The refusal stays with command 0: its first missing id remains unmapped, and the spawn after
  // it still applies.
  EXPECT_EQ(failures[0].index, 0u);
  EXPECT_EQ(to_string(failures[0].error), "TooManyPlaceholders { limit: 10000 }");
  EXPECT_FALSE(world.lookup_synced(SyncedId{kS3 + 1}));
  EXPECT_NE(world.get<components::Locked>(*world.lookup_synced(SyncedId{kS2})), nullptr);
}

// A batch large enough to be read on several threads ends as its commands applied one at a
// time: the same entities and records, the same failures at the same places.
TEST(SyncedBatch, ALargeBatchReadAheadMatchesItsCommandsAppliedOneByOne) {
  const ComponentRegistry registry = fixtures::core_registry();
  std::vector<WorldCommand> batch;
  constexpr std::uint64_t kCount = 3000;
  for (std::uint64_t i = 0; i < kCount; ++i) {
    std::vector<Json> records{Json{{"type", "transform"}, {"position", {static_cast<double>(i), 1.0}}},
                              J(R"({"type": "bounds", "size": [2, 4]})")};
    // The largest such i is 2997, whose parent is kS1 + 2998 and still inside the batch, so each
    // of these references is met by a later spawn.
    if (i % 3 == 0) records.push_back(parent_record(kS1 + i + 1));  // a parent spawned later
    // The bad records come at different strides to spread failures over the batch. They follow
    // good records, so the partly filled entities they leave have to match as well.
    if (i % 97 == 5) records.push_back(J(R"({"type": "entity_type"})"));  // refused
    if (i % 251 == 7) records.push_back(J(R"({"type": "no.such.type"})"));
    if (i % 101 == 9) records.push_back(J(R"({"kind": "untyped"})"));
    batch.push_back({Spawn{synced_entity(kS1 + i), std::move(records)}});
    // These edits depend on the spawn just before them, so order counts. They also shift
    // positions: the first lands at position 12, which puts the spawn for i = 12 at 13.
    if (i % 113 == 11) {
      batch.push_back({SetComponent{synced_entity(kS1 + i), J(R"({"type": "bounds", "size": [8, 8]})")}});
    }
  }

  // One command at a time, each record read as it is added.
  VoskWorld one_by_one;
  std::vector<std::string> expected_failures;
  // One budget for the whole loop, as for a single batch. The forward references number 3000 / 3 =
  // 1000, well below the limit of 10000, so no translation should be refused.
  PlaceholderBudget budget;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    auto local = translate_remote_to_local(one_by_one, registry, batch[i], budget);
    ASSERT_TRUE(local.has_value());
    if (!*local) continue;
    if (auto applied = apply_command(one_by_one, registry, **local); !applied) {
      // Position and message are joined so that an error reported against the wrong command shows
      // up as a difference.
      expected_failures.push_back(std::to_string(i) + " " + to_string(applied.error()));
    }
  }
  VoskWorld whole;
  std::vector<std::string> failures;
  // Load and replay neither notifies factories nor sweeps orphans, and neither does the loop
  // above, so the two worlds can be compared directly.
  for (const auto& failure :
       apply_synced_batch(whole, registry, std::vector<WorldCommand>(batch), SyncedBatchPath::LoadOrReplay)) {
    failures.push_back(std::to_string(failure.index) + " " + to_string(failure.error));
  }
  EXPECT_EQ(failures, expected_failures);
  // Two empty lists would match as well, so this makes sure the bad records really caused
  // failures.
  EXPECT_FALSE(failures.empty());
  for (std::uint64_t i = 0; i < kCount; ++i) {
    const auto expected = one_by_one.lookup_synced(SyncedId{kS1 + i});
    const auto got = whole.lookup_synced(SyncedId{kS1 + i});
    ASSERT_EQ(got.has_value(), expected.has_value()) << i;
    if (!got) continue;
    // Local ids have to agree too, not just the contents, so reading ahead on threads must not
    // change the order in which entities are created.
    EXPECT_EQ(*got, *expected) << i;
    // Going through the registry's own list covers its types without naming them here.
    for (const auto& factory : registry.factories()) {
      const auto type = factory->component_type();
      EXPECT_EQ(registry.component_value(whole, *got, type), registry.component_value(one_by_one, *expected, type))
          << i << " " << type;
    }
    // Parent is also compared as stored in the world: absent on both sides, or pointing at the
    // same local entity.
    const auto* parent = whole.get<Parent>(*got);
    const auto* expected_parent = one_by_one.get<Parent>(*expected);
    ASSERT_EQ(parent != nullptr, expected_parent != nullptr) << i;
    if (parent != nullptr) {
      EXPECT_EQ(parent->entity, expected_parent->entity) << i;
    }
  }
}

// Records which entities the factories were told about.
struct Probe {};
class ProbeFactory final : public ComponentFactory {
 public:
  // The vector is borrowed, not owned, and has to be alive whenever a notification arrives. The
  // registry owns the factory itself.
  explicit ProbeFactory(std::vector<EntityId>* told) : told_(told) {}
  std::string_view component_type() const override { return "test.probe"; }
  ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override {
    // The presence of the key decides, not its value. Failing before the put leaves the entity as
    // it was.
    if (record.contains("refuse")) return std::unexpected(component_registry::ComponentError::parse_error("refused"));
    world.put(entity, Probe{});
    return {};
  }
  // Succeeds whether or not there was a probe to remove.
  ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override {
    (void)world.remove<Probe>(entity);
    return {};
  }
  void on_external_update(VoskWorld&, EntityId entity) const override { told_->push_back(entity); }

 private:
  std::vector<EntityId>* told_;
};

TEST_F(SyncedCommands, LivePathNotifiesEveryTranslatedCommandAndSweepsOrphans) {
  std::vector<EntityId> told;
  registry.register_factory(std::make_unique<ProbeFactory>(&told));
  // A child whose parent is already gone is swept after a batch that despawns anything.
  const EntityId orphan = world.spawn_empty();
  // 999v3 isn't in this world. The insert accepts the dangling reference, which gives an orphan
  // without despawning anything first.
  ASSERT_TRUE(world.insert(orphan, Parent{EntityId{999, 3}}));
  const EntityId doomed = world.materialize_synced(SyncedId{kS3});

  const std::vector<WorldCommand> batch{
      {Spawn{synced_entity(kS1), {J(R"({"type": "test.probe"})")}}},
      {SetComponent{synced_entity(kS1), J(R"({"type": "test.probe", "refuse": true})")}},
      {SetComponent{synced_entity(kS2), J(R"({"type": "test.probe"})")}},  // unknown entity: skipped
      {Despawn{synced_entity(kS3)}},
  };
  const auto failures = apply_synced_batch(world, registry, batch, SyncedBatchPath::Live);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].index, 1u);
  EXPECT_EQ(to_string(failures[0].error), R"(Component(ParseError("refused")))");
  const EntityId local = *world.lookup_synced(SyncedId{kS1});
  // Command 1 was translated before it failed, so it is notified. Command 2 was dropped in
  // translation and adds nothing, and the despawn names no component type.
  EXPECT_EQ(told, (std::vector<EntityId>{local, local}));  // the failed command too
  EXPECT_FALSE(world.contains(doomed));
  // No command names the orphan: the sweep reaches beyond the entities in the batch.
  EXPECT_FALSE(world.contains(orphan));
}

TEST_F(SyncedCommands, LoadAndReplayNeitherNotifyNorSweep) {
  std::vector<EntityId> told;
  registry.register_factory(std::make_unique<ProbeFactory>(&told));
  const EntityId orphan = world.spawn_empty();
  ASSERT_TRUE(world.insert(orphan, Parent{EntityId{999, 3}}));
  const EntityId group = world.materialize_synced(SyncedId{kS3});
  const EntityId member = world.spawn_empty();
  // Unlike the orphan, this member has a live parent until the batch despawns it, which separates
  // the two effects checked below.
  ASSERT_TRUE(world.insert(member, Parent{group}));

  const std::vector<WorldCommand> batch{
      {Spawn{synced_entity(kS1), {J(R"({"type": "test.probe"})")}}},
      {Despawn{synced_entity(kS3)}},
  };
  EXPECT_TRUE(apply_synced_batch(world, registry, batch, SyncedBatchPath::LoadOrReplay).empty());
  EXPECT_TRUE(told.empty());
  // The batch does contain a despawn, so the orphan survives because of the path taken and not for
  // want of a trigger.
  EXPECT_TRUE(world.contains(orphan));
  EXPECT_FALSE(world.contains(member));  // despawn_with_registry takes children along
}

}  // namespace
}  // namespace varkel_core::world_command
