/*
 * Tests the conversions between component records, document mutations and world commands. Records
 * are compared to give mutations, in a form that depends on the storage mode the registry holds
 * for the type; commands become mutations, and mutations become commands again with the help of
 * the records the world already has. The fixture registers factories whose records, reference
 * fields and coupled fields the tests set directly, and gtest builds it anew for each test.
 * Results are compared as JSON lists, so the order of the operations counts as well.
 */
#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include "yrs_map_fixtures.hpp"
#include "json_expect.hpp"

namespace varkel_core::yrs_map::mutation {
namespace {

using component_mode::YrsComponentMode;
using component_registry::ComponentRegistry;

using varkel_core::testing::J;

// The two overloads let the macro below be used in the same way for mutations and for commands.
Json as_json(const std::vector<YrsMutation>& mutations) { return list_to_json(mutations); }
Json as_json(const std::vector<WorldCommand>& commands) { return world_command::list_to_json(commands); }

// Evaluates each argument once, compares strictly, so 1 and 1.0 count as different, and prints
// both sides on failure. The do/while makes it a single statement.
#define EXPECT_JSON_TEXT(actual, expected)                                                     \
  do {                                                                                         \
    const Json a_ = (actual);                                                                  \
    const Json e_ = J(expected);                                                               \
    EXPECT_TRUE(varkel_base::json::strict_equal(a_, e_)) << "actual:   " << a_.dump() << "\nexpected: " << e_.dump(); \
  } while (0)

// Equals 4503599627370501, the number in the expected JSON below; 2^52 + 6 and 2^52 + 9 appear
// there as ...502 and ...505.
constexpr SyncedId kWire{(std::uint64_t{1} << 52) + 5};

class YrsMutationConversion : public ::testing::Test {
 protected:
  YrsMutationConversion() {
    test::add_factory(registry, "sticker", YrsComponentMode::Opaque);
    test::add_factory(registry, "text.content", YrsComponentMode::CrdtText);
    // The factory reports these two fields as coupled whatever the records hold, so a change to
    // another field of a shape carries them along.
    shape.coupled = {"points", "w"};
  }
  // Must be declared before the two references below: members are initialised in order of
  // declaration, and their initialisers register into it. The registry takes over the factories,
  // and the references let the tests configure them afterwards.
  ComponentRegistry registry;
  test::RecordFactory& transform = test::add_factory(registry, "transform");
  test::RecordFactory& shape = test::add_factory(registry, "shape");
  VoskWorld world;
};

TEST_F(YrsMutationConversion, ForComponent) {
  // One set_field per member except type, in key order, so x comes before y whatever the order in
  // the source text.
  EXPECT_JSON_TEXT(as_json(mutations_for_component(SyncedId{7}, J(R"({"type": "transform", "y": 2, "x": 1})"), false)),
              R"([{"op": "set_field", "entity": 7, "component": "transform", "field": "x", "value": 1},
                  {"op": "set_field", "entity": 7, "component": "transform", "field": "y", "value": 2}])");
  // A record with nothing but its type has no field to write. It goes as one opaque value,
  // otherwise the component would leave no trace in the mutations.
  EXPECT_JSON_TEXT(as_json(mutations_for_component(SyncedId{7}, J(R"({"type": "locked"})"), false)),
              R"([{"op": "set_opaque", "entity": 7, "component": "locked", "value": {"type": "locked"}}])");
  // With the last argument true the record stays whole even though it has a field.
  EXPECT_JSON_TEXT(as_json(mutations_for_component(SyncedId{7}, J(R"({"type": "s", "a": 1})"), true)),
              R"([{"op": "set_opaque", "entity": 7, "component": "s", "value": {"type": "s", "a": 1}}])");
  // Without a type there is no component to name, and a value that is not an object has no fields;
  // both give an empty list instead of an error.
  EXPECT_TRUE(mutations_for_component(SyncedId{7}, J(R"({"x": 1})"), false).empty());
  EXPECT_TRUE(mutations_for_component(SyncedId{7}, J(R"([1])"), false).empty());
}

TEST_F(YrsMutationConversion, DiffOfALostMember) {
  const ComponentSet before{{"transform", J(R"({"type": "transform", "x": 1, "y": 2})")}};
  const ComponentSet after{{"transform", J(R"({"type": "transform", "x": 3})")}};
  // The plain diff writes null for the lost y, so the member remains with a null value.
  EXPECT_JSON_TEXT(as_json(field_diff_mutations_with_registry(SyncedId{9}, before, after, registry)),
              R"([{"op": "set_field", "entity": 9, "component": "transform", "field": "x", "value": 3},
                  {"op": "set_field", "entity": 9, "component": "transform", "field": "y", "value": null}])");
  EXPECT_TRUE(field_diff_mutations_checked_with_registry(SyncedId{9}, before, before, registry).mutations.empty());

