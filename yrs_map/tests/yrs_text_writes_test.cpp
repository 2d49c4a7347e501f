// Text components written through the layout and projected back: the fenced whole-record
// write, box fields and their legacy projection, revival, and what the projection ignores.
#include <gtest/gtest.h>

#include <crdt/doc.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/apply.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text/box_fields.hpp>
#include <varkel_core/yrs_map/text/text_writer.hpp>
#include "json_expect.hpp"

namespace varkel_core::yrs_map {
namespace {

using entity::SyncedId;
using varkel_base::json::Json;
using varkel_base::json::strict_equal;

using testing::J;

// Each helper opens its own transaction and closes it on return, so a test can mix writes and
// reads freely as long as it holds no transaction of its own across a helper that writes.
class TextWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    auto meta = doc.get_map(kMetaRoot).value();
    auto txn = doc.transact().value();
    meta.set(txn, "schema_version", crdt::Any{2});
  }

  ModelResult<> write(const Json& record, std::uint64_t id = 1) {
    auto txn = doc.transact().value();
    // The entity is created on demand, so a test can write to a new id at once. This step has
    // already run when the write after it is refused.
    auto components = apply::ensure_entity_for_write(txn, entities, SyncedId{id});
    return apply::write_whole_component(txn, components, record, false, schema, writer);
  }
  void remove(std::uint64_t id = 1) {
    auto txn = doc.transact().value();
    // Going through the same ensure step lets a test remove the component of an id that was never
    // written.
    apply::remove_component(txn, apply::ensure_entity_for_write(txn, entities, SyncedId{id}), "text.content", schema,
                            writer);
  }
  // A null value deletes the field; otherwise the pointed-to value is stored.
  ModelResult<> box_field(const char* field, const Json* value) {
    auto txn = doc.transact().value();
    return text::write_box_field(txn, entities, 1, "text.content", field, value);
  }
  // The read transaction ends here, but the returned handle stays usable in a later one, which is
  // how set_raw writes through it.
  crdt::Map instance(std::uint64_t id = 1, const char* type = "text.content") {
    const auto txn = doc.read().value();
    return entities.get_map(txn, std::to_string(id))->get_map(txn, "components")->get_map(txn, type).value();
  }
  void set_raw(const crdt::Map& map, const char* key, crdt::Any value) {
    auto txn = doc.transact().value();
    // Goes past the writer, to plant states it would not produce itself. The copy is a second
    // handle to the same shared map, so the set reaches the document.
    crdt::Map(map).set(txn, key, std::move(value));
  }
  Json record(std::uint64_t id = 1) {
    const auto txn = doc.read().value();
    const auto entity = entities.get_map(txn, std::to_string(id)).value();
    const auto projected = projection::project_entity(txn, id, entity);
    // The message is built only when the check fails, so error() is not called on a good result.
    EXPECT_TRUE(projected) << message(projected.error());
    // Takes the first component, so it suits entities whose text is their only one. A failed
    // projection or an entity that projects to nothing gives a null Json.
    return projected && *projected ? (**projected)["components"][0] : Json();
  }

  crdt::Doc doc{5};
  // Initialised from doc, so it has to stay declared after it.
  crdt::Map entities = doc.get_map(kEntitiesRoot).value();
  schema::YrsSchema schema{{{"text.content", YrsComponentMode::CrdtText}}, {}};
  text::TextWriter writer;
};

const char* kRecord = R"({"type": "text.content", "w": 3, "blocks": [{"text": "hi", "align": "c"},
    {"type": "bulletList", "items": [{"text": "a"}, {"spans": [{"text": "b", "bold": true}], "indentLevel": 1}]}]})";
// The blocks of kRecord after normalising: a block without a type becomes a paragraph, and a bare
// "text" becomes a list with one span, while "align", "bold" and "indentLevel" are kept.
const char* kStoredBlocks = R"([{"type": "paragraph", "align": "c", "spans": [{"text": "hi"}]},
    {"type": "bulletList", "items": [{"spans": [{"text": "a"}]}, {"spans": [{"text": "b", "bold": true}], "indentLevel": 1}]}])";

TEST_F(TextWrites, RecordIsStoredStructurallyAndProjectsBackNormalised) {
  ASSERT_TRUE(write(J(kRecord)));
  Json expected = J(R"({"type": "text.content", "w": 3})");
  expected["blocks"] = J(kStoredBlocks);
  EXPECT_JSON(record(), expected);
}

