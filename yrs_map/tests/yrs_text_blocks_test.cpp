// Structural blocks in an XML fragment, and their legacy blocks form.
#include <gtest/gtest.h>

#include <crdt/doc.hpp>
#include <crdt/relative_position.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text/legacy_blocks.hpp>
#include "json_expect.hpp"

namespace varkel_core::yrs_map::text {
namespace {

using varkel_base::json::Json;
using varkel_base::json::strict_equal;

using varkel_core::testing::J;

// Attributes are written as JSON text and parsed by J, so a call without them gives a run whose
// attributes are an empty object, not a null value.
TextRun run(std::string text, const char* attributes = "{}") { return TextRun{std::move(text), J(attributes)}; }

// GoogleTest builds a new fixture for each test, so blocks stored by one test are not seen by the
// next.
class Blocks : public ::testing::Test {
 protected:
  crdt::Doc doc{7};
  // Initialised from doc, and members are initialised in the order they are declared, so doc has
  // to stay above it.
  crdt::XmlFragment content = doc.get_xml_fragment("content").value();

  // Appends the block by using the fragment's current length as its index, taken inside the same
  // write transaction. That transaction ends on return, so callers look at the returned handles
  // under a read transaction of their own.
  BlockText insert(const StructuralBlock& block) {
    auto txn = doc.transact().value();
    return insert_block_at(txn, content, static_cast<std::uint32_t>(content.length(txn)), block).value();
  }
  // The read transaction is a temporary that ends with the return statement. The result can be
  // kept because it holds plain block values and no handle into the document.
  ModelResult<std::vector<StructuralBlock>> read() { return read_blocks(doc.read().value(), content); }
};

// Stores one block with nothing but runs and one with every field set, then reads both back
// unchanged.
TEST_F(Blocks, RoundTripStoresOnlyWhatDiffersFromTheDefaults) {
  const StructuralBlock plain{.runs = {run("ab", R"({"bold": true})"), run("c")}};
  const auto stored = insert(plain);
  EXPECT_EQ(stored.element.attributes(doc.read().value()).size(), 1u);  // "kind" alone

  StructuralBlock list{.runs = {run("x", R"({"color": "#FF0000", "size": 12})")},
                       .extra = J(R"({"id": "i1"})"),
                       .group_extra = J(R"({"start": 3})"),
                       .kind = BlockKind::Numbered,
                       .indent = 3};
  const auto stored_list = insert(list);
  {
    // Attributes are stored as text: indent 3 reads back as "3", and the two extra objects as
    // compact JSON under their own attribute names.
    const auto txn = doc.read().value();
    EXPECT_EQ(text::out_string(stored_list.element.get_attribute(txn, "indent")), "3");
    EXPECT_EQ(text::out_string(stored_list.element.get_attribute(txn, "varkel-extra")), R"({"id":"i1"})");
    EXPECT_EQ(text::out_string(stored_list.element.get_attribute(txn, "varkel-group-extra")), R"({"start":3})");
  }
  const auto blocks = read();
  ASSERT_TRUE(blocks) << message(blocks.error());
  ASSERT_EQ(blocks->size(), 2u);
  // insert() appends, so the blocks come back in the order they were stored.
  EXPECT_EQ((*blocks)[0], plain);
  EXPECT_EQ((*blocks)[1], list);
}

TEST_F(Blocks, RunsAreNormalisedOnTheWayThrough) {
  // False and null styles are not stored; equal neighbours join; an empty text reads as
  // one empty run; characters beyond the basic plane count two units.
  insert({.runs = {run("a", R"({"bold": true, "italic": false, "u": null})"), run("b", R"({"bold": true})"),
                   run("😀", R"({"i": 1})"), run("z")}});
  // Two empty runs add no characters, so nothing tells them apart from one empty run when they are
  // read back.
  insert({.runs = {run(""), run("")}});
  const auto blocks = read();
  ASSERT_TRUE(blocks) << message(blocks.error());
  // Without its false and null entries the first run has only bold left, the same as the second,
  // so "a" and "b" join to "ab". The attribute i has the value 1, which is neither false nor null,
  // so the emoji stays a run of its own.
  EXPECT_EQ((*blocks)[0].runs,
            (std::vector<TextRun>{run("ab", R"({"bold": true})"), run("😀", R"({"i": 1})"), run("z")}));
  EXPECT_EQ((*blocks)[1].runs, std::vector<TextRun>{run("")});
  const auto txn = doc.read().value();
  // Five units: one each for a, b and z, and two for the emoji.
  EXPECT_EQ(block_at(txn, content, 0)->text.length(txn), 5u);
  EXPECT_EQ(block_at(txn, content, 1)->text.length(txn), 0u);
}

// Builds a foreign shape with the document's own API, then reads it.
struct ForeignShape {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing; they get
  // the transaction and the fragment as arguments.
  void (*build)(crdt::Transaction&, crdt::XmlFragment&);
  const char* error;  // "" when the read succeeds
};

// Appends a block element without a text child. Passing nullptr as kind leaves the attribute out
// altogether, which is how the "no kind" case is built.
crdt::XmlElement block(crdt::Transaction& txn, crdt::XmlFragment& content, const char* kind = "paragraph") {
  auto element = content.insert_element(txn, content.length(txn), "block").value();
  if (kind != nullptr) element.set_attribute(txn, "kind", kind);
  return element;
}

// The smallest block the reader accepts: a kind and a single text child. Cases that start from it
// add one oddity each, so the error can come only from that oddity.
crdt::XmlElement block_with_text(crdt::Transaction& txn, crdt::XmlFragment& content) {
  auto element = block(txn, content);
  element.insert_text(txn, 0).value().insert(txn, 0, "t").value();
  return element;
}

TEST_F(Blocks, ReaderRefusesForeignShapes) {
  // Unreadable and out-of-range values are treated differently: an indent of "x" falls back to 0
  // while "9" is refused. Extra attributes have no such fallback once they are strings: an array
  // and malformed JSON are both errors.
  const ForeignShape cases[] = {
      {"empty fragment", [](crdt::Transaction&, crdt::XmlFragment&) {}, "invalid structural text: content has no blocks"},
      {"text child", [](crdt::Transaction& t, crdt::XmlFragment& c) { (void)c.insert_text(t, 0); },
       "unknown structural text node or attribute: non-element block"},
      {"foreign tag", [](crdt::Transaction& t, crdt::XmlFragment& c) { (void)c.insert_element(t, 0, "p"); },
       "unknown structural text node or attribute: p"},
      {"no kind", [](crdt::Transaction& t, crdt::XmlFragment& c) { block(t, c, nullptr); },
       "unknown structural text node or attribute: block kind"},
      {"foreign kind", [](crdt::Transaction& t, crdt::XmlFragment& c) { block(t, c, "heading"); },
       "unknown structural text node or attribute: block kind"},
      {"indent 9",
       [](crdt::Transaction& t, crdt::XmlFragment& c) { block_with_text(t, c).set_attribute(t, "indent", "9"); },
       "structural text limit exceeded: indent"},
      {"indent not a number",
       [](crdt::Transaction& t, crdt::XmlFragment& c) { block_with_text(t, c).set_attribute(t, "indent", "x"); }, ""},
      {"no child", [](crdt::Transaction& t, crdt::XmlFragment& c) { block(t, c); },
       "invalid structural text: block missing XmlText child"},
      {"element child", [](crdt::Transaction& t, crdt::XmlFragment& c) { (void)block(t, c).insert_element(t, 0, "b"); },
       "invalid structural text: block missing XmlText child"},
      {"two children",
       [](crdt::Transaction& t, crdt::XmlFragment& c) { (void)block_with_text(t, c).insert_text(t, 1); },
       "invalid structural text: block has multiple children"},
      {"embed",
       [](crdt::Transaction& t, crdt::XmlFragment& c) {
         (void)block(t, c).insert_text(t, 0).value().insert_embed(t, 0, crdt::Any{"img"});
       },
       "unknown structural text node or attribute: inline embed"},
      {"extra array",
       [](crdt::Transaction& t, crdt::XmlFragment& c) { block_with_text(t, c).set_attribute(t, "varkel-extra", "[1]"); },
       "invalid structural text: invalid extra text attributes"},
      {"extra not JSON",
       [](crdt::Transaction& t, crdt::XmlFragment& c) {
         // A valid object followed by more characters: the whole string has to parse, not just its
         // beginning.
         block_with_text(t, c).set_attribute(t, "varkel-group-extra", "{} x");
       },
       "invalid structural text: invalid extra text attributes"},
  };
  for (const auto& shape : cases) {
    // Each shape gets its own document, since a block left by an earlier case would change what
    // the reader meets first.
    crdt::Doc fresh(3);
    auto fragment = fresh.get_xml_fragment("content").value();
    {
      // The inner scope ends the write transaction before the read below begins.
      auto txn = fresh.transact().value();
      shape.build(txn, fragment);
    }
    const auto blocks = read_blocks(fresh.read().value(), fragment);
    if (*shape.error == '\0') {
      ASSERT_TRUE(blocks) << shape.name << ": " << message(blocks.error());
      EXPECT_EQ(blocks->front().indent, 0) << shape.name;
    } else {
      // Stops the test here if the read succeeded, because error() below needs a result that holds
      // an error.
      ASSERT_FALSE(blocks) << shape.name;
      EXPECT_EQ(message(blocks.error()), shape.error) << shape.name;
    }
  }
}

// An attribute that is missing or holds a number counts as no extra data and gives an empty
// object. Only a string is parsed, and blanks around the JSON are allowed.
TEST_F(Blocks, ExtraOfAnotherValueTypeReadsEmpty) {
  EXPECT_TRUE(strict_equal(*decode_json_attr(crdt::Value{crdt::Any{5}}), Json::object()));
  EXPECT_TRUE(strict_equal(*decode_json_attr(std::nullopt), Json::object()));
  EXPECT_TRUE(strict_equal(*decode_json_attr(crdt::Value{crdt::Any{" {\"a\": 1} "}}), J(R"({"a": 1})")));
}

TEST_F(Blocks, SnapshotAnchorsFollowTheirBlocks) {
  insert({.runs = {run("one")}});
  insert({.runs = {run("𝄞2")}});
  std::vector<TextBlockSnapshot> snapshots;
  {
    // Scoped so that the read transaction is over before the insertion below opens a write
    // transaction.
    const auto txn = doc.read().value();
    snapshots = blocks_snapshot(txn, content).value();
  }
  ASSERT_EQ(snapshots.size(), 2u);
  // The clef lies beyond the basic plane and counts two units, so with the digit the length is 3.
  EXPECT_EQ(snapshots[1].length, 3u);
  EXPECT_EQ(snapshots[1].block.runs, std::vector<TextRun>{run("𝄞2")});
  {
    // Inserting at index 0 moves the second block from index 1 to index 2.
    auto txn = doc.transact().value();
    (void)insert_block_at(txn, content, 0, {.runs = {run("new")}}).value();
  }
  const auto txn = doc.read().value();
  // The anchor was encoded before the insertion. It names a place in the document's content and
  // not a number, so it resolves to 2, where its block is now, and not to the 1 it had when taken.
  const auto anchor = crdt::decode_relative_position(snapshots[1].anchor).value();
  EXPECT_EQ(crdt::resolve(txn, anchor)->index, 2u);
}

// Legacy blocks form.

TEST(LegacyBlocks, ParseAndProjectNormalise) {
  struct Case {
    const char* blocks;  // nullptr: none
    const char* projected;
  };
  // No blocks, a value that is not an array, an empty array and a list without items all give one
  // empty paragraph. A block without a type is a paragraph, and its text becomes a span.
  // Neighbouring lists of the same type join and keep the first one's k. Indent levels of 2.0 and
  // -1 both read as 0, which the projection leaves out.
  const Case cases[] = {
      {nullptr, R"([{"type": "paragraph", "spans": [{"text": ""}]}])"},
      {R"("text")", R"([{"type": "paragraph", "spans": [{"text": ""}]}])"},
      {"[]", R"([{"type": "paragraph", "spans": [{"text": ""}]}])"},
      {R"([{"type": "bulletList", "items": []}])", R"([{"type": "paragraph", "spans": [{"text": ""}]}])"},
      {R"([{"text": "hi", "align": "center"}])", R"([{"type": "paragraph", "align": "center", "spans": [{"text": "hi"}]}])"},
      {R"([{"type": "paragraph", "spans": [{"text": "a", "bold": false, "c": null}, {"size": 3}]}])",
       R"([{"type": "paragraph", "spans": [{"text": "a", "bold": false, "c": null}, {"text": "", "size": 3}]}])"},
      {R"([{"type": "bulletList", "items": [{"text": "a"}], "k": 1},
           {"type": "bulletList", "items": [{"text": "b"}], "k": 2},
           {"type": "numberedList", "items": [{"text": "c", "indentLevel": 2.0}, {"text": "d", "indentLevel": -1}]}])",
       R"([{"type": "bulletList", "k": 1, "items": [{"spans": [{"text": "a"}]}, {"spans": [{"text": "b"}]}]},
           {"type": "numberedList", "items": [{"spans": [{"text": "c"}]}, {"spans": [{"text": "d"}]}]}])"},
  };
  for (const auto& c : cases) {
    const Json blocks = c.blocks != nullptr ? J(c.blocks) : Json();
    // The missing case passes a null pointer, which is not the same input as a pointer to a JSON
    // null.
    const auto parsed = parse_legacy_blocks(c.blocks != nullptr ? &blocks : nullptr);
    ASSERT_TRUE(parsed) << c.blocks << ": " << message(parsed.error());
    EXPECT_TRUE(strict_equal(project_legacy_blocks(*parsed), J(c.projected)))
        << (c.blocks ? c.blocks : "none") << " -> " << project_legacy_blocks(*parsed).dump();
  }
}

TEST(LegacyBlocks, ListItemsBecomeBlocks) {
  // The list's own keys belong to the group and an item's unknown keys to the item, so style and
  // id have to end up in different fields.
  const Json blocks = J(R"([{"type": "bulletList", "style": "disc", "items": [
      {"text": "a"}, {"spans": [{"text": "b", "bold": true}], "indentLevel": 2, "id": 7}, {"text": "c"}]}])");
  const auto parsed = parse_legacy_blocks(&blocks).value();
  ASSERT_EQ(parsed.size(), 3u);
  // Only the first item carries the list's extra keys; the third one below has an empty
  // group_extra.
  EXPECT_EQ(parsed[0], (StructuralBlock{.runs = {run("a")}, .group_extra = J(R"({"style": "disc"})"),
                                        .kind = BlockKind::Bullet}));
  EXPECT_EQ(parsed[1], (StructuralBlock{.runs = {run("b", R"({"bold": true})")}, .extra = J(R"({"id": 7})"),
                                        .kind = BlockKind::Bullet, .indent = 2}));
  EXPECT_EQ(parsed[2], (StructuralBlock{.runs = {run("c")}, .kind = BlockKind::Bullet}));
  // Three bullet blocks in a row become one list again, with style taken from the first. Indent 0
  // is not written, so only the middle item has an indentLevel.
  EXPECT_TRUE(strict_equal(project_legacy_blocks(parsed), J(R"([{"type": "bulletList", "style": "disc", "items": [
      {"spans": [{"text": "a"}]}, {"spans": [{"text": "b", "bold": true}], "indentLevel": 2, "id": 7},
      {"spans": [{"text": "c"}]}]}])")));
}