  // The checked diff rewrites the component instead: it is removed and the remaining fields are
  // set again, which really drops y. The removal has to come first, or it would take the new x
  // with it.
  auto checked = field_diff_mutations_checked_with_registry(SyncedId{9}, before, after, registry);
  EXPECT_TRUE(checked.exact);
  EXPECT_JSON_TEXT(as_json(checked.mutations),
              R"([{"op": "remove_component", "entity": 9, "component": "transform"},
                  {"op": "set_field", "entity": 9, "component": "transform", "field": "x", "value": 3}])");

  // Without rewriting, the null stands in for a removal the document cannot express.
  const ComponentSet lost_only{{"transform", J(R"({"type": "transform", "x": 1})")}};
  const ComponentSet not_object{{"transform", J("5")}};
  // When the new value is a plain 5 there are no fields to express it with, and the diff says so
  // through the flag.
  EXPECT_FALSE(field_diff_mutations_checked_with_registry(SyncedId{9}, before, not_object, registry).exact);
  // x is the same on both sides, so the one mutation is the null for y.
  EXPECT_EQ(field_diff_mutations_with_registry(SyncedId{9}, before, lost_only, registry).size(), 1u);
}

TEST_F(YrsMutationConversion, DiffByStorageMode) {
  // Together with the set after it this covers each way a component can change: a text with
  // changed, lost, kept and new fields, an opaque record, a type that goes away, a new type, and a
  // record with coupled fields.
  const ComponentSet before{
      {"text.content", J(R"({"type": "text.content", "blocks": [1], "a": 1, "b": 2, "c": 3})")},
      {"sticker", J(R"({"type": "sticker", "n": 1})")},
      {"gone", J(R"({"type": "gone"})")},
      {"shape", J(R"({"type": "shape", "points": [1], "w": 2, "fill": "red"})")},
  };
  // For the text, a goes from 1 to 5 and is set, b is lost and removed, c is equal and stays
  // silent, d is new and set. For the shape just fill changes, but points and w are written along
  // with it. The sticker is sent whole for its one changed member.
  ComponentSet after{
      {"text.content", J(R"({"type": "text.content", "blocks": [1], "a": 5, "c": 3, "d": 4})")},
      {"sticker", J(R"({"type": "sticker", "n": 2})")},
      {"fresh", J(R"({"type": "fresh", "k": true})")},
      {"shape", J(R"({"type": "shape", "points": [1], "w": 2, "fill": "blue"})")},
  };
  // Types in ascending order; the coupled fields follow the changed one, unchanged as they are.
  EXPECT_JSON_TEXT(as_json(field_diff_mutations_with_registry(SyncedId{9}, before, after, registry)),
              R"([{"op": "set_field", "entity": 9, "component": "fresh", "field": "k", "value": true},
                  {"op": "remove_component", "entity": 9, "component": "gone"},
                  {"op": "set_field", "entity": 9, "component": "shape", "field": "fill", "value": "blue"},
                  {"op": "set_field", "entity": 9, "component": "shape", "field": "points", "value": [1]},
                  {"op": "set_field", "entity": 9, "component": "shape", "field": "w", "value": 2},
                  {"op": "set_opaque", "entity": 9, "component": "sticker", "value": {"type": "sticker", "n": 2}},
                  {"op": "set_text_field", "entity": 9, "component": "text.content", "field": "a", "value": 5},
                  {"op": "remove_text_field", "entity": 9, "component": "text.content", "field": "b"},
                  {"op": "set_text_field", "entity": 9, "component": "text.content", "field": "d", "value": 4}])");

  // Now the blocks differ, from [1] to [2], while a, b and c are equal. A change of content cannot
  // be written as box fields, so the whole record goes as one set_opaque.
  after = {{"text.content", J(R"({"type": "text.content", "blocks": [2], "a": 1, "b": 2, "c": 3})")}};
  const ComponentSet text_only{*before.find("text.content")};
  auto diff = field_diff_mutations_checked_with_registry(SyncedId{9}, text_only, after, registry);
  EXPECT_TRUE(diff.exact);
  EXPECT_JSON_TEXT(as_json(diff.mutations),
              R"([{"op": "set_opaque", "entity": 9, "component": "text.content",
                   "value": {"type": "text.content", "blocks": [2], "a": 1, "b": 2, "c": 3}}])");
  // 1 and 1.0 differ under the project's equality.
  const ComponentSet ints{{"transform", J(R"({"type": "transform", "x": 1})")}};
  const ComponentSet floats{{"transform", J(R"({"type": "transform", "x": 1.0})")}};
  EXPECT_EQ(field_diff_mutations_with_registry(SyncedId{9}, ints, floats, registry).size(), 1u);
}

