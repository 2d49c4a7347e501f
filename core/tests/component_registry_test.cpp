/*
 * Exercises the component registry, which picks a factory by a record's type string and runs
 * spawning, extraction, notification and paste through it. Test factories with preset answers and
 * a shared log show which hooks ran, in what order and for which entity. Many tests start from the
 * core registry and register further factories on top, so results depend on registration order as
 * well as on spawn priority. The factories' own defaults are tested first, since the registry
 * tests lean on them.
 */
#include <varkel_core/component_registry.hpp>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/reading_factory.hpp>
#include "core_registry.hpp"

namespace varkel_core::component_registry {
namespace {

using components::EntityType;
using components::Parent;
using components::Transform;

Json J(const char* text) { return Json::parse(text); }

std::vector<std::string> types_of(const std::vector<const Json*>& refs) {
  std::vector<std::string> out;
  for (const Json* r : refs) {
    const auto t = record_type(*r);
    out.emplace_back(t ? std::string(*t) : std::string("<none>"));
  }
  return out;
}

// What the test factories did, in order.
struct Log {
  std::vector<std::string> events;
};

// Stands in the world for whatever a test factory adds; tag names the factory that put it there.
struct TestComponent {
  std::string tag;
};

// A configurable factory that records its calls.
class TestFactory : public ComponentFactory {
 public:
  // The log is borrowed and may be null, which switches logging off. When given, it has to outlive
  // the factory, even after the registry has taken ownership of that.
  TestFactory(std::string type, Log* log, std::int16_t priority = kDefaultSpawnPriority)
      : type_(std::move(type)), log_(log), priority_(priority) {}

  // The view points into this factory's own string and is valid only as long as the factory lives.
  std::string_view component_type() const override { return type_; }
  std::int16_t spawn_priority() const override { return priority_; }
  std::span<const std::string_view> suppressed_spawn_components() const override { return suppressed; }
  std::optional<std::string_view> entity_kind() const override { return kind; }
  std::optional<std::vector<std::string_view>> extractable_components() const override { return extractable; }
  ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json&) const override {
    // Logged before the refusal below, so the log shows attempts, not successes.
    if (log_) log_->events.push_back("add " + type_);
    if (fail_add) return std::unexpected(ComponentError::parse_error("refused " + type_));
    world.put(entity, TestComponent{type_});
    return {};
  }
  ComponentResult remove_from_entity(VoskWorld&, EntityId) const override { return {}; }
  // The answer depends on the writes flag alone and not on the entity, so a writing factory yields
  // a record for whichever entity is asked about.
  std::optional<Json> to_value(const VoskWorld&, EntityId) const override {
    if (!writes) return std::nullopt;
    Json r = Json::object();
    r["type"] = type_;
    return r;
  }
  void on_external_update(VoskWorld&, EntityId entity) const override {
    // Names the entity passed in, which lets a test tell a call for the parent from one for the
    // child.
    if (log_) log_->events.push_back("external " + type_ + " " + entity::to_string(entity));
  }
  std::optional<EntityId> linked_parent_for_child(VoskWorld&, EntityId) const override { return linked_parent; }
  std::vector<EntityId> linked_entities_on_despawn(VoskWorld&, EntityId) const override { return linked; }

  // These fields are set after construction but before the factory is moved into a registry. They
  // hold views, so they are given string literals, which live for the whole program.
  std::vector<std::string_view> suppressed;
  std::optional<std::string_view> kind;
  std::optional<std::vector<std::string_view>> extractable;
  bool fail_add = false;
  bool writes = false;
  std::optional<EntityId> linked_parent;
  std::vector<EntityId> linked;

