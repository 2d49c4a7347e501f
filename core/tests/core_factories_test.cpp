/*
 * Checks how the core component factories turn JSON records into world components and back. A
 * record goes through the registry to the factory for its type, which reads it and inserts the
 * component; the value writers then give the component back as JSON, or nothing. Fields that
 * cannot be read fall back to defaults for transform and bounds, while a reference record or
 * entity_type without its required field is refused with a parse error. Entity ids travel as one
 * integer, the second EntityId field times 2^32 plus the first, so 4294967297 is EntityId{1, 1}.
 * Two parameterised suites build their own world, and the other tests share a fixture.
 */
#include <varkel_core/components/core_factories.hpp>

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include "core_registry.hpp"

namespace varkel_core::components {
namespace {

using component_registry::ComponentError;
using component_registry::ComponentRegistry;
using component_registry::PasteIdMap;
using varkel_base::json::Json;
using world::VoskWorld;

// Integer and float literals stay distinct after parsing, which the refusal of 4294967297.0 as an
// entity id depends on.
Json J(const char* text) { return Json::parse(text); }

// GoogleTest builds a new fixture for each test, so components, dirty marks and ids do not carry
// over from one test to the next.
class CoreRecords : public ::testing::Test {
 protected:
  ComponentRegistry registry = fixtures::core_registry();
  VoskWorld world;
  // Initialised from world, so it has to stay declared after it: members are constructed in
  // declaration order.
  EntityId e = world.spawn_empty();

