// Structural text and the projection across the two implementations: text written here
// reads in Yjs as the same XML and formatting; documents that Yjs writes in the board
// layout, sound or malformed, project here as the layout describes; varkel-doc prints them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <crdt/doc.hpp>

#include <crdt/testing/hex.hpp>
#include <crdt/testing/oracle_peer.hpp>
#include <crdt/testing/unread_values.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/apply.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/text/text_writer.hpp>
#include "varkel_doc_run.hpp"
#include "json_expect.hpp"

namespace varkel_core::yrs_map {
namespace {

using crdt::test::from_hex;
using crdt::test::OraclePeer;
using crdt::test::to_hex;
using entity::SyncedId;
using varkel_base::json::Json;
using varkel_base::json::strict_equal;
using test::varkel_doc;
using test::write_temp;

using testing::J;

using test::M;

// M wraps its argument under "$map", the tag that tells the peer to build a shared map. A plain
// object without that tag is sent as an ordinary value, which is how opaque values are written in
// these boards.
Json entity(Json components, Json alive = true) { return M({{"alive", alive}, {"components", M(std::move(components))}}); }

// The fields go in as a shared map, but content is an "$xml" fragment beside them in the instance.
// Passing an empty array for blocks gives an instance that has a fragment and still fails to
// project, so callers that want a sound text must pass at least one block.
Json text_instance(Json fields, Json blocks) {
  return M({{"alive", true}, {"mode", "crdt_text"}, {"content_version", 1}, {"fields", M(std::move(fields))},
            {"content", {{"$xml", std::move(blocks)}}}});
}

// The block holds exactly one text child, whose runs are the delta. Attribute values are strings
// even for numbers: an indent of 2 is passed as "2".
Json block(Json attrs, Json delta) {
  return Json{{"$element", "block"}, {"attrs", std::move(attrs)}, {"children", Json::array({{{"$text", std::move(delta)}}})}};
}

// The layout is sent to the peer as JSON, and the update it encodes comes back as hex inside the
// answer, so the bytes under test are the ones Yjs produced.
std::vector<std::uint8_t> oracle_write(OraclePeer& oracle, const Json& roots) {
  return from_hex(oracle.call({{"cmd", "write"}, {"layout", roots}})["update"].get<std::string>());
}

// Both roots are filled in, with the schema version under meta. Tests that need a missing or an
// empty root pass their own layout to oracle_write instead.
Json board(Json entities) { return Json{{"entities", M(std::move(entities))}, {"meta", M({{"schema_version", 2}})}}; }

// Entities 9, 10, 100 and a dead 11, with every mode of component.
Json sound_board() {
  // The box field named "type" with the value "parent" is a trap: in the snapshot the component's
  // type must still be "text.content", so a stored field must not overwrite it. The second block
  // carries a JSON string in "varkel-group-extra", which has to come out as the plain key k on the
  // list.
  const Json text = text_instance(
      {{"w", 3}, {"type", "parent"}},
      Json::array({block({{"kind", "paragraph"}},
                         J(R"([{"insert": "Hi "}, {"insert": "there", "attributes": {"bold": true}}])")),
                   block({{"kind", "bullet"}, {"indent", "2"}, {"varkel-group-extra", R"({"k":1})"}},
                         J(R"([{"insert": "item"}])"))}));
  // The ids are chosen so that text order and number order differ: as strings they sort 10, 100,
  // 9, as numbers 9, 10, 100. Entity 100 is alive with only a dead component and so projects with
  // an empty list, while entity 11 is dead and its live component must not bring it back.
  return board({
      {"10", entity(Json::object())},
      {"9", entity({{"transform", M({{"alive", true}, {"mode", "field_lww"}, {"fields", M({{"x", 1.5}, {"y", 2}})}})},
                    {"text.content", text},
                    {"bounds", M({{"alive", true}, {"mode", "field_lww"}, {"fields", M({{"w", 4}})}})},
                    {"entity_type", M({{"alive", true}, {"mode", "opaque"},
                                       {"value", {{"type", "entity_type"}, {"kind", "text"}}}})}})},
      {"100", entity({{"bounds", M({{"alive", false}, {"mode", "field_lww"}})}})},
      {"11", entity({{"bounds", M({{"alive", true}, {"mode", "field_lww"}})}}, false)},
  });
}

// The expected projection of sound_board, also reused by tests that damage parts of it. Components
// are sorted by type name whatever the order they were written in. The bullet block becomes an
// item inside a bulletList, with indent "2" read as the number 2.
const char* kSoundSnapshot = R"({"entities": [
  {"id": 9, "components": [
    {"type": "bounds", "w": 4},
    {"type": "entity_type", "kind": "text"},
    {"type": "text.content", "w": 3, "blocks": [
      {"type": "paragraph", "spans": [{"text": "Hi "}, {"text": "there", "bold": true}]},
      {"type": "bulletList", "k": 1, "items": [{"spans": [{"text": "item"}], "indentLevel": 2}]}]},
    {"type": "transform", "x": 1.5, "y": 2}]},
  {"id": 10, "components": []},
  {"id": 100, "components": []}]})";