TEST_F(TextWrites, WholeRecordOntoStoredTextIsFencedUnlessItsBlocksAreEqual) {
  ASSERT_TRUE(write(J(kRecord)));
  // The stored blocks in another key order, other box fields: accepted, fields replaced.
  Json same = J(R"({"type": "text.content", "h": 1})");
  same["blocks"] = J(R"([{"spans": [{"text": "hi"}], "align": "c", "type": "paragraph"},
      {"items": [{"spans": [{"text": "a"}]}, {"indentLevel": 1, "spans": [{"bold": true, "text": "b"}]}], "type": "bulletList"}])");
  ASSERT_TRUE(write(same));
  // The old "w" of 3 is gone: an accepted record replaces the box fields as a set and does not
  // merge into them.
  Json expected = J(R"({"type": "text.content", "h": 1})");
  expected["blocks"] = J(kStoredBlocks);
  EXPECT_JSON(record(), expected);

  // The stored text keeps no false styles, a record without blocks has an empty text: both
  // differ and change nothing.
  Json extra_style = same;
  extra_style["blocks"][0]["spans"][0]["italic"] = false;
  extra_style["h"] = 2;
  // Both records also carry a new "h", 2 and 3. The record still showing 1 proves that a refusal
  // drops the box fields along with the text.
  for (const Json& refused : {extra_style, J(R"({"type": "text.content", "h": 3})")}) {
    const auto result = write(refused);
    ASSERT_FALSE(result) << refused.dump();
    EXPECT_EQ(message(result.error()), "legacy whole-value text writer is fenced for a crdt_text instance");
    EXPECT_JSON(record(), expected);
  }
}

TEST_F(TextWrites, BoxFieldsAreGuardedAndMirroredIntoTheLegacyProjection) {
  ASSERT_TRUE(write(J(R"({"type": "text.content", "w": 3})")));
  const Json two = 2;
  for (const char* reserved : {"type", "blocks"}) {
    const auto refused = box_field(reserved, &two);
    ASSERT_FALSE(refused);
    EXPECT_EQ(message(refused.error()),
              "invalid structural text: reserved structural text field cannot be changed as a box field");
  }
  ASSERT_TRUE(box_field("h", &two));
  EXPECT_JSON(record()["h"], 2);

  // With a legacy projection the record comes from it, and box field writes follow it.
  set_raw(instance(), "legacy_projection_v1", R"({"type":"text.content","w":1})");
  // The stored fields are w 3 and h 2 by now, yet neither shows: the projection replaces the whole
  // record and is not merged with the fields.
  EXPECT_JSON(record(), J(R"({"type": "text.content", "w": 1})"));
  // The field already holds 2, but the projection has no "h", so this write still has to add it
  // there.
  ASSERT_TRUE(box_field("h", &two));
  ASSERT_TRUE(box_field("w", nullptr));
  EXPECT_JSON(record(), J(R"({"type": "text.content", "h": 2})"));
  // Without "blocks" in the projection, a whole record without them is accepted and stored.
  ASSERT_TRUE(write(J(R"({"type": "text.content", "k": true})")));
  EXPECT_JSON(record(), J(R"({"type": "text.content", "k": true})"));
  // An empty list is not the same as no "blocks" at all, so this record differs from the
  // projection and is refused.
  EXPECT_FALSE(write(J(R"({"type": "text.content", "blocks": []})")));
}

TEST_F(TextWrites, ForeignLegacyProjectionCountsAsAbsent) {
  ASSERT_TRUE(write(J(R"({"type": "text.content", "w": 3, "blocks": [{"text": "x"}]})")));
  const Json from_content = record();
  // In turn: broken JSON, JSON that is not an object, an object of another type, and an object
  // without a type.
  for (const char* foreign : {"{", "[1]", R"({"type":"parent","parent":9})", R"({"w":1})"}) {
    set_raw(instance(), "legacy_projection_v1", foreign);
    SCOPED_TRACE(foreign);
    EXPECT_JSON(record(), from_content);
  }
  const Json four = 4;
  ASSERT_TRUE(box_field("w", &four));  // the foreign text is left as it is
  const auto txn = doc.read().value();
  // The last text planted by the loop is still there with w 1, although the box field was just set
  // to 4.
  EXPECT_EQ(text::out_string(instance().get(txn, "legacy_projection_v1")), R"({"w":1})");
}