  auto add(const char* record) { return registry.add_component(world, e, J(record)); }
  // Bypasses add_component and calls the factory's set path directly. Both the record type and the
  // factory are dereferenced unchecked, so the record must name a registered type.
  auto set(const char* record) {
    const Json r = J(record);
    return registry.factory(*component_registry::record_type(r))->set_on_entity(world, e, r);
  }
  auto remove(std::string_view type) { return registry.factory(type)->remove_from_entity(world, e); }
  std::optional<Json> write(std::string_view type) { return registry.component_value(world, e, type); }
  std::string written(std::string_view type) {
    auto v = write(type);
    return v ? varkel_base::json::dump(*v) : std::string("<none>");
  }
  // Gives an id that was once live, so operations on it meet a missing entity. Each call spawns
  // and despawns another entity; keep the result when an error text has to name the same id.
  EntityId dead() {
    const EntityId d = world.spawn_empty();
    EXPECT_TRUE(world.despawn(d).has_value());
    return d;
  }
  static ComponentError parse_error(std::string text) { return ComponentError::parse_error(std::move(text)); }
};

// ---- transform ----

struct TransformCase {
  // GoogleTest finds this by argument lookup when it prints a parameter. Without it the struct is
  // shown as raw bytes, which include pointer values that can change between runs.
  friend void PrintTo(const TransformCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  const char* record;
  Vec2 position;
  float rotation;
  Vec2 scale;
};

class TransformRead : public ::testing::TestWithParam<TransformCase> {};

// A field that cannot be read does not fail the add: the component is still inserted, with the
// default for that field.
TEST_P(TransformRead, DefaultsAndRefusedPairs) {
  const TransformCase& c = GetParam();
  ComponentRegistry registry = fixtures::core_registry();
  VoskWorld world;
  const EntityId e = world.spawn_empty();
  ASSERT_TRUE(registry.add_component(world, e, J(c.record)).has_value());
  const auto* t = world.get<Transform>(e);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->position, c.position);
  EXPECT_EQ(t->rotation, c.rotation);
  EXPECT_EQ(t->scale, c.scale);
  // None of the records names this field, so it must keep its zero.
  EXPECT_EQ(t->remaining, 0.0f);
  // A double beyond the float range would turn into infinity when narrowed, so the reader has to
  // drop such a value before it reaches the component.
  EXPECT_TRUE(std::isfinite(t->position.x) && std::isfinite(t->position.y) && std::isfinite(t->rotation) &&
              std::isfinite(t->scale.x) && std::isfinite(t->scale.y));
}

// A pair is taken whole or not at all. Position [1e39,2] gives {0, 0} and not {0, 2}, because 1e39
// is above the largest float, about 3.4028235e38; scale [2,-1e39] likewise gives {1, 1}. The last
// rotation case sits exactly on that limit and is kept. The case names become test name suffixes,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Records, TransformRead,
    ::testing::Values(
        TransformCase{"empty", R"({"type":"transform"})", {0, 0}, 0, {1, 1}},
        TransformCase{"full", R"({"type":"transform","position":[3,-4.5],"rotation":0.5,"scale":[2,3]})",
                      {3, -4.5f}, 0.5f, {2, 3}},
        TransformCase{"three_elements", R"({"type":"transform","position":[1,2,3]})", {0, 0}, 0, {1, 1}},
        TransformCase{"one_element", R"({"type":"transform","scale":[2]})", {0, 0}, 0, {1, 1}},
        TransformCase{"string_element", R"({"type":"transform","position":[1,"2"]})", {0, 0}, 0, {1, 1}},
        TransformCase{"rotation_string", R"({"type":"transform","rotation":"0.5"})", {0, 0}, 0, {1, 1}},
        TransformCase{"narrowed", R"({"type":"transform","position":[0.1,0]})", {0.1f, 0}, 0, {1, 1}},
        TransformCase{"overflow_pair_is_missing", R"({"type":"transform","position":[1e39,2],"scale":[2,-1e39]})",
                      {0, 0}, 0, {1, 1}},
        TransformCase{"overflow_rotation_is_missing", R"({"type":"transform","rotation":1e39})", {0, 0}, 0, {1, 1}},
        TransformCase{"largest_float_kept", R"({"type":"transform","rotation":3.4028234663852886e38})", {0, 0},
                      3.4028234663852886e38f, {1, 1}}),
    [](const ::testing::TestParamInfo<TransformCase>& info) { return info.param.name; });

// The component is present from the start, yet neither writer gives it out until the
// SerializeTransform marker is on the entity.
TEST_F(CoreRecords, TransformWritesOnlyWithSerializeTransform) {
  ASSERT_TRUE(add(R"({"type":"transform","position":[0.1,0],"rotation":0,"scale":[1,1]})").has_value());
  EXPECT_EQ(written("transform"), "<none>");
  EXPECT_FALSE(registry.component_value_for_sync(world, e, "transform").has_value());
  ASSERT_TRUE(world.insert(e, SerializeTransform{}).has_value());
  // 0.1 was narrowed to float on reading and widened to double on writing, hence
  // 0.10000000149011612. The integers of the record come back as floats for the same reason.
  EXPECT_EQ(written("transform"),
            R"({"position":[0.10000000149011612,0.0],"rotation":0.0,"scale":[1.0,1.0],"type":"transform"})");
  EXPECT_TRUE(varkel_base::json::strict_equal(*registry.component_value_for_sync(world, e, "transform"), *write("transform")));
  EXPECT_EQ(registry.factory("transform")->spawn_priority(), 1);
}

// ---- bounds ----

struct BoundsCase {
  friend void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  const char* record;
  Vec2 min, max;
};

class BoundsRead : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(BoundsRead, MinMaxOrSize) {
  const BoundsCase& c = GetParam();
  ComponentRegistry registry = fixtures::core_registry();
  VoskWorld world;
  const EntityId e = world.spawn_empty();
  ASSERT_TRUE(registry.add_component(world, e, J(c.record)).has_value());
  const auto* b = world.get<BoundingBox>(e);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->min, c.min);
  EXPECT_EQ(b->max, c.max);
  // Negative and positive zero compare equal, so the checks above cannot tell them apart; the sign
  // bit of x is compared on its own.
  EXPECT_EQ(std::signbit(b->min.x), std::signbit(c.min.x));
  EXPECT_EQ(std::signbit(b->max.x), std::signbit(c.max.x));
}