// A refused update is recorded with EXPECT because the fatal ASSERT macros need a function that
// returns void. The caller then goes on with whatever the document holds, so a bad update shows up
// here first and in the later checks second.
crdt::Doc doc_of(const std::vector<std::uint8_t>& update) {
  crdt::Doc doc(5);
  EXPECT_TRUE(doc.apply_update(update));
  return doc;
}

TEST(YrsTextOracle, TextWrittenHereReadsInYjsAsTheSameXml) {
  OraclePeer oracle("layout.mjs");
  crdt::Doc doc(5);
  // The schema marks text.content as CrdtText, which is what the expected "crdt_text" mode below
  // rests on.
  const schema::YrsSchema schema{{{"text.content", YrsComponentMode::CrdtText}}, {}};
  const text::TextWriter writer;
  auto entities = doc.get_map(kEntitiesRoot).value();
  {
    // The transaction lives in this inner scope so that it has ended before the document is read
    // and encoded below.
    auto meta = doc.get_map(kMetaRoot).value();
    auto txn = doc.transact().value();
    meta.set(txn, "schema_version", crdt::Any{2});
    auto components = apply::create_entity(txn, entities, SyncedId{4}).components;
    // The input mixes cases that must be normalised: a block without a type becomes a paragraph,
    // false and null marks are dropped, an unknown block key is kept as an extra, and an item with
    // a bare text gets one run. The character 𝄞 takes two UTF-16 units, the units Yjs counts in,
    // so a wrong length here would misplace the bold run.
    ASSERT_TRUE(apply::write_whole_component(txn, components, J(R"({"type": "text.content", "w": 3, "blocks": [
        {"align": "c", "spans": [{"text": "hi ", "italic": false}, {"text": "𝄞b", "bold": true, "u": null}]},
        {"type": "bulletList", "k": 1, "items": [{"text": "x", "indentLevel": 1}]}]})"),
                                             false, schema, writer));
  }
  const auto update = doc.read().value().encode_state_as_update();
  // Only the entities root is asked for, so meta does not appear in the layout that is compared.
  const Json layout =
      oracle.call({{"cmd", "read"}, {"update", to_hex(update)}, {"roots", {"entities"}}})["layout"]["entities"];
  // Extras are stored as JSON text inside one string attribute: align on the paragraph goes to
  // "varkel-extra", and k on the list goes to "varkel-group-extra" of its item. The indentLevel 1
  // is written as the string "1".
  const Json content = J(R"({"$xml": [
      {"$element": "block", "attrs": {"kind": "paragraph", "varkel-extra": "{\"align\":\"c\"}"},
       "children": [{"$text": [{"insert": "hi "}, {"insert": "𝄞b", "attributes": {"bold": true}}]}]},
      {"$element": "block", "attrs": {"kind": "bullet", "indent": "1", "varkel-group-extra": "{\"k\":1}"},
       "children": [{"$text": [{"insert": "x"}]}]}]})");
  EXPECT_JSON(layout, M({{"4", entity({{"text.content", M({{"alive", true}, {"mode", "crdt_text"}, {"content_version", 1},
                                                            {"fields", M({{"w", 3}})}, {"content", content}})}})}}));
}