 private:
  std::string type_;
  Log* log_;
  std::int16_t priority_;
};

// The smallest factory: only the three operations without a default.
class BareFactory : public ComponentFactory {
 public:
  std::string_view component_type() const override { return "bare"; }
  ComponentResult add_to_entity(VoskWorld&, EntityId, const Json&) const override { return {}; }
  // Refusing here makes it visible whether the default set stops after a failed remove.
  ComponentResult remove_from_entity(VoskWorld&, EntityId) const override {
    return std::unexpected(ComponentError::parse_error("no remove"));
  }
};

TEST(ComponentErrorText, DebugForm) {
  EXPECT_EQ(to_string(ComponentError::parse_error("Missing 'type' field")), "ParseError(\"Missing 'type' field\")");
  EXPECT_EQ(to_string(ComponentError::unknown_type("foo")), "UnknownType(\"foo\")");
  // Quotes, backslashes and newlines in the text are escaped: the newline comes out as a backslash
  // and an n, so the message stays on one line.
  EXPECT_EQ(to_string(ComponentError::parse_error("a\"b\\c\nd")), "ParseError(\"a\\\"b\\\\c\\nd\")");
}

TEST(FactoryDefaults, EveryOperationHasItsDefault) {
  BareFactory f;
  VoskWorld world;
  const EntityId e = world.spawn_empty();
  const Json before = J(R"({"type":"bare","a":1})");
  EXPECT_TRUE(f.accepts_z_index_injection());
  EXPECT_FALSE(f.suppresses_spawn_commit());
  EXPECT_FALSE(f.commits_during_interaction());
  EXPECT_TRUE(f.canonical_coupled_fields(before, before).empty());
  EXPECT_EQ(f.yrs_component_mode(), YrsComponentMode::FieldLww);
  EXPECT_EQ(f.spawn_priority(), 10);
  EXPECT_TRUE(f.suppressed_spawn_components().empty());
  // set: the remove's error is returned and add is not reached.
  EXPECT_EQ(f.set_on_entity(world, e, before).error(), ComponentError::parse_error("no remove"));
  EXPECT_FALSE(f.to_value(world, e).has_value());
  EXPECT_FALSE(f.to_sync_value(world, e).has_value());
  Json moved = J(R"({"x":1})");
  f.apply_paste_offset(moved, 1, 0);
  // The default offset has the float semantics of default_apply_paste_offset: 1 + 1 is written as
  // 2.0.
  EXPECT_TRUE(varkel_base::json::strict_equal(moved, J(R"({"x":2.0})")));
  EXPECT_TRUE(f.should_apply_paste_offset(before, std::span<const Json>(&before, 1)));
  // The two notification hooks return nothing; here it only matters that they can be called
  // without being overridden.
  f.on_external_update(world, e);
  f.on_linked_child_update(world, e, e);
  EXPECT_FALSE(f.linked_parent_for_child(world, e).has_value());
  EXPECT_FALSE(f.linked_child_commit_values(world, e, e).has_value());
  EXPECT_TRUE(f.linked_entities_on_despawn(world, e).empty());
  EXPECT_TRUE(f.clipboard_dependents(world, e).empty());
  EXPECT_EQ(f.canonical_snapshot_component("x.y"), "x.y");
  EXPECT_FALSE(f.entity_kind().has_value());
  EXPECT_FALSE(f.extractable_components().has_value());
  EXPECT_TRUE(f.should_auto_mark_element(world, e));
  EXPECT_TRUE(f.ref_fields().empty());
  Json record = before;
  // True means the record is kept. The value 1 in field "a" matches a key of the map, yet it must
  // stay, because this factory declares no reference fields and a plain number can't be told from
  // an id.
  EXPECT_TRUE(f.remap_pasted_refs(record, PasteIdMap{{1, EntityId{2, 2}}}));
  EXPECT_TRUE(varkel_base::json::strict_equal(record, before));
}

TEST(FactoryDefaults, SetIsRemoveThenAdd) {
  Log log;
  class RemoveLogging : public TestFactory {
   public:
    using TestFactory::TestFactory;
    ComponentResult remove_from_entity(VoskWorld&, EntityId) const override {
      log_->events.push_back("remove");
      return {};
    }
    // A second pointer is needed because the base class keeps its own private. The inherited
    // constructor fills only that one, so this one is set by hand before use.
    Log* log_ = nullptr;
  };
  RemoveLogging f("t", &log);
  f.log_ = &log;
  VoskWorld world;
  const EntityId e = world.spawn_empty();
  ASSERT_TRUE(f.set_on_entity(world, e, J(R"({"type":"t"})")).has_value());
  // The order matters: with add first, the remove that follows would take away what was just
  // added.
  EXPECT_EQ(log.events, (std::vector<std::string>{"remove", "add t"}));
}

TEST(FactoryDefaults, ARefusedSetLeavesTheOldRecord) {
  struct Size {
    int value;
  };
  // Keeps the default set: refuses negative sizes only when adding.
  class SizeFactory : public ComponentFactory {
   public:
    std::string_view component_type() const override { return "size"; }
    // The refusal comes before the put, so a refused add leaves the world as it found it. A record
    // without a value counts as 0 and is accepted.
    ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override {
      const int value = record.value("value", 0);
      if (value < 0) return std::unexpected(ComponentError::parse_error("negative size"));
      world.put(entity, Size{value});
      return {};
    }
    ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override {
      (void)world.remove<Size>(entity);
      return {};
    }
    // Writes the same shape that add_to_entity reads, so a stored size survives being written out
    // and added again.
    std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
      const Size* size = world.get<Size>(entity);
      if (size == nullptr) return std::nullopt;
      return Json{{"type", "size"}, {"value", size->value}};
    }
  };
  SizeFactory f;
  VoskWorld world;
  const EntityId e = world.spawn_empty();
  ASSERT_TRUE(f.add_to_entity(world, e, J(R"({"type":"size","value":3})")).has_value());
  // Since the default set removes before it adds, a refusal by add could leave the entity with no
  // size at all. The error must reach the caller and the 3 must still be there.
  EXPECT_EQ(f.set_on_entity(world, e, J(R"({"type":"size","value":-1})")).error(),
            ComponentError::parse_error("negative size"));
  ASSERT_NE(world.get<Size>(e), nullptr);
  EXPECT_EQ(world.get<Size>(e)->value, 3);
  // A refused set leaves nothing behind that would block the next valid one.
  ASSERT_TRUE(f.set_on_entity(world, e, J(R"({"type":"size","value":5})")).has_value());
  EXPECT_EQ(world.get<Size>(e)->value, 5);
}