// When min and max are both present as keys, even as null or a wrong type, they are used and size
// is ignored; an unreadable one becomes {0, 0}. Otherwise size is centred on the origin: [10,4]
// gives min {-5, -2} and max {5, 2}. An unreadable size counts as zero, and negating its half
// leaves -0 in min, while a record with no fields gives plain zeros.
INSTANTIATE_TEST_SUITE_P(
    Records, BoundsRead,
    ::testing::Values(
        BoundsCase{"size", R"({"type":"bounds","size":[10,4]})", {-5, -2}, {5, 2}},
        BoundsCase{"min_and_size_size_wins", R"({"type":"bounds","min":[0,0],"size":[10,4]})", {-5, -2}, {5, 2}},
        BoundsCase{"invalid_max_ignores_size", R"({"type":"bounds","min":[1,2],"max":"x","size":[10,4]})", {1, 2},
                   {0, 0}},
        BoundsCase{"null_counts_as_present", R"({"type":"bounds","min":null,"max":[3,4]})", {0, 0}, {3, 4}},
        BoundsCase{"min_max", R"({"type":"bounds","min":[-1,-2],"max":[3,4]})", {-1, -2}, {3, 4}},
        BoundsCase{"invalid_size_gives_negative_zero", R"({"type":"bounds","size":[1,2,3]})", {-0.0f, -0.0f},
                   {0, 0}},
        BoundsCase{"nothing", R"({"type":"bounds"})", {0, 0}, {0, 0}},
        BoundsCase{"overflowing_size", R"({"type":"bounds","size":[1e39,4]})", {-0.0f, -0.0f}, {0, 0}},
        BoundsCase{"overflowing_min", R"({"type":"bounds","min":[-1e39,0],"max":[1,1]})", {0, 0}, {1, 1}},
        BoundsCase{"odd_size_halves", R"({"type":"bounds","size":[3,1]})", {-1.5f, -0.5f}, {1.5f, 0.5f}}),
    [](const ::testing::TestParamInfo<BoundsCase>& info) { return info.param.name; });

TEST_F(CoreRecords, BoundsWriter) {
  // Half of 0.2 is stored as the float nearest 0.1 and shows its widened digits when written.
  // Unlike transform, bounds are written without a marker component.
  ASSERT_TRUE(add(R"({"type":"bounds","size":[0.2,4]})").has_value());
  EXPECT_EQ(written("bounds"), R"({"max":[0.10000000149011612,2.0],"min":[-0.10000000149011612,-2.0],"type":"bounds"})");
}

// ---- the reference records ----

TEST_F(CoreRecords, ParentReadWriteRefuse) {
  // 5 is refused because its upper 32 bits are zero. A negative number, a float and a string are
  // refused as well, even where the digits would make a valid id, and all of them report the same
  // text as a missing field.
  EXPECT_EQ(add(R"({"type":"parent","entity":5})").error(), parse_error("Missing 'entity' field"));
  EXPECT_EQ(add(R"({"type":"parent","entity":-4294967297})").error(), parse_error("Missing 'entity' field"));
  EXPECT_EQ(add(R"({"type":"parent","entity":4294967297.0})").error(), parse_error("Missing 'entity' field"));
  EXPECT_EQ(add(R"({"type":"parent","entity":"4294967297"})").error(), parse_error("Missing 'entity' field"));
  EXPECT_EQ(add(R"({"type":"parent"})").error(), parse_error("Missing 'entity' field"));
  // 4294967301 is 1 * 2^32 + 5, so it reads as EntityId{5, 1} and is written back as the same
  // integer.
  ASSERT_TRUE(add(R"({"type":"parent","entity":4294967301})").has_value());
  EXPECT_EQ(world.get<Parent>(e)->entity, (EntityId{5, 1}));
  EXPECT_EQ(written("parent"), R"({"entity":4294967301,"type":"parent"})");
  EXPECT_EQ(registry.factory("parent")->spawn_priority(), 200);
}