TEST(YrsTextOracle, BoardWrittenByYjsProjectsInOrder) {
  OraclePeer oracle("layout.mjs");
  const auto doc = doc_of(oracle_write(oracle, sound_board()));
  const auto snapshot = projection::doc_to_snapshot(doc);
  ASSERT_TRUE(snapshot) << message(snapshot.error());
  EXPECT_JSON(*snapshot, J(kSoundSnapshot));
  // The text form is checked by its prefix, since a find result of 0 means the dump starts with
  // it. Entities 10 and 100 have empty component lists, so a dump that opens with a bounds
  // component proves entity 9 came first.
  EXPECT_EQ(varkel_base::json::dump(*snapshot).find(R"({"entities":[{"components":[{"type":"bounds")"), 0u)
      << "entities and components in their order, components before id";
}

// Yjs encodes no empty root map: a board that never held an entity has no entities root.
TEST(YrsTextOracle, ADocumentWithoutEntitiesRootIsAnEmptyBoard) {
  OraclePeer oracle("layout.mjs");
  // The two layouts are a board with an empty meta map and one with no roots at all. Both
  // projections must treat them as sound and empty, and the skipping one must not report the
  // absent root as unreadable.
  for (const Json& roots : {Json{{"meta", M()}}, Json::object()}) {
    const auto doc = doc_of(oracle_write(oracle, roots));
    const auto snapshot = projection::doc_to_snapshot(doc);
    ASSERT_TRUE(snapshot) << message(snapshot.error());
    EXPECT_JSON(*snapshot, J(R"({"entities": []})"));
    const auto skipping = projection::doc_to_snapshot_skipping(doc);
    ASSERT_TRUE(skipping) << message(skipping.error());
    EXPECT_JSON(skipping->snapshot, J(R"({"entities": []})"));
    EXPECT_TRUE(skipping->unreadable.empty());
  }
}