TEST(Registry, CoreFactoriesRegisterElevenInOrderOntoAnEmptyRegistry) {
  ComponentRegistry registry = fixtures::core_registry();
  std::vector<std::string> types;
  for (const auto& f : registry.factories()) types.emplace_back(f->component_type());
  // This is registration order, not spawn order. Extraction without a list follows it, so moving
  // an entry changes the order of extracted records.
  EXPECT_EQ(types, (std::vector<std::string>{"transform", "bounds", "locked", "entity_type", "layer.back",
                                              "layer.overlay", "parent", "group", "group.members", "group.member",
                                              "fixed_screen_size"}));
  // The core factories come from the fixture; a registry built directly holds none.
  EXPECT_TRUE(ComponentRegistry().factories().empty());
}

TEST(Registry, DefaultsForUnknownTypes) {
  ComponentRegistry registry = fixtures::core_registry();
  VoskWorld world;
  const EntityId e = world.spawn_empty();
  // Lookups answer an unknown type with a null, empty or default value, while add_component
  // reports an error. Code that only asks needs no check that the type is registered.
  EXPECT_EQ(registry.factory("nope"), nullptr);
  EXPECT_EQ(registry.yrs_component_mode_for("nope"), YrsComponentMode::FieldLww);
  EXPECT_TRUE(registry.ref_fields_for("nope").empty());
  EXPECT_FALSE(registry.component_value(world, e, "nope").has_value());
  EXPECT_FALSE(registry.component_value_for_sync(world, e, "nope").has_value());
  EXPECT_FALSE(registry.entity_extractable_components(world, e).has_value());
  EXPECT_EQ(registry.add_component(world, e, J(R"({"type":"nope"})")).error(), ComponentError::unknown_type("nope"));
  // These field names tell which members hold entity ids and so get remapped on paste. A type with
  // references that declared none would keep ids of the copied entities.
  EXPECT_EQ(registry.ref_fields_for("parent"), (std::vector<std::string_view>{"entity"}));
  EXPECT_EQ(registry.ref_fields_for("group.members"), (std::vector<std::string_view>{"members"}));
  EXPECT_EQ(registry.ref_fields_for("group.member"), (std::vector<std::string_view>{"group"}));
  EXPECT_TRUE(registry.ref_fields_for("transform").empty());
}

TEST(Registry, AddComponentNeedsAStringType) {
  ComponentRegistry registry = fixtures::core_registry();
  VoskWorld world;
  const EntityId e = world.spawn_empty();
  // One error covers a missing type, a type that is not a string and a record that is not an
  // object, so callers can't tell these cases apart by the error.
  const auto missing = ComponentError::parse_error("Missing 'type' field");
  EXPECT_EQ(registry.add_component(world, e, J(R"({"position":[1,2]})")).error(), missing);
  EXPECT_EQ(registry.add_component(world, e, J(R"({"type":5})")).error(), missing);
  EXPECT_EQ(registry.add_component(world, e, J("[1]")).error(), missing);
  EXPECT_EQ(registry.add_component(world, e, J("null")).error(), missing);
}

struct OrderCase {
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  // Text of a JSON array; its order is the input order that ties have to keep.
  const char* records;
  std::vector<std::string> expected;
};

class SpawnOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SpawnOrder, ByPriorityStableWithSuppression) {
  ComponentRegistry registry = fixtures::core_registry();
  // Three factories form a chain: gap suppresses label, label suppresses shape and shape
  // suppresses bounds. Shape has priority 4, the other two the default 10.
  auto shape = std::make_unique<TestFactory>("shape", nullptr, 4);
  shape->suppressed = {"bounds"};
  registry.register_factory(std::move(shape));
  auto label = std::make_unique<TestFactory>("label", nullptr);
  label->suppressed = {"shape"};  // suppressed itself below, still suppresses
  registry.register_factory(std::move(label));
  auto gap = std::make_unique<TestFactory>("gap", nullptr);
  gap->suppressed = {"label"};
  registry.register_factory(std::move(gap));

  const Json records = J(GetParam().records);
  // The refs returned below point into this vector, so it has to stay alive until types_of has
  // read them.
  const std::vector<Json> list(records.begin(), records.end());
  EXPECT_EQ(types_of(registry.normalized_spawn_component_refs(list)), GetParam().expected);
}

// Priorities here run from entity_type, the lowest, over transform (1) and the default 10 to
// parent (200). Unknown and untyped records count as 10 and keep their input order, so "zzz", 5
// and {"x":1} land between transform and parent. Suppression looks at the whole input, wherever
// the suppressing record stands. It is also gathered before anything is dropped: in the chain of
// four, label is gone because of gap but still removes shape, and shape still removes bounds,
// leaving gap alone.
INSTANTIATE_TEST_SUITE_P(
    Records, SpawnOrder,
    ::testing::Values(
        OrderCase{"core_priorities",
                  R"([{"type":"transform"},{"type":"entity_type","entity_type":"k"},{"type":"parent"}])",
                  {"entity_type", "transform", "parent"}},
        OrderCase{"stable_ties_across_a_lower_one",
                  R"([{"type":"locked"},{"type":"entity_type"},{"type":"group"}])",
                  {"entity_type", "locked", "group"}},
        OrderCase{"unknown_and_untyped_sort_at_10",
                  R"([{"type":"parent"},{"type":"zzz"},5,{"type":"transform"},{"x":1}])",
                  {"transform", "zzz", "<none>", "<none>", "parent"}},
        OrderCase{"suppressed_after", R"([{"type":"shape"},{"type":"bounds"}])", {"shape"}},
        OrderCase{"suppressed_before", R"([{"type":"bounds"},{"type":"shape"}])", {"shape"}},
        OrderCase{"suppressed_still_suppresses",
                  R"([{"type":"gap"},{"type":"label"},{"type":"shape"},{"type":"bounds"}])", {"gap"}},
        OrderCase{"empty", R"([])", {}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

TEST(Registry, NormalizedRefsPointIntoTheInput) {
  ComponentRegistry registry = fixtures::core_registry();
  const std::vector<Json> list{J(R"({"type":"parent"})"), J(R"({"type":"entity_type"})")};
  const auto refs = registry.normalized_spawn_component_refs(list);
  ASSERT_EQ(refs.size(), 2u);
  // Addresses are compared, not contents: the result orders pointers and copies no record. The
  // input must therefore outlive the refs and must not be resized while they are used.
  EXPECT_EQ(refs[0], &list[1]);
  EXPECT_EQ(refs[1], &list[0]);
}

TEST(Registry, SpawnAddsInPriorityOrder) {
  Log log;
  ComponentRegistry registry;
  // Neither this registration order nor the order of the list below is sorted by priority, so the
  // logged order can come only from the priorities.
  registry.register_factory(std::make_unique<TestFactory>("p200", &log, 200));
  registry.register_factory(std::make_unique<TestFactory>("p0", &log, 0));
  registry.register_factory(std::make_unique<TestFactory>("p1", &log, 1));
  VoskWorld world;
  const std::vector<Json> list{J(R"({"type":"p1"})"), J(R"({"type":"p0"})"), J(R"({"type":"p200"})")};
  // The caller chooses the id, and the world does not hold it yet; spawning creates the entity
  // under exactly this id and returns it.
  const EntityId e{4, 1};
  ASSERT_EQ(registry.spawn_entity_at(world, e, list).value(), e);
  EXPECT_EQ(log.events, (std::vector<std::string>{"add p0", "add p1", "add p200"}));
  EXPECT_TRUE(world.contains(e));
}

TEST(Registry, SpawnStopsAtTheFirstErrorAndKeepsWhatWasAdded) {
  ComponentRegistry registry = fixtures::core_registry();
  VoskWorld world;
  const EntityId e{3, 2};
  // Transform has priority 1 and goes first. Mystery and locked tie at 10 and keep their input
  // order, so the unknown type fails before locked is reached.
  const std::vector<Json> list{J(R"({"type":"transform","position":[1,2]})"), J(R"({"type":"mystery"})"),
                               J(R"({"type":"locked"})")};
  auto result = registry.spawn_entity_at(world, e, list);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), ComponentError::unknown_type("mystery"));
  // There is no rollback: the entity and its transform outlive the error. A caller that wants all
  // or nothing has to clean up itself.
  EXPECT_TRUE(world.contains(e));
  ASSERT_NE(world.get<Transform>(e), nullptr);
  EXPECT_EQ(world.get<Transform>(e)->position, (Vec2{1, 2}));
  EXPECT_EQ(world.get<components::Locked>(e), nullptr);

  // A non-object record fails with "Missing 'type' field" when its turn comes.
  VoskWorld w2;
  // The failing 7 sits at priority 10, so the last record of the list is added before it and the
  // first is not reached.
  const std::vector<Json> bad{J(R"({"type":"parent","entity":4294967297})"), J("7"), J(R"({"type":"transform"})")};
  auto r2 = registry.spawn_entity_at(w2, e, bad);
  EXPECT_EQ(r2.error(), ComponentError::parse_error("Missing 'type' field"));
  EXPECT_NE(w2.get<Transform>(e), nullptr);  // priority 1: before the record
  EXPECT_EQ(w2.get<Parent>(e), nullptr);      // priority 200: after it
}

// Reading ahead moves no failure: a refused record still fails the spawn in its turn, after
// the records before it were added. Records whose references translation may still rewrite
// wait for their turn.
class RefusingReader final : public ReadingFactory<TestComponent> {
 public:
  std::string_view component_type() const override { return "reader"; }
  // Places the refusal after transform (1) and before parent (200), so there is something on
  // either side of it to check.
  std::int16_t spawn_priority() const override { return 5; }
  ComponentResult remove_from_entity(VoskWorld&, EntityId) const override { return {}; }

 protected:
  // Reading sees only the record and not the world. That is what allows it to run before earlier
  // records have been added.
  std::expected<TestComponent, ComponentError> read(const Json& record) const override {
    if (record.contains("refuse")) return std::unexpected(ComponentError::parse_error("refused reader"));
    return TestComponent{"reader"};
  }
  // The half that touches the world; it runs in the record's turn and takes over the component
  // that read produced.
  ComponentResult store(VoskWorld& world, EntityId entity, TestComponent&& component) const override {
    world.put(entity, std::move(component));
    return {};
  }
};

TEST(Registry, RecordsReadAheadAreAddedAndRefusedInTheirTurn) {
  ComponentRegistry registry = fixtures::core_registry();
  registry.register_factory(std::make_unique<RefusingReader>());
  const std::vector<Json> list{J(R"({"type":"parent","entity":4294967297})"), J(R"({"type":"reader","refuse":1})"),
                               J(R"({"type":"transform","position":[1,2]})"), J("7")};
  // Each entry keeps the record's index in the list, plus the result of reading it if that could
  // be done early. Parent stays unread because its entity field may still be translated, and the
  // untyped 7 has no factory to read it.
  auto order = registry.spawn_order(list, ReadAhead::Yes);
  std::vector<std::pair<std::size_t, bool>> read;
  for (const auto& spawn : order) read.emplace_back(spawn.index, spawn.read.has_value());
  // transform (1), reader (5), the untyped record (10), parent (200)
  EXPECT_EQ(read, (std::vector<std::pair<std::size_t, bool>>{{2, true}, {1, true}, {3, false}, {0, false}}));

  VoskWorld world;
  const EntityId e{3, 2};
  // The order's indexes refer to this list, so the two have to be passed together and the list
  // left unchanged in between.
  auto result = registry.spawn_entity_at(world, e, list, order);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), ComponentError::parse_error("refused reader"));
  // Beside the message, the error names the type of the record that failed, which the message
  // alone need not contain.
  EXPECT_EQ(result.error().component, "reader");
  ASSERT_NE(world.get<Transform>(e), nullptr);
  EXPECT_EQ(world.get<Transform>(e)->position, (Vec2{1, 2}));
  // The parent record comes after the refused one, so it is not added even though nothing is wrong
  // with it.
  EXPECT_EQ(world.get<Parent>(e), nullptr);

  VoskWorld plain;
  // Reading ahead is only a matter of timing; spawning without it has to end in the same error.
  EXPECT_EQ(registry.spawn_entity_at(plain, e, list).error(), result.error());
}

