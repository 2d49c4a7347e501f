/*
 * Checks how entities and components are laid out in the shared document. Most tests write a
 * record through the fixture, which makes sure the entity exists and then stores the component in
 * the form its mode and the document's schema version call for. They then read the stored JSON
 * back and compare it exactly. Text content goes to a recording writer, so the tests see what
 * would be written without building real text. The last tests check the schema table and the root
 * JSON wrapper.
 */
#include <gtest/gtest.h>

#include <crdt/doc.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/apply.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/schema.hpp>
#include "yrs_map_fixtures.hpp"
#include "json_expect.hpp"

namespace varkel_core::yrs_map {
namespace {

using component_mode::YrsComponentMode;
using entity::SyncedId;
using varkel_base::json::Json;
using schema::YrsSchema;
using test::root_of;

using varkel_core::testing::J;

const SyncedId kId{(std::uint64_t{1} << 52) + 7};
// Entity keys are plain decimal: 2^52 is 4503599627370496, and adding 7 gives this number.
const char* const kKey = "4503599627370503";

YrsSchema sticker_text_schema() {
  YrsSchema schema;
  schema.component_modes = {{"sticker", YrsComponentMode::Opaque}, {"text.content", YrsComponentMode::CrdtText}};
  return schema;
}

// Each test gets its own document, and set_meta is the only fixture method that touches "meta", so
// a test that skips it runs without a schema version. The member order matters, because entities
// is initialised from doc.
class YrsLayout : public ::testing::Test {
 protected:
  // Writes one record as a whole component of the test entity, in one transaction.
  ModelResult<> write(const Json& record, bool force = false) {
    // The transaction ends when the method returns, after an error as well, so whatever was
    // written before a failure stays in the document.
    auto txn = doc.transact("varkel:local").value();
    auto components = apply::ensure_entity_for_write(txn, entities, kId);
    return apply::write_whole_component(txn, components, record, force, schema, text);
  }
  Json instance(const char* type) { return root_of(doc, "entities")[kKey]["components"][type]; }
  void set_meta(const crdt::Any& version) {
    auto meta = doc.get_map("meta").value();
    auto txn = doc.transact().value();
    meta.set(txn, "schema_version", version);
  }