TEST(LegacyBlocks, Errors) {
  // A type that is present but unknown is an error, although a missing one means paragraph. An
  // indent level of 9 is refused, while the unusable levels in the table above read as 0.
  const std::pair<const char*, const char*> cases[] = {
      {"[3]", "invalid structural text: text block must be an object"},
      {R"([{"type": "heading"}])", "unknown structural text node or attribute: heading"},
      {R"([{"type": "numberedList"}])", "invalid structural text: list missing items"},
      {R"([{"type": "numberedList", "items": [1]}])", "invalid structural text: list item must be an object"},
      {R"([{"spans": ["a"]}])", "invalid structural text: span must be an object"},
      {R"([{"type": "bulletList", "items": [{"indentLevel": 9}]}])", "structural text limit exceeded: indent"},
  };
  for (const auto& [blocks, error] : cases) {
    const Json value = J(blocks);
    const auto parsed = parse_legacy_blocks(&value);
    ASSERT_FALSE(parsed) << blocks;
    EXPECT_EQ(message(parsed.error()), error) << blocks;
  }
}

TEST(LegacyBlocks, CanonicalJsonComparesStrictly) {
  const Json a = J(R"([{"b": 1, "a": [{"y": 2, "x": 1}]}])");
  // Keys are sorted at every depth, including objects inside arrays: a comes before b, and x
  // before y within a.
  EXPECT_EQ(canonical_json(a).dump(), R"([{"a":[{"x":1,"y":2}],"b":1}])");
  // Canonical form does not turn 1.0 into 1, so an integer and a float of equal value still
  // differ.
  EXPECT_FALSE(strict_equal(canonical_json(J(R"({"a": 1})")), canonical_json(J(R"({"a": 1.0})"))));
}

}  // namespace
}  // namespace varkel_core::yrs_map::text