TEST_F(CoreRecords, GroupMembersReadWriteRefuse) {
  // Elements that are not ids are skipped and do not refuse the record: 3 has zero upper bits and
  // "a" is a string. Both remaining ids are kept although the world holds a single entity, so
  // references are not checked against it.
  ASSERT_TRUE(add(R"({"type":"group.members","members":[4294967297,3,"a",8589934594]})").has_value());
  EXPECT_EQ(world.get<GroupMembers>(e)->members, (std::vector<EntityId>{{1, 1}, {2, 2}}));
  EXPECT_EQ(written("group.members"), R"({"members":[4294967297,8589934594],"type":"group.members"})");
  // Only a missing or non-array members field refuses the record.
  EXPECT_EQ(add(R"({"type":"group.members","members":{}})").error(), parse_error("Missing 'members' field"));
  EXPECT_EQ(add(R"({"type":"group.members"})").error(), parse_error("Missing 'members' field"));
  // An empty array is a valid value: it replaces the earlier list and is written as [], not left
  // out.
  ASSERT_TRUE(add(R"({"type":"group.members","members":[]})").has_value());
  EXPECT_TRUE(world.get<GroupMembers>(e)->members.empty());
  EXPECT_EQ(written("group.members"), R"({"members":[],"type":"group.members"})");
}

TEST_F(CoreRecords, GroupMemberReadWriteRefuse) {
  EXPECT_EQ(add(R"({"type":"group.member","group":1})").error(), parse_error("Missing 'group' field"));
  // 8589934595 is 2 * 2^32 + 3, hence EntityId{3, 2}.
  ASSERT_TRUE(add(R"({"type":"group.member","group":8589934595})").has_value());
  EXPECT_EQ(world.get<GroupMember>(e)->group, (EntityId{3, 2}));
  EXPECT_EQ(written("group.member"), R"({"group":8589934595,"type":"group.member"})");
}

TEST_F(CoreRecords, ReferenceRecordsRemapOnPaste) {
  // Keys are old ids in their integer form, values the new entities. EntityId{7, 3} is written as
  // 3 * 2^32 + 7 = 12884901895, and EntityId{8, 3} as 12884901896.
  const PasteIdMap map{{4294967297, EntityId{7, 3}}, {4294967298, EntityId{8, 3}}};
  struct Case {
    const char* before;
    const char* after;
  };
  // The remap edits the JSON itself, not a component. Ids absent from the map stay as they are,
  // and the list keeps its order and even the "x" that the reader would skip.
  for (const Case c : {Case{R"({"type":"parent","entity":4294967297})", R"({"type":"parent","entity":12884901895})"},
                       Case{R"({"type":"parent","entity":4294967299})", R"({"type":"parent","entity":4294967299})"},
                       Case{R"({"type":"group.member","group":4294967298})",
                            R"({"type":"group.member","group":12884901896})"},
                       Case{R"({"type":"group.members","members":[4294967298,4294967300,"x",4294967297]})",
                            R"({"type":"group.members","members":[12884901896,4294967300,"x",12884901895]})"}}) {
    Json record = J(c.before);
    EXPECT_TRUE(registry.factory(*component_registry::record_type(record))->remap_pasted_refs(record, map));
    EXPECT_TRUE(varkel_base::json::strict_equal(record, J(c.after))) << varkel_base::json::dump(record);
  }
  // Types without references keep the default: unchanged and kept.
  Json t = J(R"({"type":"transform","position":[4294967297,0]})");
  // The position holds a number equal to a mapped id, which must not be mistaken for a reference.
  EXPECT_TRUE(registry.factory("transform")->remap_pasted_refs(t, map));
  EXPECT_TRUE(varkel_base::json::strict_equal(t, J(R"({"type":"transform","position":[4294967297,0]})")));
}