// One record against its earlier self, as the set diff writes it, and back: an unchanged
// record says nothing even where coupled fields would otherwise go along.
TEST_F(YrsMutationConversion, DiffOfOneRecordAndBack) {
  // Forward leads from before to after, inverse leads back.
  struct Case {
    const char* name;
    const char* before;
    const char* after;
    const char* forward;
    const char* inverse;
  };
  // The inverse names the fields in the same order as the forward list. A field that is new in one
  // direction is lost in the other: z is set to 4 forward and to null backward, and for a text the
  // pair is set_text_field and remove_text_field. When the types differ, each side writes its own
  // record and neither removes the other component.
  const Case cases[] = {
      {"unchanged", R"({"type": "shape", "points": [1], "w": 2})", R"({"type": "shape", "points": [1], "w": 2})", "[]",
       "[]"},
      {"coupled fields go along",
       R"({"type": "shape", "points": [1], "w": 2, "zIndex": 1})", R"({"type": "shape", "points": [1], "w": 2, "zIndex": 6})",
       R"([{"op": "set_field", "entity": 9, "component": "shape", "field": "zIndex", "value": 6},
           {"op": "set_field", "entity": 9, "component": "shape", "field": "points", "value": [1]},
           {"op": "set_field", "entity": 9, "component": "shape", "field": "w", "value": 2}])",
       R"([{"op": "set_field", "entity": 9, "component": "shape", "field": "zIndex", "value": 1},
           {"op": "set_field", "entity": 9, "component": "shape", "field": "points", "value": [1]},
           {"op": "set_field", "entity": 9, "component": "shape", "field": "w", "value": 2}])"},
      {"a lost and a new field", R"({"type": "transform", "x": 1, "y": 2})", R"({"type": "transform", "x": 3, "z": 4})",
       R"([{"op": "set_field", "entity": 9, "component": "transform", "field": "x", "value": 3},
           {"op": "set_field", "entity": 9, "component": "transform", "field": "z", "value": 4},
           {"op": "set_field", "entity": 9, "component": "transform", "field": "y", "value": null}])",
       R"([{"op": "set_field", "entity": 9, "component": "transform", "field": "x", "value": 1},
           {"op": "set_field", "entity": 9, "component": "transform", "field": "z", "value": null},
           {"op": "set_field", "entity": 9, "component": "transform", "field": "y", "value": 2}])"},
      {"text fields", R"({"type": "text.content", "blocks": [1], "a": 1, "b": 2})",
       R"({"type": "text.content", "blocks": [1], "a": 5, "d": 4})",
       R"([{"op": "set_text_field", "entity": 9, "component": "text.content", "field": "a", "value": 5},
           {"op": "remove_text_field", "entity": 9, "component": "text.content", "field": "b"},
           {"op": "set_text_field", "entity": 9, "component": "text.content", "field": "d", "value": 4}])",
       R"([{"op": "set_text_field", "entity": 9, "component": "text.content", "field": "a", "value": 1},
           {"op": "set_text_field", "entity": 9, "component": "text.content", "field": "b", "value": 2},
           {"op": "remove_text_field", "entity": 9, "component": "text.content", "field": "d"}])"},
      {"opaque", R"({"type": "sticker", "n": 1})", R"({"type": "sticker", "n": 2})",
       R"([{"op": "set_opaque", "entity": 9, "component": "sticker", "value": {"type": "sticker", "n": 2}}])",
       R"([{"op": "set_opaque", "entity": 9, "component": "sticker", "value": {"type": "sticker", "n": 1}}])"},
      {"another type, each whole", R"({"type": "transform", "x": 1})", R"({"type": "shape", "w": 2})",
       R"([{"op": "set_field", "entity": 9, "component": "shape", "field": "w", "value": 2}])",
       R"([{"op": "set_field", "entity": 9, "component": "transform", "field": "x", "value": 1}])"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const RecordDiff diff = record_diff_mutations(SyncedId{9}, J(test.before), J(test.after), registry);
    EXPECT_JSON_TEXT(as_json(diff.forward), test.forward);
    EXPECT_JSON_TEXT(as_json(diff.inverse), test.inverse);
  }
}

