/*
 * Turns indexes in a text, a fragment and a nested element into relative positions, and checks
 * both their bytes and where they resolve later. The positions are encoded before two documents
 * edit apart, then decoded and resolved on each once the documents have exchanged updates, so both
 * must give the same places. A second test feeds the decoder broken bytes, and the resolver ids
 * its document does not hold.
 */
#include <crdt/relative_position.hpp>

#include <gtest/gtest.h>

#include <crdt/doc.hpp>
#include <crdt/testing/hex.hpp>

namespace crdt {
namespace {

// Writes a position as type:index:assoc, with "?" for a type that is neither root, such as the
// nested block, and "none" for one that did not resolve.
std::string where(Doc& doc, const std::optional<AbsolutePosition>& position) {
  if (!position) return "none";
  const SharedType t = doc.get_text("t").value();
  const SharedType x = doc.get_xml_fragment("x").value();
  const char* name = position->type == t ? "t" : position->type == x ? "x" : "?";
  return std::string(name) + ":" + std::to_string(position->index) + ":" + std::to_string(position->assoc);
}

// Positions made on one document encode as Yjs encodes them and, after concurrent edits
// that delete the content they name, resolve on every peer where Yjs resolves them.
TEST(RelativePosition, EncodesAndResolvesAsYjs) {
  // Client 9 shows up as the byte 09 below. Its clocks follow the order of insertion: the blocks
  // take 0 and 1, the letters of "hello" 2 to 6.
  Doc a(9);
  XmlFragment fragment = a.get_xml_fragment("x").value();
  Text text = a.get_text("t").value();
  {
    auto txn = a.transact().value();
    ASSERT_TRUE(fragment.insert_element(txn, 0, "block").has_value());
    ASSERT_TRUE(fragment.insert_element(txn, 1, "block").has_value());
    ASSERT_TRUE(text.insert(txn, 0, "hello").has_value());
  }
  Doc b(10);
  ASSERT_TRUE(b.get_text("t") && b.get_xml_fragment("x"));
  ASSERT_TRUE(b.apply_update(a.read()->encode_state_as_update()).has_value());

  std::vector<std::vector<std::uint8_t>> encoded;
  {
    auto txn = a.read().value();
    const SharedType block = std::get<SharedType>(*fragment.get(txn, 0));
    const std::vector<std::tuple<SharedType, std::uint64_t, std::int64_t>> cases = {
        {fragment, 1, 0}, {text, 3, 0}, {text, 3, -1}, {text, 5, 0}, {text, 5, -1}, {text, 0, -1}, {block, 0, 0},
        {fragment, 2, 0}};
    for (const auto& [type, index, assoc] : cases) {
      encoded.push_back(encode_relative_position(relative_position_from_index(txn, type, index, assoc)));
    }
  }
  std::vector<std::string> hex;
  for (const auto& bytes : encoded) hex.push_back(test::to_hex(bytes));
  // The first byte tells an item id (00), a root name (01) or a type's id (02); the last is the
  // association, with 41 for -1. Index 3 of the text is clock 2 + 3 = 5, hence 00090500, while -1
  // ties it to the letter before, clock 4. With no letter on the chosen side, the root's name
  // stands in, as for index 5 with 0.
  EXPECT_EQ(hex, (std::vector<std::string>{"00090100", "00090500", "00090441", "01017400", "00090641", "01017441",
                                           "02090000", "01017800"}));

  {
    auto txn = b.transact().value();
    Text tb = b.get_text("t").value();
    ASSERT_TRUE(tb.insert(txn, 0, "XY").has_value());
    // After "XY" the text is "XYhello", so this deletes "ll", clocks 4 and 5, which two of the
    // positions name.
    ASSERT_TRUE(tb.remove_range(txn, 4, 2).has_value());
    ASSERT_TRUE(b.get_xml_fragment("x")->insert_element(txn, 0, "block").has_value());
  }
  {
    // Not yet synced with b, so these edits are concurrent with those above.
    auto txn = a.transact().value();
    ASSERT_TRUE(fragment.remove_range(txn, 1, 1).has_value());
    ASSERT_TRUE(text.insert(txn, 5, "!").has_value());
  }
  ASSERT_TRUE(a.apply_update(b.read()->encode_state_as_update()).has_value());
  ASSERT_TRUE(b.apply_update(a.read()->encode_state_as_update()).has_value());
  for (Doc* doc : {&a, &b}) {
    std::vector<std::string> resolved;
    auto txn = doc->read().value();
    for (const auto& bytes : encoded) resolved.push_back(where(*doc, resolve(txn, decode_relative_position(bytes).value())));
    // Both hold "XYheo!" and two blocks. Positions on the deleted letters fall to the gap at 4.
    // The end of the text moves to 6, past the "!", while the one tied to "o" stays at 5.
    EXPECT_EQ(resolved, (std::vector<std::string>{"x:2:0", "t:4:0", "t:4:-1", "t:6:0", "t:5:-1", "t:0:-1", "?:0:0",
                                                  "x:2:0"}));
  }
}

TEST(RelativePosition, MalformedOrUnknownContentIsRefused) {
  EXPECT_EQ(decode_relative_position(test::from_hex("")).error(), Error::UnexpectedEnd);
  // No kind of position starts with 03.
  EXPECT_EQ(decode_relative_position(test::from_hex("0309")).error(), Error::InvalidPosition);
  EXPECT_EQ(decode_relative_position(test::from_hex("000901")).value().assoc, 0);  // no association written
  EXPECT_EQ(decode_relative_position(test::from_hex("0009010000")).error(), Error::TrailingBytes);
  // The name's length says one byte, and none follows.
  EXPECT_EQ(decode_relative_position(test::from_hex("0101")).error(), Error::UnexpectedEnd);

  Doc doc(1);
  auto txn = doc.read().value();
  // Content that has not arrived does not resolve.
  EXPECT_FALSE(resolve(txn, decode_relative_position(test::from_hex("00090100")).value()).has_value());
  EXPECT_FALSE(resolve(txn, decode_relative_position(test::from_hex("02090000")).value()).has_value());
}

}  // namespace
}  // namespace crdt