  crdt::Doc doc{1};
  crdt::Map entities = doc.get_map("entities").value();
  YrsSchema schema = sticker_text_schema();
  test::RecordingTextWriter text;
};

TEST_F(YrsLayout, TextComponentIsStoredWholeBelowSchemaVersion2) {
  const Json record = J(R"({"type": "text.content", "blocks": [{"type": "paragraph", "text": "hi"}], "w": 3})");
  // None of these counts as version 2 or later. That includes the string "2", which is not
  // converted, so an unusable version falls back to the old form instead of failing the write.
  const crdt::Any versions[] = {crdt::Any{0}, crdt::Any{1}, crdt::Any{1.5}, crdt::Any{-1}, crdt::Any{"2"}};
  ASSERT_TRUE(write(record));  // no "meta" at all
  // The opaque form keeps the entire record under value, with its type and blocks, and has no
  // fields map.
  EXPECT_TRUE(varkel_base::json::strict_equal(instance("text.content"), Json{{"alive", true}, {"mode", "opaque"}, {"value", record}}));
  for (const auto& version : versions) {
    set_meta(version);
    ASSERT_TRUE(write(record));
    EXPECT_EQ(instance("text.content")["mode"], "opaque");
    EXPECT_TRUE(varkel_base::json::strict_equal(instance("text.content")["value"], record));
  }
  // No write in this test may reach the text writer, since the blocks were stored as plain data.
  EXPECT_TRUE(text.appended.empty());
}

TEST_F(YrsLayout, TextComponentTakesTheStructuralFormFromSchemaVersion2) {
  set_meta(crdt::Any{2});
  // The record is split up: blocks go to the text writer, the type only selects the component, and
  // w and z become plain fields.
  ASSERT_TRUE(write(J(R"({"type": "text.content", "blocks": [{"type": "paragraph"}], "w": 3, "z": "a"})")));
  EXPECT_TRUE(varkel_base::json::strict_equal(instance("text.content"), J(R"({"alive": true, "mode": "crdt_text",
      "content_version": 1, "fields": {"w": 3, "z": "a"}, "content": {"stand_in": true}})")));
  ASSERT_EQ(text.appended.size(), 1u);
  EXPECT_EQ(text.appended[0], J(R"([{"type": "paragraph"}])"));

  // Forcing rebuilds the instance even though one exists, so the text writer is asked for content
  // again and no box write is recorded.
  ASSERT_TRUE(write(J(R"({"type": "text.content"})"), /*force=*/true));
  EXPECT_EQ(text.appended.back(), Json("<none>"));  // no blocks: nothing to read
  EXPECT_TRUE(text.box_writes.empty());

  // Onto an existing structural instance only the box fields are written, unless forced.
  ASSERT_TRUE(write(J(R"({"type": "text.content", "w": 4})")));
  ASSERT_EQ(text.box_writes.size(), 1u);
  EXPECT_EQ(text.box_writes[0], J(R"({"type": "text.content", "w": 4})"));
}

// A field record is stored one entry per field without its type, and an explicit null is kept as a
// field. The opaque sticker is stored as one value, type included.
TEST_F(YrsLayout, FieldAndOpaqueRecords) {
  ASSERT_TRUE(write(J(R"({"type": "x", "a": 1, "b": null, "c": 2.0})")));
  EXPECT_TRUE(varkel_base::json::strict_equal(instance("x"),
                                 J(R"({"alive": true, "mode": "field_lww", "fields": {"a": 1, "b": null, "c": 2}})")));
  ASSERT_TRUE(write(J(R"({"type": "sticker", "n": [1, 2]})")));
  EXPECT_TRUE(varkel_base::json::strict_equal(instance("sticker"),
                                 J(R"({"alive": true, "mode": "opaque", "value": {"type": "sticker", "n": [1, 2]}})")));
}

// A record that is not an object, or whose type is not a string, is refused with an error of its
// own.
TEST_F(YrsLayout, WholeComponentErrors) {
  EXPECT_EQ(write(J("[1]")).error(), ModelError::of(ModelError::Kind::ComponentNotObject));
  EXPECT_EQ(write(J(R"({"type": 3})")).error(), ModelError::of(ModelError::Kind::MissingComponentType));
  // A conversion error ends the write; the fields written before it stay.
  auto failed = write(J(R"({"type": "x", "a": 1, "b": 9007199254740993, "c": 3})"));
  ASSERT_FALSE(failed);
  // The number is 2^53 + 1, which a double cannot hold exactly, so it is refused instead of being
  // rounded.
  EXPECT_EQ(message(failed.error()),
            "integer 9007199254740993 exceeds the safe f64 range (|v| <= 2^53); needs schema-level string encoding");
  // Field a was written before b failed and c was never reached. The write is not rolled back, so
  // callers can be left with part of a component.
  EXPECT_EQ(instance("x")["fields"], J(R"({"a": 1})"));
}

// Creating over a live entity changes nothing, while creating over a dead one starts it again with
// no components.
TEST_F(YrsLayout, CreateReplacesADeadEntity) {
  ASSERT_TRUE(write(J(R"({"type": "x", "a": 1})")));
  // One transaction stays open for all the steps, so each call sees what the earlier ones wrote.
  auto txn = doc.transact().value();
  auto created = apply::create_entity(txn, entities, kId);
  EXPECT_FALSE(created.replaced);
  EXPECT_TRUE(created.components.contains(txn, "x"));  // a live entity keeps its components

  entities.get_map(txn, kKey)->set(txn, "alive", crdt::Any{false});
  // A dead entity has no live components to offer, although its old map is still in the document.
  EXPECT_FALSE(apply::live_components(txn, entities, kId).has_value());
  // Writing into a dead entity leaves it dead.
  EXPECT_TRUE(apply::ensure_entity_for_write(txn, entities, kId).contains(txn, "x"));
  EXPECT_EQ(apply::read_alive(txn, *entities.get_map(txn, kKey)), false);

  created = apply::create_entity(txn, entities, kId);
  // The old x component is gone, so nothing from the entity's earlier life comes back with it.
  EXPECT_TRUE(created.replaced);
  EXPECT_EQ(created.components.size(txn), 0u);
  EXPECT_EQ(alive_checked(txn, *entities.get_map(txn, kKey)), true);
  EXPECT_TRUE(apply::live_components(txn, entities, kId).has_value());
  // The transaction has to be committed before root_of reads the document.
  txn.commit();
  EXPECT_EQ(root_of(doc, "entities"), J(R"({"4503599627370503": {"alive": true, "components": {}}})"));
}

// Removing a component marks it dead instead of deleting its key, and a later write to it starts
// from an empty instance.
TEST_F(YrsLayout, RemovingComponents) {
  ASSERT_TRUE(write(J(R"({"type": "x", "a": 1})")));
  {
    auto txn = doc.transact().value();
    auto components = apply::ensure_entity_for_write(txn, entities, kId);
    // Only x exists at this point. Removing the other three still creates a dead instance for
    // each, in the form its mode calls for, so the removal itself is stored.
    for (const char* type : {"x", "y", "sticker", "text.content"}) {
      apply::remove_component(txn, components, type, schema, text);
    }
  }
  // The old field value stays in the dead instance, but it is not carried over when the instance
  // is revived below.
  EXPECT_EQ(instance("x"), J(R"({"alive": false, "mode": "field_lww", "fields": {"a": 1}})"));
  EXPECT_EQ(instance("y"), J(R"({"alive": false, "mode": "field_lww", "fields": {}})"));
  // An opaque component that was never written has no value to keep, so only the flag and the mode
  // are stored.
  EXPECT_EQ(instance("sticker"), J(R"({"alive": false, "mode": "opaque"})"));
  EXPECT_EQ(instance("text.content"), J(R"({"alive": false, "mode": "crdt_text", "content_version": 1,
      "fields": {}, "content": {"stand_in": true}})"));

  // A dead instance is brought back fresh; a live one is returned as it is.
  auto txn = doc.transact().value();
  auto components = apply::ensure_entity_for_write(txn, entities, kId);
  // The revived instance has empty fields: the a of 1 from before the removal is dropped.
  auto revived = apply::ensure_live_instance(txn, components, "x", YrsComponentMode::FieldLww);
  EXPECT_EQ(revived.to_json(txn).value(), J(R"({"alive": true, "mode": "field_lww", "fields": {}})"));
  revived.get_map(txn, "fields")->set(txn, "k", crdt::Any{1});
  // Asking for a different mode does not convert a live instance. It keeps field_lww and its field
  // k, as the mode is used only when an instance is made.
  auto again = apply::ensure_live_instance(txn, components, "x", YrsComponentMode::Opaque);
  EXPECT_EQ(again.to_json(txn).value(), J(R"({"alive": true, "mode": "field_lww", "fields": {"k": 1}})"));
}

TEST_F(YrsLayout, AliveFlagsAndSchemaVersion) {
  auto txn = doc.transact().value();
  auto map = entities.insert_map(txn, "1");
  // read_alive reports a missing flag as no value, while alive_checked turns the same state into
  // an error.
  EXPECT_EQ(apply::read_alive(txn, map), std::nullopt);
  EXPECT_EQ(message(alive_checked(txn, map).error()), "unexpected on-Doc shape: missing or non-bool `alive`");
  // The number 1 is not taken as true.
  map.set(txn, "alive", crdt::Any{1});
  EXPECT_FALSE(alive_checked(txn, map).has_value());
  // Nothing has created the meta root yet, which gives a different error from a version that is
  // present but not a number.
  EXPECT_EQ(message(schema_version(txn).error()), "unexpected on-Doc shape: missing meta root");
  txn.commit();
  set_meta(crdt::Any{"2"});
  EXPECT_EQ(message(schema_version(doc.read().value()).error()), "unexpected on-Doc shape: invalid schema_version");
  set_meta(crdt::Any{1e30});
  // A value too large for 64 bits is clamped to the largest one instead of failing or wrapping
  // around.
  EXPECT_EQ(schema_version(doc.read().value()), std::numeric_limits<std::uint64_t>::max());
}

TEST(YrsSchemaTable, ModesAndReferencePaths) {
  const YrsSchema empty;
  // A component missing from the table is stored field by field, even one named text.content: the
  // mode comes from the table and not from the name.
  EXPECT_EQ(schema::strategy_for(empty, "text.content"), YrsComponentMode::FieldLww);
  EXPECT_FALSE(schema::structural_text_component(empty).has_value());

  component_registry::ComponentRegistry registry;
  test::add_factory(registry, "plain");
  test::add_factory(registry, "sticker", YrsComponentMode::Opaque).refs = {"owner"};
  test::add_factory(registry, "text.content", YrsComponentMode::CrdtText);
  const YrsSchema schema = schema::schema_from_registry(registry);
  // The plain factory keeps the default mode and gets no entry, so three factories give two modes.
  EXPECT_EQ(schema.component_modes.size(), 2u);
  EXPECT_EQ(schema::strategy_for(schema, "sticker"), YrsComponentMode::Opaque);
  EXPECT_TRUE(schema::is_structural_text(schema, "text.content"));
  EXPECT_EQ(schema::structural_text_component(schema), "text.content");
  // Only the component that declares reference fields appears here.
  ASSERT_EQ(schema.component_ref_fields.size(), 1u);
  EXPECT_EQ(schema.component_ref_fields[0].second, std::vector<std::string>{"owner"});
}

// The list goes under a single entities key, with its elements unchanged.
TEST(YrsRootJson, WrapsTheEntityList) {
  const Json entities[] = {J(R"({"id": 1})")};
  EXPECT_EQ(root_json(entities), J(R"({"entities": [{"id": 1}]})"));
}

}  // namespace
}  // namespace varkel_core::yrs_map