TEST_F(TextWrites, RemovedTextComponentComesBackWithNewText) {
  // Once written, then removed.
  ASSERT_TRUE(write(J(R"({"type": "text.content", "blocks": [{"text": "old"}]})")));
  remove();
  // Different text would be refused on a live component; after the removal it is accepted, and
  // nothing of "old" comes back.
  ASSERT_TRUE(write(J(R"({"type": "text.content", "blocks": [{"text": "new"}]})")));
  EXPECT_JSON(record(), J(R"({"type": "text.content", "blocks": [{"type": "paragraph", "spans": [{"text": "new"}]}]})"));
  // Removed before it was ever written: the removal left an empty shell.
  remove(2);
  ASSERT_TRUE(write(J(R"({"type": "text.content", "blocks": [{"text": "first"}]})"), 2));
  EXPECT_JSON(record(2)["blocks"][0]["spans"][0]["text"], "first");
}

TEST_F(TextWrites, RecordTypeIsItsComponentsKey) {
  ASSERT_TRUE(write(J(R"({"type": "text.content", "blocks": [{"text": "x"}]})")));
  {
    auto txn = doc.transact().value();
    auto components = apply::ensure_entity_for_write(txn, entities, SyncedId{1});
    auto fields = components.get_map(txn, "text.content")->get_map(txn, "fields").value();
    // Plants a "type" and a "blocks" among the plain fields. The projection must take the type
    // from the component's key and the blocks from the structural text.
    fields.set(txn, "type", crdt::Any{"parent"});
    fields.set(txn, "blocks", crdt::Any{"stale"});
    auto transform = apply::ensure_live_instance(txn, components, "transform", YrsComponentMode::FieldLww);
    transform.get_map(txn, "fields")->set(txn, "type", crdt::Any{"parent"});
    auto sticker = apply::ensure_live_instance(txn, components, "sticker", YrsComponentMode::FieldLww);
    // On a component that is not text, "blocks" is an ordinary field and has to survive.
    sticker.get_map(txn, "fields")->set(txn, "blocks", crdt::Any{crdt::AnyArray{crdt::Any{1}}});
  }
  const auto txn = doc.read().value();
  const auto projected = projection::project_entity(txn, 1, entities.get_map(txn, "1").value());
  ASSERT_TRUE(projected);
  // The components come out sorted by key, not in the order they were written: text.content was
  // first, then transform, then sticker.
  EXPECT_JSON((**projected)["components"], J(R"([{"type": "sticker", "blocks": [1]},
      {"type": "text.content", "blocks": [{"type": "paragraph", "spans": [{"text": "x"}]}]},
      {"type": "transform"}])"));
}

TEST_F(TextWrites, SkippingProjectionLeavesOutOnlyWhatIsUnreadable) {
  ASSERT_TRUE(write(J(R"({"type": "text.content", "blocks": [{"text": "a"}]})"), 1));
  ASSERT_TRUE(write(J(R"({"type": "text.content", "blocks": [{"text": "b"}]})"), 2));
  ASSERT_TRUE(write(J(R"({"type": "text.content", "blocks": [{"text": "c"}]})"), 3));
  {
    auto txn = doc.transact().value();
    auto components = apply::ensure_entity_for_write(txn, entities, SyncedId{2});
    // A string where a bool is expected spoils just this component; entity 2 must keep its text.
    components.insert_map(txn, "sticker").set(txn, "alive", crdt::Any{"yes"});
    // Without its own "alive" the entity as a whole cannot be read, so its intact text is left out
    // with it.
    entities.get_map(txn, "3")->remove(txn, "alive");
  }
  // The strict projection gives no snapshot at all if one part is unreadable.
  const auto failed = projection::doc_to_snapshot(doc);
  ASSERT_FALSE(failed);
  const auto skipping = projection::doc_to_snapshot_skipping(doc);
  ASSERT_TRUE(skipping);
  const auto& entities_out = skipping->snapshot["entities"];
  ASSERT_EQ(entities_out.size(), 2u);
  EXPECT_EQ(entities_out[0]["id"], 1);
  EXPECT_EQ(entities_out[1]["id"], 2);
  EXPECT_EQ(entities_out[1]["components"].size(), 1u);
  ASSERT_EQ(skipping->unreadable.size(), 2u);
  std::vector<std::string> lines;
  for (const auto& entry : skipping->unreadable) lines.push_back(projection::describe(entry));
  // Sorted so that the test does not depend on the order in which the skipped parts are reported.
  std::ranges::sort(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "skipped component sticker of entity 2: unexpected on-Doc shape: missing or non-bool `alive`",
                       "skipped entity 3: unexpected on-Doc shape: missing or non-bool `alive`"}));
}

}  // namespace
}  // namespace varkel_core::yrs_map