TEST_F(CoreRecords, TransformRecordMovesOnPaste) {
  Json t = J(R"({"type":"transform","position":[1,2],"rotation":0,"scale":[1,1]})");
  // The offset is added to position alone: [1,2] becomes [1.5,1.0]. Rotation and scale still print
  // as integers, which shows that they were not rewritten.
  registry.factory("transform")->apply_paste_offset(t, 0.5f, -1);
  EXPECT_EQ(varkel_base::json::dump(t), R"({"position":[1.5,1.0],"rotation":0,"scale":[1,1],"type":"transform"})");
}

// ---- entity_type ----

TEST_F(CoreRecords, EntityType) {
  EXPECT_EQ(add(R"({"type":"entity_type"})").error(), parse_error("Missing entity_type"));
  EXPECT_EQ(add(R"({"type":"entity_type","entity_type":3})").error(), parse_error("Missing entity_type"));
  ASSERT_TRUE(add(R"({"type":"entity_type","entity_type":"shape"})").has_value());
  EXPECT_EQ(written("entity_type"), R"({"entity_type":"shape","type":"entity_type"})");
  // This type cannot be removed. A set fails with the same text, so it goes through the remove
  // step, and the old kind stays in place.
  EXPECT_EQ(remove("entity_type").error(), parse_error("remove not supported"));
  EXPECT_EQ(set(R"({"type":"entity_type","entity_type":"frame"})").error(), parse_error("remove not supported"));
  EXPECT_EQ(world.get<EntityType>(e)->kind, "shape");
  // Adding again (an add, not a set) replaces the kind.
  ASSERT_TRUE(add(R"({"type":"entity_type","entity_type":"frame"})").has_value());
  EXPECT_EQ(world.get<EntityType>(e)->kind, "frame");
  // The lowest of the priorities checked here: transform has 1, the markers 10 and parent 200.
  EXPECT_EQ(registry.factory("entity_type")->spawn_priority(), 0);
}

TEST_F(CoreRecords, EntityTypeOnADeadEntityReportsTheWorldError) {
  const EntityId d = dead();
  auto r = registry.add_component(world, d, J(R"({"type":"entity_type","entity_type":"shape"})"));
  ASSERT_FALSE(r.has_value());
  // The world's own error text is passed on with no prefix, unlike the types that add "Failed to
  // insert".
  EXPECT_EQ(r.error(), parse_error("EntityNotFound(" + entity::to_string(d) + ")"));
}

// ---- markers ----

TEST_F(CoreRecords, MarkersReadAndWrite) {
  struct Case {
    const char* type;
    const char* written;
  };
  // The markers are added to the same entity one after another, and the checks after the loop rely
  // on all five being there together. The two layer markers are inserted but have no written form.
  for (const Case c : {Case{"locked", R"({"type":"locked"})"}, Case{"group", R"({"type":"group"})"},
                       Case{"fixed_screen_size", R"({"type":"fixed_screen_size"})"}, Case{"layer.back", "<none>"},
                       Case{"layer.overlay", "<none>"}}) {
    Json record = Json::object();
    record["type"] = c.type;
    // An unknown key neither refuses the record nor appears in the written value.
    record["ignored"] = 1;
    ASSERT_TRUE(registry.add_component(world, e, record).has_value()) << c.type;
    EXPECT_EQ(written(c.type), c.written) << c.type;
    EXPECT_EQ(registry.factory(c.type)->spawn_priority(), 10) << c.type;
  }
  EXPECT_NE(world.get<Locked>(e), nullptr);
  EXPECT_NE(world.get<Group>(e), nullptr);
  EXPECT_NE(world.get<FixedScreenSize>(e), nullptr);
  EXPECT_NE(world.get<BackLayer>(e), nullptr);
  EXPECT_NE(world.get<OverlayLayer>(e), nullptr);
  EXPECT_FALSE(registry.component_value_for_sync(world, e, "layer.back").has_value());
  // Extraction never carries the layer markers.
  for (const Json& r : registry.extract_entity_for_sync(world, e)) {
    EXPECT_NE(r["type"], "layer.back");
    EXPECT_NE(r["type"], "layer.overlay");
  }
}