TEST(Registry, SpawnOverAnExistingEntityKeepsItsComponents) {
  ComponentRegistry registry = fixtures::core_registry();
  VoskWorld world;
  const EntityId e = world.spawn_empty();
  // Spawning onto a live entity merges: the new records are added and components the list does not
  // mention stay, so it can't be used to reset an entity.
  ASSERT_TRUE(world.insert(e, components::Locked{}).has_value());
  const std::vector<Json> list{J(R"({"type":"transform"})")};
  ASSERT_TRUE(registry.spawn_entity_at(world, e, list).has_value());
  EXPECT_NE(world.get<components::Locked>(e), nullptr);
  EXPECT_NE(world.get<Transform>(e), nullptr);
}

TEST(Registry, SpawnOverAnEntityWithAParentNotifiesEveryFactoryWithTheFormerParent) {
  Log log;
  ComponentRegistry registry = fixtures::core_registry();
  // Neither type occurs in the spawned list, so the log can hold only notifications and no adds.
  registry.register_factory(std::make_unique<TestFactory>("a", &log));
  registry.register_factory(std::make_unique<TestFactory>("b", &log));
  VoskWorld world;
  const EntityId parent = world.spawn_empty();
  const EntityId child = world.spawn_empty();
  ASSERT_TRUE(world.insert(child, Parent{parent}).has_value());
  const std::vector<Json> list{J(R"({"type":"transform"})")};
  ASSERT_TRUE(registry.spawn_entity_at(world, child, list).has_value());
  const std::string p = entity::to_string(parent);
  // The logged id is the parent's, not the child's: it is the parent whose set of children may
  // have changed. Factories are called in registration order, whether or not their type was
  // spawned.
  EXPECT_EQ(log.events, (std::vector<std::string>{"external a " + p, "external b " + p}));

  // A new entity notifies nobody; neither does one whose former parent is gone.
  log.events.clear();
  ASSERT_TRUE(registry.spawn_entity_at(world, EntityId{50, 1}, list).has_value());
  ASSERT_TRUE(world.despawn(parent).has_value());
  ASSERT_TRUE(registry.spawn_entity_at(world, child, list).has_value());
  EXPECT_TRUE(log.events.empty());
}

