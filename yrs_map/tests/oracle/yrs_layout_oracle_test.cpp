// The document layout across the two implementations: what this side writes, Yjs reads
// with the same maps and values, and what Yjs writes in the layout, this side reads.
#include <gtest/gtest.h>

#include <crdt/doc.hpp>

#include <crdt/testing/hex.hpp>
#include <varkel_base/json.hpp>
#include <crdt/testing/oracle_peer.hpp>
#include <varkel_core/yrs_map/apply.hpp>
#include <varkel_core/yrs_map/mapping.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include "json_expect.hpp"
#include "yrs_map_fixtures.hpp"

namespace varkel_core::yrs_map {
namespace {

using crdt::test::from_hex;
using crdt::test::OraclePeer;
using crdt::test::to_hex;
using component_mode::YrsComponentMode;
using entity::SyncedId;
using varkel_base::json::Json;

using varkel_core::testing::J;

// A map in the oracle's notation: nested maps as {"$map": {...}}, plain values as JSON.
Json layout_of(const crdt::TransactionView& txn, const crdt::Map& map) {
  Json members = Json::object();
  for (const auto& [key, value] : map.entries(txn)) {
    if (const auto* any = std::get_if<crdt::Any>(&value)) {
      auto converted = mapping::any_to_json(*any);
      // A value that cannot be converted appears as its error text in angle brackets, which
      // matches no expected value in these tests.
      members[key] = converted ? *converted : Json("<" + mapping::message(converted.error()) + ">");
    } else if (const auto nested = std::get<crdt::SharedType>(value).as_map()) {
      members[key] = layout_of(txn, *nested);
    } else {
      members[key] = "<other shared type>";
    }
  }
  return Json{{"$map", members}};
}

// Both roots are read in the same transaction, so the result shows one state of the document.
Json doc_layout(crdt::Doc& doc) {
  auto meta = doc.get_map(kMetaRoot).value();
  auto entities = doc.get_map(kEntitiesRoot).value();
  auto txn = doc.read().value();
  return Json{{"entities", layout_of(txn, entities)}, {"meta", layout_of(txn, meta)}};
}

// Sends the full state as an update and lets Yjs report what it sees. The result does not depend
// on this side's reader, which `doc_layout` covers separately.
Json oracle_layout(OraclePeer& oracle, crdt::Doc& doc) {
  const auto update = doc.read().value().encode_state_as_update();
  return oracle.call({{"cmd", "read"}, {"update", to_hex(update)}, {"roots", {"entities", "meta"}}})["layout"];
}

#define EXPECT_STRICT_EQ(actual, expected)                                                      \
  do {                                                                                          \
    const Json a_ = (actual);                                                                   \
    const Json e_ = (expected);                                                                 \
    EXPECT_TRUE(varkel_base::json::strict_equal(a_, e_)) << "actual:   " << a_.dump() << "\nexpected: " << e_.dump(); \
  } while (0)

// Just the exceptions are listed: components absent here, such as transform and z, are written as
// field_lww in the tests below.
schema::YrsSchema test_schema() {
  schema::YrsSchema schema;
  schema.component_modes = {{"sticker", YrsComponentMode::Opaque}, {"text.content", YrsComponentMode::CrdtText}};
  return schema;
}

// Writes entities through the apply functions, then compares both readings of the document, the
// one by Yjs and the one by this side, with the same literal. If just one comparison fails, the
// reader on that side differs; if both fail alike, the writing does.
TEST(YrsLayoutOracle, WrittenHereReadByYjs) {
  OraclePeer oracle("layout.mjs");
  crdt::Doc doc(5);
  const auto schema = test_schema();
  const test::RecordingTextWriter text;
  auto entities = doc.get_map(kEntitiesRoot).value();
  {
    auto meta = doc.get_map(kMetaRoot).value();
    auto txn = doc.transact().value();
    meta.set(txn, "schema_version", crdt::Any{1});
  }
  {
    auto txn = doc.transact("varkel:local").value();
    // 2^52 + 1 is 4503599627370497, the key under which the entity appears in the expected layout.
    auto a = apply::create_entity(txn, entities, SyncedId{(std::uint64_t{1} << 52) + 1}).components;
    // The records carry values that are easily changed in transit: a null, an array with mixed
    // types, a float widened to double, 1e300 and 2^53.
    for (const char* record : {
             R"({"type": "transform", "x": 0.10000000149011612, "y": 2.0, "n": null, "tags": ["a", -3]})",
             R"({"type": "sticker", "v": {"k": 1e300, "big": 9007199254740992}})",
             R"({"type": "text.content", "blocks": [], "w": 1})",
         }) {
      ASSERT_TRUE(apply::write_whole_component(txn, a, J(record), false, schema, text)) << record;
    }
    // The component was never written, yet removing it leaves a trace: a "locked" entry with alive
    // false and no fields.
    apply::remove_component(txn, a, "locked", schema, text);
    auto b = apply::create_entity(txn, entities, SyncedId{(std::uint64_t{1} << 52) + 2}).components;
    // This transform has to be gone at the end, since the entity is deleted and created again
    // below.
    ASSERT_TRUE(apply::write_whole_component(txn, b, J(R"({"type": "transform", "x": 1})"), false, schema, text));
  }
  {
    // Deleted, then created again: the old components are gone.
    auto txn = doc.transact("varkel:local").value();
    // Deletes by setting the flag alone; the entity's map and its components stay in the document
    // until the entity is created again.
    entities.get_map(txn, "4503599627370498")->set(txn, "alive", crdt::Any{false});
    auto b = apply::create_entity(txn, entities, SyncedId{(std::uint64_t{1} << 52) + 2});
    // `replaced` reports that an entry already stood under this id and gave way to a new one.
    ASSERT_TRUE(b.replaced);
    ASSERT_TRUE(apply::write_whole_component(txn, b.components, J(R"({"type": "z", "k": "v"})"), false, schema, text));
  }
  // A field_lww component keeps its type as the key alone, while an opaque one stores the whole
  // record with its type. The text component is expected as opaque although the schema lists it as
  // CrdtText, and y, written as 2.0, reads as 2.
  const Json expected = J(R"({
    "entities": {"$map": {
      "4503599627370497": {"$map": {"alive": true, "components": {"$map": {
        "transform": {"$map": {"alive": true, "mode": "field_lww", "fields": {"$map": {
          "n": null, "tags": ["a", -3], "x": 0.10000000149011612, "y": 2}}}},
        "sticker": {"$map": {"alive": true, "mode": "opaque",
          "value": {"type": "sticker", "v": {"big": 9007199254740992, "k": 1e300}}}},
        "text.content": {"$map": {"alive": true, "mode": "opaque",
          "value": {"type": "text.content", "blocks": [], "w": 1}}},
        "locked": {"$map": {"alive": false, "mode": "field_lww", "fields": {"$map": {}}}}}}}},
      "4503599627370498": {"$map": {"alive": true, "components": {"$map": {
        "z": {"$map": {"alive": true, "mode": "field_lww", "fields": {"$map": {"k": "v"}}}}}}}}}},
    "meta": {"$map": {"schema_version": 1}}
  })");
  EXPECT_STRICT_EQ(oracle_layout(oracle, doc), expected);
  EXPECT_STRICT_EQ(doc_layout(doc), expected);
}

// Goes the opposite way: Yjs builds the document from a literal, and this side reads it and then
// edits it. The literal holds a dead component in a live entity, a live component in a dead entity
// and an alive flag that is not a boolean.
TEST(YrsLayoutOracle, WrittenByYjsReadHere) {
  OraclePeer oracle("layout.mjs");
  const Json written = J(R"({
    "entities": {"$map": {
      "4503599627370497": {"$map": {"alive": true, "components": {"$map": {
        "transform": {"$map": {"alive": true, "mode": "field_lww", "fields": {"$map": {
          "x": 2.5, "y": 2.0, "z": -0.0, "far": 1e300, "list": [1, {"a": null}]}}}},
        "sticker": {"$map": {"alive": false, "mode": "opaque", "value": {"type": "sticker", "n": [1, 2.5]}}}}}}},
      "4503599627370498": {"$map": {"alive": false, "components": {"$map": {
        "transform": {"$map": {"alive": true, "mode": "field_lww", "fields": {"$map": {"x": 1}}}}}}}},
      "4503599627370499": {"$map": {"alive": "yes", "components": {"$map": {}}}}}},
    "meta": {"$map": {"schema_version": 2}}
  })");
  crdt::Doc doc(6);
  // The oracle answers with a hex-encoded update, which is applied to an empty document.
  const auto update = from_hex(oracle.call({{"cmd", "write"}, {"layout", written}})["update"].get<std::string>());
  ASSERT_TRUE(doc.apply_update(update));