TEST_F(YrsMutationConversion, FromWorldCommands) {
  // A spawn gives create first and then the components in the order given. Storage modes come from
  // the registry: sticker and text.content go whole, transform by field. Commands with a missing
  // component or component type, an entity of -1, an unknown type or no type at all give an empty
  // list.
  const struct {
    const char* command;
    const char* mutations;
  } cases[] = {
      {R"({"type": "spawn", "entity": 4294967296})", R"([{"op": "create", "entity": 4294967296}])"},
      {R"({"type": "spawn", "entity": 4294967296, "components": [{"type": "sticker", "n": 1}, {"type": "transform", "x": 1}]})",
       R"([{"op": "create", "entity": 4294967296},
           {"op": "set_opaque", "entity": 4294967296, "component": "sticker", "value": {"type": "sticker", "n": 1}},
           {"op": "set_field", "entity": 4294967296, "component": "transform", "field": "x", "value": 1}])"},
      {R"({"type": "despawn", "entity": 4294967297})", R"([{"op": "delete", "entity": 4294967297}])"},
      {R"({"type": "set_component", "entity": 1, "component": {"type": "text.content", "w": 1}})",
       R"([{"op": "set_opaque", "entity": 1, "component": "text.content", "value": {"type": "text.content", "w": 1}}])"},
      {R"({"type": "add_component", "entity": 1})", "[]"},
      {R"({"type": "remove_component", "entity": 1, "component_type": "sticker"})",
       R"([{"op": "remove_component", "entity": 1, "component": "sticker"}])"},
      {R"({"type": "remove_component", "entity": 1})", "[]"},
      {R"({"type": "despawn", "entity": -1})", "[]"},
      {R"({"type": "move", "entity": 1})", "[]"},
      {R"({"entity": 1})", "[]"},
  };
  for (const auto& c : cases) {
    // Takes the raw JSON instead of a parsed command, which is how the incomplete ones get this
    // far.
    EXPECT_JSON_TEXT(as_json(command_value_to_mutations_impl(J(c.command), &registry)), c.mutations);
  }
  // Without a registry every record goes field by field.
  EXPECT_JSON_TEXT(as_json(command_value_to_mutations_impl(
                  J(R"({"type": "add_component", "entity": 1, "component": {"type": "sticker", "n": 1}})"), nullptr)),
              R"([{"op": "set_field", "entity": 1, "component": "sticker", "field": "n", "value": 1}])");
}

TEST_F(YrsMutationConversion, CreatedEntitiesReplayAsSpawnsFirst) {
  // The delete stands first here, yet the spawn comes out first. The two transform fields are
  // collected into one record although the sticker stands between them, and the components keep
  // the order of their first mention. Entity 7 vanishes together with its field.
  const std::vector<YrsMutation> mutations{
      {Delete{SyncedId{(std::uint64_t{1} << 52) + 9}}},
      {Create{kWire}},
      {SetField{kWire, "transform", "x", Json(3)}},
      {SetOpaque{kWire, "sticker", J(R"({"type": "sticker"})")}},
      {SetField{kWire, "transform", "y", Json(4)}},
      {Create{SyncedId{7}}},  // below 2^32: dropped
      {SetField{SyncedId{7}, "transform", "x", Json(1)}},
  };
  EXPECT_JSON_TEXT(as_json(mutations_to_world_commands(world, registry, mutations)),
              R"([{"type": "spawn", "entity": 4503599627370501,
                   "components": [{"type": "transform", "x": 3, "y": 4}, {"type": "sticker"}]},
                  {"type": "despawn", "entity": 4503599627370505}])");
  // The example of a created entity the world does not know.
  const std::vector<YrsMutation> two{{Create{kWire}},
                                     {SetField{kWire, "transform", "x", Json(3)}}};
  EXPECT_JSON_TEXT(as_json(mutations_to_world_commands(world, registry, two)),
              R"([{"type": "spawn", "entity": 4503599627370501, "components": [{"type": "transform", "x": 3}]}])");
}