TEST(Registry, SpawnAtAnIndexTooFarReportsTheWorldError) {
  ComponentRegistry registry = fixtures::core_registry();
  VoskWorld world;
  const EntityId far{0x7fffffff, 1};
  // The list is empty, so the failure can only come from creating the entity. It is reported as a
  // ParseError whose text is the world's own error in written form, so kind alone does not tell a
  // bad record from a refused id.
  auto r = registry.spawn_entity_at(world, far, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ComponentError::Kind::ParseError);
  EXPECT_EQ(r.error().text, "IndexTooFar(Entity(2147483647v1))");
}

TEST(Registry, LaterRegistrationReplaces) {
  Log log;
  ComponentRegistry registry = fixtures::core_registry();
  registry.register_factory(std::make_unique<TestFactory>("transform", &log));
  VoskWorld world;
  const EntityId e = world.spawn_empty();
  ASSERT_TRUE(registry.add_component(world, e, J(R"({"type":"transform"})")).has_value());
  EXPECT_EQ(log.events, (std::vector<std::string>{"add transform"}));
  // The record went to the new factory alone, which stores a TestComponent; had the core one run
  // as well, there would be a Transform.
  EXPECT_EQ(world.get<Transform>(e), nullptr);
  // Its place in the iteration order is the first registration's.
  EXPECT_EQ(registry.factories().size(), 11u);
  EXPECT_EQ(registry.factories()[0]->component_type(), "transform");
  EXPECT_EQ(registry.factories()[0]->spawn_priority(), 10);
}