TEST(YrsTextOracle, MalformedDocumentsFailWithTheirShape) {
  OraclePeer oracle("layout.mjs");
  // Adds the alive flag to an instance, so that the case fails on the part it is about and not on
  // the missing flag.
  const auto live = [](Json instance) { instance["$map"]["alive"] = true; return instance; };
  // Puts a single component on a live entity 1, leaving the component as the only thing that can
  // be wrong.
  const auto one = [](const char* type, Json instance) { return board({{"1", entity({{type, std::move(instance)}})}}); };
  // An embed is a delta insert that is an object instead of a string. The rest of this text is
  // sound, so the projection gets as far as the inline content before it fails.
  const Json embed_text = text_instance(
      Json::object(), Json::array({block({{"kind", "paragraph"}}, J(R"([{"insert": {"image": 1}}])"))}));
  // These variants start from a text without blocks, which is itself an error. That they report
  // the version, the fields or the missing fragment instead shows that those are checked before
  // the blocks are counted, so reordering the checks changes the messages expected below.
  Json no_content = text_instance(Json::object(), Json::array());
  no_content["$map"].erase("content");
  Json version_2 = text_instance(Json::object(), Json::array());
  version_2["$map"]["content_version"] = 2;
  Json no_version = text_instance(Json::object(), Json::array());
  no_version["$map"].erase("content_version");
  Json no_fields = text_instance(Json::object(), Json::array());
  no_fields["$map"].erase("fields");
  const std::pair<Json, const char*> cases[] = {
      {board({{"x1", entity(Json::object())}}), "entity id missing or not a safe u64"},
      {board({{"01", entity(Json::object())}}), "entity id missing or not a safe u64"},
      {board({{"1", 5}}), "unexpected on-Doc shape: entity not a map"},
      {board({{"1", M({{"components", M()}})}}), "unexpected on-Doc shape: missing or non-bool `alive`"},
      {board({{"1", M({{"alive", true}})}}), "unexpected on-Doc shape: entity missing components map"},
      {one("bounds", "x"), "unexpected on-Doc shape: component instance not a map"},
      {one("bounds", M({{"alive", "yes"}, {"mode", "field_lww"}})), "unexpected on-Doc shape: missing or non-bool `alive`"},
      {one("bounds", M({{"alive", true}})), "unexpected on-Doc shape: component instance missing mode"},
      {one("bounds", M({{"alive", true}, {"mode", "lww"}})), "unexpected on-Doc shape: unknown component mode"},
      {one("bounds", live(M({{"mode", "field_lww"}, {"fields", M({{"w", M()}})}}))),
       "unexpected on-Doc shape: field value not Any"},
      {one("sticker", live(M({{"mode", "opaque"}}))), "unexpected on-Doc shape: opaque instance missing value"},
      {one("sticker", live(M({{"mode", "opaque"}, {"value", {{"n", 1}}}}))),
       "opaque component \"type\" (<none>) != its components key (sticker)"},
      {one("sticker", live(M({{"mode", "opaque"}, {"value", {{"type", "bounds"}}}}))),
       "opaque component \"type\" (bounds) != its components key (sticker)"},
      {one("text.content", version_2), "invalid structural text: unsupported content_version"},
      {one("text.content", no_version), "invalid structural text: unsupported content_version"},
      {one("text.content", no_fields), "invalid structural text: crdt_text instance missing fields"},
      {one("text.content", text_instance({{"w", M()}}, Json::array())), "invalid structural text: box field is not Any"},
      {one("text.content", no_content), "invalid structural text: crdt_text instance missing XmlFragment content"},
      {one("text.content", text_instance(Json::object(), Json::array())), "invalid structural text: content has no blocks"},
      {one("text.content", embed_text), "unknown structural text node or attribute: inline embed"},
  };
  for (const auto& [roots, error] : cases) {
    const auto doc = doc_of(oracle_write(oracle, roots));
    const auto snapshot = projection::doc_to_snapshot(doc);
    // The check is fatal because a projection that succeeded has no error to compare on the next
    // line. The dumped layout tells which case failed.
    ASSERT_FALSE(snapshot) << roots.dump();
    EXPECT_EQ(message(snapshot.error()), error) << roots.dump();
  }
}

TEST(YrsTextOracle, MalformedEntityOrComponentLeavesTheRestReadable) {
  OraclePeer oracle("layout.mjs");
  Json roots = sound_board();
  // The alive flag is a string, so it cannot be decided whether the entity is live, and the entity
  // is left out as a whole.
  roots["entities"]["$map"]["12"] = M({{"alive", "x"}, {"components", M()}});
  // Here only the component is bad, a bare number as opaque value. Entity 10 itself stays with an
  // empty component list, just as in the sound board, which is why the same expected snapshot
  // still fits.
  roots["entities"]["$map"]["10"] = entity({{"sticker", M({{"alive", true}, {"mode", "opaque"}, {"value", 3}})}});
  const auto doc = doc_of(oracle_write(oracle, roots));
  // The strict projection fails on the very document that the skipping one reads in part.
  ASSERT_FALSE(projection::doc_to_snapshot(doc));
  const auto skipping = projection::doc_to_snapshot_skipping(doc);
  ASSERT_TRUE(skipping) << message(skipping.error());
  EXPECT_JSON(skipping->snapshot, J(kSoundSnapshot));
  ASSERT_EQ(skipping->unreadable.size(), 2u);
  // The loop accepts the two entries in either order. A set component_type means one component was
  // skipped, and an empty one means the whole entity was.
  for (const auto& entry : skipping->unreadable) {
    if (entry.component_type) {
      EXPECT_EQ(entry.id, 10u);
      EXPECT_EQ(*entry.component_type, "sticker");
    } else {
      EXPECT_EQ(entry.id, 12u);
    }
  }
}