TEST_F(YrsMutationConversion, FieldsOfAnExistingEntityMergeIntoItsRecord) {
  // Both entities have a local id and a wire id. The record holds the target by its local id, the
  // commands must carry the wire id.
  const EntityId local = world.spawn_empty();
  const EntityId target = world.spawn_empty();
  world.bind_synced(local, kWire);
  world.bind_synced(target, SyncedId{(std::uint64_t{1} << 52) + 6});
  // Marks target as a reference, which is why its value is translated: the local bits come out as
  // 4503599627370502, the id bound above.
  shape.refs = {"target"};
  shape.records[local] = Json{{"type", "shape"}, {"fill", "red"}, {"target", target.to_bits()}};
  // Each field mutation gives a whole set_component that builds on the one before: fill becomes
  // blue, then w joins with 2, then fill goes while w stays. The target from the stored record is
  // kept in all three. Removing the sticker needs no record and is passed on as it is.
  const std::vector<YrsMutation> mutations{
      {SetField{kWire, "shape", "fill", Json("blue")}},
      {SetField{kWire, "shape", "w", Json(2)}},
      {RemoveTextField{kWire, "shape", "fill"}},
      {RemoveComponent{kWire, "sticker"}},
  };
  EXPECT_JSON_TEXT(as_json(mutations_to_world_commands(world, registry, mutations)),
              R"([{"type": "set_component", "entity": 4503599627370501,
                   "component": {"type": "shape", "fill": "blue", "target": 4503599627370502}},
                  {"type": "set_component", "entity": 4503599627370501,
                   "component": {"type": "shape", "fill": "blue", "target": 4503599627370502, "w": 2}},
                  {"type": "set_component", "entity": 4503599627370501,
                   "component": {"type": "shape", "target": 4503599627370502, "w": 2}},
                  {"type": "remove_component", "entity": 4503599627370501, "component_type": "sticker"}])");
}

TEST_F(YrsMutationConversion, AnUnmappedWireIdNeverReadsALocalEntitysRecord) {
  // A local entity whose id happens to equal the wire id of an entity the world never mapped.
  const EntityId unrelated = world.spawn_empty();
  // The y of 9 is the marker: if the wire id were taken for a local one, it would turn up in the
  // command below.
  transform.records[unrelated] = J(R"({"type": "transform", "x": 1, "y": 9})");
  const SyncedId wire{unrelated.to_bits()};
  // Makes sure of the precondition that the equal number is a coincidence and not a binding.
  ASSERT_FALSE(world.lookup_synced(wire).has_value());
  const std::vector<YrsMutation> mutations{{SetField{wire, "transform", "x", Json(3)}}};
  const auto commands = mutations_to_world_commands(world, registry, mutations);
  ASSERT_EQ(commands.size(), 1u);
  // Just the x of the mutation is there. With no record to merge into, the component starts empty.
  EXPECT_JSON_TEXT(world_command::to_json(commands[0]),
              R"({"type": "set_component", "entity": 4294967296, "component": {"type": "transform", "x": 3}})");
  // The command still addresses the same bits, 2^32 here; what must not happen is reading the
  // local record by them.
  EXPECT_EQ(commands[0].entity(), unrelated);
}

TEST(YrsCreatedOrder, KeepsFirstAppearance) {
  CreatedOrder table;
  // The first call creates the entry for the entity, and the second "b" changes nothing. The list
  // keeps the order of arrival and is not sorted.
  for (const char* type : {"b", "a", "b"}) record_created_component_order(table, SyncedId{1}, type);
  EXPECT_EQ(table[1], (std::vector<std::string>{"b", "a"}));
}

}  // namespace
}  // namespace varkel_core::yrs_map::mutation