TEST(Registry, EntityKindsAndExtraction) {
  ComponentRegistry registry = fixtures::core_registry();
  auto first = std::make_unique<TestFactory>("shape", nullptr);
  first->kind = "shape";
  first->writes = true;
  // Out of registration order and with an unregistered name, so the second half can show that the
  // list's order wins and that unknown entries are skipped.
  first->extractable = std::vector<std::string_view>{"shape", "nope", "entity_type", "bounds"};
  registry.register_factory(std::move(first));
  auto other = std::make_unique<TestFactory>("shape2", nullptr);
  other->kind = "shape";  // declared again: maps to the later factory
  other->writes = true;
  registry.register_factory(std::move(other));
  // The later declaration takes over the kind, although both factories stay registered under their
  // own types.
  EXPECT_EQ(registry.type_for_kind("shape"), std::optional<std::string_view>("shape2"));

  VoskWorld world;
  const EntityId e = world.spawn_empty();
  // The entity's kind is read from this component, so it is what connects the entity to shape2
  // below.
  ASSERT_TRUE(registry.add_component(world, e, J(R"({"type":"entity_type","entity_type":"shape"})")).has_value());
  ASSERT_TRUE(registry.add_component(world, e, J(R"({"type":"bounds","size":[2,2]})")).has_value());
  ASSERT_NE(registry.factory_for_entity(world, e), nullptr);
  EXPECT_EQ(registry.factory_for_entity(world, e)->component_type(), "shape2");
  // shape2 has no extractable list: every factory, in registration order.
  std::vector<std::string> types;
  for (const Json& r : registry.extract_entity_for_sync(world, e)) types.push_back(r["type"].get<std::string>());
  // The transform factory and the others have nothing to write for this entity and are left out.
  // Shape and shape2 both appear because they write for any entity, whatever its kind.
  EXPECT_EQ(types, (std::vector<std::string>{"bounds", "entity_type", "shape", "shape2"}));

  // The same entity seen through a second registry, where shape alone declares the kind, so its
  // list applies this time.
  auto registry2 = fixtures::core_registry();
  auto listed = std::make_unique<TestFactory>("shape", nullptr);
  listed->kind = "shape";
  listed->writes = true;
  listed->extractable = std::vector<std::string_view>{"shape", "nope", "entity_type", "bounds"};
  registry2.register_factory(std::move(listed));
  types.clear();
  for (const Json& r : registry2.extract_entity_for_sync(world, e)) types.push_back(r["type"].get<std::string>());
  EXPECT_EQ(types, (std::vector<std::string>{"shape", "entity_type", "bounds"}));
  // The list comes back as declared, with "nope" still in it; skipping happens only during
  // extraction. Its size is thus no count of the records to expect.
  EXPECT_EQ(registry2.entity_extractable_components(world, e)->size(), 4u);

  // Without an EntityType there is no factory of the entity.
  const EntityId plain = world.spawn_empty();
  EXPECT_EQ(registry.factory_for_entity(world, plain), nullptr);
}

TEST(Registry, NotifyCommandApplied) {
  Log log;
  ComponentRegistry registry = fixtures::core_registry();
  registry.register_factory(std::make_unique<TestFactory>("a", &log));
  registry.register_factory(std::make_unique<TestFactory>("b", &log));
  VoskWorld world;
  const EntityId entity{1, 1};
  const std::string e = entity::to_string(entity);
  // Holds an unknown type and a repeat. The unknown one is skipped and the repeat is not merged,
  // so b is told twice, in the order given. A factory's hook has to cope with being called more
  // than once for one command.
  const std::vector<std::string> touched{"b", "zz", "a", "b"};
  registry.notify_command_applied(world, entity, touched);
  EXPECT_EQ(log.events, (std::vector<std::string>{"external b " + e, "external a " + e, "external b " + e}));
  log.events.clear();
  registry.notify_command_applied(world, entity, {});  // a despawn touches nothing
  EXPECT_TRUE(log.events.empty());
}

TEST(Registry, LinkedParentAndDespawnLinks) {
  ComponentRegistry registry = fixtures::core_registry();
  auto a = std::make_unique<TestFactory>("a", nullptr);
  // Both lists name the entity being despawned, {1, 1}, and both name {3, 1}, to show that the
  // first is left out and the second is reported once.
  a->linked = {EntityId{5, 2}, EntityId{3, 1}, EntityId{1, 1}};
  auto b = std::make_unique<TestFactory>("b", nullptr);
  b->linked = {EntityId{3, 1}, EntityId{9, 1}, EntityId{1, 1}};
  b->linked_parent = EntityId{7, 7};
  auto c = std::make_unique<TestFactory>("c", nullptr);
  c->linked_parent = EntityId{8, 8};
  registry.register_factory(std::move(a));
  registry.register_factory(std::move(b));
  registry.register_factory(std::move(c));
  VoskWorld world;
  // Merged over the factories and then ordered with the second number of the id first: {3, 1} and
  // {9, 1} come before {5, 2}, though 5 is less than 9. The result doesn't depend on which factory
  // named an entity.
  EXPECT_EQ(registry.linked_entities_on_despawn(world, EntityId{1, 1}),
            (std::vector<EntityId>{EntityId{3, 1}, EntityId{9, 1}, EntityId{5, 2}}));
  // The first answer in registration order wins: a has none, b gives {7, 7}, and the answer of c
  // is not used.
  EXPECT_EQ(registry.linked_parent_for_child(world, EntityId{1, 1}), (EntityId{7, 7}));
  EXPECT_FALSE(fixtures::core_registry().linked_parent_for_child(world, EntityId{1, 1}).has_value());
}