TEST(VarkelDoc, SnapshotOfABoardWrittenByYjs) {
  OraclePeer oracle("layout.mjs");
  Json roots = sound_board();
  roots["entities"]["$map"]["12"] = M({{"alive", "x"}, {"components", M()}});
  const auto board_file = write_temp("board", oracle_write(oracle, roots));
  const auto garbage = write_temp("garbage", {0xff, 0xff, 0xff, 0xff, 0x01});

  // A skipped entity does not make the run fail: the status stays 0, the readable rest goes to
  // standard output as one line, and the reason goes to the error stream.
  const auto printed = varkel_doc("snapshot " + board_file.string());
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, varkel_base::json::dump(J(kSoundSnapshot)) + "\n");
  EXPECT_EQ(printed.err, "skipped entity 12: unexpected on-Doc shape: missing or non-bool `alive`\n");

  // The first file is good, yet one invalid update refuses the whole run and nothing is printed,
  // so a reader never gets a snapshot built from only some of the inputs.
  const auto refused = varkel_doc("snapshot " + board_file.string() + " " + garbage.string());
  EXPECT_NE(refused.status, 0);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("is not a valid document update"), std::string::npos) << refused.err;
  EXPECT_EQ(varkel_doc("").status, 2);

  std::filesystem::remove(board_file);
  std::filesystem::remove(garbage);
}

// A value nested deeper than the document reads, and a string that is not UTF-8, leave out
// the components holding them, each named on the error stream with why; the rest is printed.
TEST(VarkelDoc, SnapshotNamesTheValuesItCannotRead) {
  OraclePeer oracle("layout.mjs");
  Json roots = sound_board();
  auto& entities = roots["entities"]["$map"];
  // The object around the points adds one level to the 128 that nested builds, which puts the
  // value just one past the limit.
  const Json deep{{"type", "sticker"}, {"points", crdt::test::nested(crdt::kMaxAnyDepth)}};  // 129 levels
  entities["10"] = entity({{"sticker", M({{"alive", true}, {"mode", "opaque"}, {"value", deep}})}});
  // The label is sent as a valid marker, because the request to the peer is JSON text and could
  // not carry a broken string. The bytes are spoiled afterwards in the encoded update.
  const Json label = M({{"label", std::string(crdt::test::kGarbledMarker)}});
  // The dead bounds is kept and the unreadable transform is added beside it. With the transform
  // skipped, entity 100 is back to an empty list and the snapshot equals that of the sound board.
  entities["100"] = entity({{"bounds", M({{"alive", false}, {"mode", "field_lww"}})},
                            {"transform", M({{"alive", true}, {"mode", "field_lww"}, {"fields", label}})}});
  auto update = oracle_write(oracle, roots);
  ASSERT_TRUE(crdt::test::garble_marker(update));
  const auto board_file = write_temp("unread", update);

  const auto printed = varkel_doc("snapshot " + board_file.string());
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, varkel_base::json::dump(J(kSoundSnapshot)) + "\n");
  std::vector<std::string> lines;
  std::istringstream err(printed.err);
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  // The lines are sorted so that the test does not depend on the order in which the entities are
  // visited.
  std::ranges::sort(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "skipped component sticker of entity 10: a value in the document cannot be read: it nests "
                       "deeper than 128 levels",
                       "skipped component transform of entity 100: a value in the document cannot be read: it holds "
                       "a string that is not UTF-8"}));
  std::filesystem::remove(board_file);
}

}  // namespace
}  // namespace varkel_core::yrs_map