  // Numbers come back normalised: 2.0 as 2 and -0 as 0.
  Json expected = written;
  // A reference into `expected`, so the two assignments below change the copy and leave `written`
  // as it was sent.
  auto& fields = expected["entities"]["$map"]["4503599627370497"]["$map"]["components"]["$map"]["transform"]["$map"]
                         ["fields"]["$map"];
  fields["y"] = std::uint64_t{2};
  fields["z"] = std::uint64_t{0};
  EXPECT_STRICT_EQ(doc_layout(doc), expected);

  auto entities = doc.get_map(kEntitiesRoot).value();
  {
    auto txn = doc.transact("varkel:local").value();
    EXPECT_EQ(schema_version(txn), 2u);
    EXPECT_TRUE(apply::live_components(txn, entities, SyncedId{4503599627370497}).has_value());
    // The entity's own flag decides: its transform is alive, but the entity is dead and so has no
    // live components.
    EXPECT_FALSE(apply::live_components(txn, entities, SyncedId{4503599627370498}).has_value());
    // "yes" is neither true nor false, and `alive_checked` gives an error for it instead of
    // guessing.
    EXPECT_FALSE(alive_checked(txn, *entities.get_map(txn, "4503599627370499")).has_value());
    const auto schema = test_schema();
    const test::RecordingTextWriter text;
    // Written on top of what Yjs wrote: a dead entity created again, a dead instance revived.
    auto created = apply::create_entity(txn, entities, SyncedId{4503599627370498});
    EXPECT_TRUE(created.replaced);
    // The entity is alive, so its components are handed out for writing and the existing ones
    // stay.
    auto live = apply::ensure_entity_for_write(txn, entities, SyncedId{4503599627370497});
    ASSERT_TRUE(apply::write_whole_component(txn, live, J(R"({"type": "sticker", "n": 3})"), false, schema, text));
  }
  // The scope above has ended the write transaction, so Yjs is shown the finished edit.
  const Json back = oracle_layout(oracle, doc);
  // The transform with x 1 must not come back to life together with its entity.
  EXPECT_STRICT_EQ(back["entities"]["$map"]["4503599627370498"], J(R"({"$map": {"alive": true, "components": {"$map": {}}}})"));
  // Writing the dead sticker sets alive to true and replaces the whole value: n is 3, with nothing
  // left of [1, 2.5].
  EXPECT_STRICT_EQ(back["entities"]["$map"]["4503599627370497"]["$map"]["components"]["$map"]["sticker"],
                   J(R"({"$map": {"alive": true, "mode": "opaque", "value": {"type": "sticker", "n": 3}}})"));
}

}  // namespace
}  // namespace varkel_core::yrs_map