// Every factory sees the whole paste before a record is remapped on its own.
TEST(Registry, AdjustPastedRecordsHandsEveryFactoryTheWholePaste) {
  ComponentRegistry registry = fixtures::core_registry();
  class Counting : public TestFactory {
   public:
    using TestFactory::TestFactory;
    // The span is read-only, but its entries point at mutable record lists, so a factory edits the
    // caller's records in place.
    void adjust_pasted_records(std::span<const PastedEntity> paste) const override {
      for (const PastedEntity& entity : paste) {
        for (Json& record : *entity.records) {
          // Writing the paste's size into the record proves that one call saw both entities; a
          // call per entity would leave 1.
          if (record_type(record) == component_type()) record["pasted"] = paste.size();
        }
      }
    }
  };
  registry.register_factory(std::make_unique<Counting>("count", nullptr));
  std::vector<Json> first{J(R"({"type":"count"})"), J(R"({"type":"transform"})")};
  std::vector<Json> second{J(R"({"type":"count"})")};
  // Entries only point at the record vectors, which must live until the call returns. The second
  // has no id, and its records are handed over all the same.
  const std::vector<PastedEntity> paste{{1, &first}, {std::nullopt, &second}};
  registry.adjust_pasted_records(paste);
  EXPECT_EQ(first[0]["pasted"], 2);
  // The hook gets records of foreign types as well, so a factory has to check the type before it
  // edits; this one left the transform alone.
  EXPECT_FALSE(first[1].contains("pasted"));
  EXPECT_EQ(second[0]["pasted"], 2);
}

TEST(Registry, PreparePastedRecords) {
  ComponentRegistry registry = fixtures::core_registry();
  class Dropping : public TestFactory {
   public:
    using TestFactory::TestFactory;
    // Returning false removes the record from the paste, whatever else it contains.
    bool remap_pasted_refs(Json&, const PasteIdMap&) const override { return false; }
  };
  class NoOffsetWithTransform : public TestFactory {
   public:
    using TestFactory::TestFactory;
    // The decision can depend on the neighbouring records: geom refuses the offset when a
    // transform is pasted with it, since otherwise the shift would be applied twice.
    bool should_apply_paste_offset(const Json&, std::span<const Json> all) const override {
      for (const Json& r : all) {
        if (record_type(r) == std::optional<std::string_view>("transform")) return false;
      }
      return true;
    }
  };
  registry.register_factory(std::make_unique<Dropping>("label", nullptr));
  registry.register_factory(std::make_unique<NoOffsetWithTransform>("geom", nullptr));
  const PasteIdMap map{{4294967297, EntityId{7, 3}}};
  const std::vector<Json> records{
      J(R"({"type":"transform","position":[1,1]})"),  J(R"({"type":"parent","entity":4294967297})"),
      J(R"({"type":"parent","entity":4294967298})"),  J(R"({"type":"label","x":1})"),
      J(R"({"type":"geom","x":1})"),                  J(R"({"x":1})"),
      J(R"({"type":"unknown","x":1})")};
  // Seven records go in and six come out, because label is dropped; the others keep their order,
  // so indexes after it move down by one.
  const auto out = registry.prepare_pasted_records(records, 10, 20, map);
  ASSERT_EQ(out.size(), 6u);
  // The offset (10, 20) is added to (1, 1), and the results are stored as floats.
  EXPECT_TRUE(varkel_base::json::strict_equal(out[0], J(R"({"type":"transform","position":[11.0,21.0]})")));
  // The id packs the second number above the first: 3 * 4294967296 + 7 = 12884901895. The id in
  // the next record is not in the map and stays as it was.
  EXPECT_TRUE(varkel_base::json::strict_equal(out[1], J(R"({"type":"parent","entity":12884901895})")));
  EXPECT_TRUE(varkel_base::json::strict_equal(out[2], J(R"({"type":"parent","entity":4294967298})")));
  // Its x is still the integer 1: a refused offset leaves the record untouched rather than adding
  // zero, which would have made it 1.0.
  EXPECT_TRUE(varkel_base::json::strict_equal(out[3], J(R"({"type":"geom","x":1})")));
  // Records without a type or with an unregistered one have no factory to ask. They are passed
  // through unchanged, without offset or remapping, instead of failing the paste.
  EXPECT_TRUE(varkel_base::json::strict_equal(out[4], J(R"({"x":1})")));
  EXPECT_TRUE(varkel_base::json::strict_equal(out[5], J(R"({"type":"unknown","x":1})")));
}

}  // namespace
}  // namespace varkel_core::component_registry