TEST_F(CoreRecords, InsertFailureTexts) {
  const EntityId d = dead();
  const std::string err = "EntityNotFound(" + entity::to_string(d) + ")";
  struct Case {
    const char* record;
    std::string text;
  };
  // Five types put their own prefix before the world error, with "Locked" capitalised, and six
  // pass it on bare. Each record is readable, so the dead entity is the only thing that can fail.
  const Case cases[] = {
      {R"({"type":"locked"})", "Failed to insert Locked: " + err},
      {R"({"type":"parent","entity":4294967297})", "Failed to insert parent: " + err},
      {R"({"type":"group"})", "Failed to insert group: " + err},
      {R"({"type":"group.members","members":[]})", "Failed to insert group members: " + err},
      {R"({"type":"group.member","group":4294967297})", "Failed to insert group member: " + err},
      {R"({"type":"transform"})", err},
      {R"({"type":"bounds"})", err},
      {R"({"type":"layer.back"})", err},
      {R"({"type":"layer.overlay"})", err},
      {R"({"type":"fixed_screen_size"})", err},
      {R"({"type":"entity_type","entity_type":"k"})", err},
  };
  for (const Case& c : cases) {
    auto r = registry.add_component(world, d, J(c.record));
    ASSERT_FALSE(r.has_value()) << c.record;
    EXPECT_EQ(r.error(), parse_error(c.text)) << c.record;
  }
  // The refusal of the record itself comes before the insert.
  EXPECT_EQ(registry.add_component(world, d, J(R"({"type":"parent"})")).error(), parse_error("Missing 'entity' field"));
}

TEST_F(CoreRecords, RemoveSucceedsWhenMissing) {
  // Removing is idempotent, and a dead entity is no error either. entity_type is left out because
  // its remove is refused.
  for (const char* type : {"transform", "bounds", "locked", "layer.back", "layer.overlay", "parent", "group",
                           "group.members", "group.member", "fixed_screen_size"}) {
    EXPECT_TRUE(remove(type).has_value()) << type;
    EXPECT_TRUE(registry.factory(type)->remove_from_entity(world, dead()).has_value()) << type;
  }
  ASSERT_TRUE(add(R"({"type":"locked"})").has_value());
  ASSERT_TRUE(remove("locked").has_value());
  EXPECT_EQ(world.get<Locked>(e), nullptr);
}

TEST_F(CoreRecords, RefusedAddOrSetKeepsTheOldComponent) {
  ASSERT_TRUE(add(R"({"type":"parent","entity":4294967297})").has_value());
  ASSERT_TRUE(add(R"({"type":"group.members","members":[4294967297]})").has_value());
  ASSERT_TRUE(add(R"({"type":"group.member","group":4294967297})").has_value());
  // The adds above left marks; without this clear the later check for an empty tracker would fail.
  world.dirty.clear();
  EXPECT_EQ(add(R"({"type":"parent","entity":1})").error(), parse_error("Missing 'entity' field"));
  // A set has to read the new record before it removes anything. If it removed first, a bad record
  // would cost the entity its old component.
  EXPECT_EQ(set(R"({"type":"parent","entity":1})").error(), parse_error("Missing 'entity' field"));
  EXPECT_EQ(set(R"({"type":"group.members","members":null})").error(), parse_error("Missing 'members' field"));
  EXPECT_EQ(set(R"({"type":"group.member"})").error(), parse_error("Missing 'group' field"));
  ASSERT_NE(world.get<Parent>(e), nullptr);
  EXPECT_EQ(world.get<Parent>(e)->entity, (EntityId{1, 1}));
  ASSERT_NE(world.get<GroupMembers>(e), nullptr);
  ASSERT_NE(world.get<GroupMember>(e), nullptr);
  EXPECT_TRUE(world.dirty.is_empty());  // nothing was removed or marked

  // A set that reads: replaces and marks the component changed.
  ASSERT_TRUE(set(R"({"type":"parent","entity":4294967298})").has_value());
  EXPECT_EQ(world.get<Parent>(e)->entity, (EntityId{2, 1}));
  EXPECT_TRUE(world.dirty.is_component_changed<Parent>(e));
  // The entity has no transform at this point, so a set also works as a first insert.
  ASSERT_TRUE(set(R"({"type":"transform","position":[4,5]})").has_value());
  EXPECT_EQ(world.get<Transform>(e)->position, (Vec2{4, 5}));

  // A set on an entity that is not live reports the insert failure.
  const EntityId d = dead();
  // The remove step accepts a dead entity, so the error that comes back is that of the insert,
  // prefix included.
  EXPECT_EQ(registry.factory("group")->set_on_entity(world, d, J(R"({"type":"group"})")).error(),
            parse_error("Failed to insert group: EntityNotFound(" + entity::to_string(d) + ")"));
}

TEST_F(CoreRecords, ReadersDoNotChangeTheRecord) {
  // The unknown nested key is there to show that even parts the reader does not use are left as
  // they were.
  const Json record = J(R"({"type":"bounds","size":[1,2],"extra":{"a":[1]}})");
  const Json copy = record;
  ASSERT_TRUE(registry.add_component(world, e, record).has_value());
  EXPECT_TRUE(varkel_base::json::strict_equal(record, copy));
}

TEST_F(CoreRecords, NoWriterForMissingComponentsOrDeadEntities) {
  // The layer markers are left out since they write nothing even when present. A missing component
  // and a dead entity both give an empty optional, not an error.
  for (const char* type : {"transform", "bounds", "locked", "entity_type", "parent", "group", "group.members",
                           "group.member", "fixed_screen_size"}) {
    EXPECT_EQ(written(type), "<none>") << type;
    EXPECT_FALSE(registry.component_value(world, dead(), type).has_value()) << type;
  }
}

// The z order's readers skip the core types without building their records: an entity
// holding every one of them, and a z, must find none of them writing it.
TEST_F(CoreRecords, NoRecordCarriesTheZ) {
  for (const char* record :
       {R"({"type":"transform","position":[1,2],"rotation":0,"scale":[1,1]})", R"({"type":"bounds","size":[1,2]})",
        R"({"type":"locked"})", R"({"type":"entity_type","entity_type":"shape"})",
        R"({"type":"parent","entity":4294967301})", R"({"type":"group"})",
        R"({"type":"group.members","members":[4294967297]})", R"({"type":"group.member","group":8589934595})",
        R"({"type":"fixed_screen_size"})"}) {
    ASSERT_TRUE(add(record).has_value()) << record;
  }
  // Inserted straight into the world, so that a factory which wrote the z into its own record
  // would be caught below.
  ASSERT_TRUE(world.insert(e, ZIndex{7, z_index::kNormalLayer}).has_value());
  for (const auto& f : registry.factories()) {
    EXPECT_FALSE(f->may_carry_z_index()) << f->component_type();
    // This local hides the fixture method of the same name. The optional may be empty, so the
    // check below tests it before looking for the key.
    const auto written = f->to_value(world, e);
    EXPECT_TRUE(!written || !written->contains("zIndex")) << f->component_type();
  }
}

TEST_F(CoreRecords, OtherOperationsTakeTheDefaults) {
  // Walks whatever the core registry holds, so a factory added there is covered at once, and one
  // that overrides any of these answers fails here.
  for (const auto& f : registry.factories()) {
    EXPECT_EQ(f->yrs_component_mode(), component_mode::YrsComponentMode::FieldLww);
    EXPECT_TRUE(f->suppressed_spawn_components().empty());
    EXPECT_FALSE(f->entity_kind().has_value());
    EXPECT_FALSE(f->extractable_components().has_value());
    EXPECT_TRUE(f->accepts_z_index_injection());
    EXPECT_FALSE(f->suppresses_spawn_commit());
    EXPECT_TRUE(f->linked_entities_on_despawn(world, e).empty());
  }
}

}  // namespace
}  // namespace varkel_core::components
