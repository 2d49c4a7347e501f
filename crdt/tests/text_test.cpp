/*
 * Checks rich text through its delta, plain string and encoded update, with positions and lengths
 * counted in UTF-16 units. Each test makes its edits inside a writing transaction and compares the
 * result with literal JSON or bytes. The first four use one document, while the last passes
 * updates between two and watches the transactions the receiver runs. Client ids are fixed, since
 * they are part of the encoded bytes.
 */
#include <crdt/text.hpp>

#include <gtest/gtest.h>

#include <crdt/doc.hpp>
#include <crdt/testing/hex.hpp>

namespace crdt {
namespace {

// Opens a read transaction of its own for the one call; the tests use it only after the block
// holding their writing transaction has closed.
nlohmann::json delta_of(Doc& doc, const Text& text) { return delta_json(text.to_delta(doc.read().value())); }

TEST(Text, AstralCharactersCountTwoUnitsAndStayOneRun) {
  Doc doc(1);
  Text text = doc.get_text("t").value();
  {
    auto txn = doc.transact().value();
    ASSERT_TRUE(text.insert(txn, 0, "ab😀c", Attributes{{"bold", Any{true}}}).has_value());
  }
  auto txn = doc.read().value();
  // One unit each for a, b and c, plus two for the emoji's surrogate pair.
  EXPECT_EQ(text.length(txn), 5u);
  EXPECT_EQ(delta_json(text.to_delta(txn)), nlohmann::json::parse(R"([{"insert":"ab😀c","attributes":{"bold":true}}])"));
}

// The same edits on Yjs give these bytes: a format that cuts a surrogate pair turns both
// halves into U+FFFD, null removes an attribute, an embed counts one unit.
TEST(Text, FormattingEmbedsAndDeletionsMatchYjs) {
  Doc doc(1);
  Text text = doc.get_text("t").value();
  {
    auto txn = doc.transact().value();
    ASSERT_TRUE(text.insert(txn, 0, "ab😀c", Attributes{{"bold", Any{true}}}).has_value());
    // Units 1 and 2 are "b" and the first half of the emoji, so the range ends inside the pair.
    ASSERT_TRUE(text.format(txn, 1, 2, Attributes{{"bold", Any{nullptr}}, {"italic", Any{true}}}).has_value());
    // Index 5 is still the end, because formatting adds no length; the empty attributes keep "!"
    // out of the bold run.
    ASSERT_TRUE(text.insert(txn, 5, "!", Attributes{}).has_value());
    ASSERT_TRUE(text.insert_embed(txn, 1, Any{AnyObject{{"image", Any{"x.png"}}}},
                                  Attributes{{"link", Any{AnyObject{{"href", Any{"a"}}}}}})
                    .has_value());
    // Takes away the "a" in front of the embed, which leaves the embed first in the delta.
    ASSERT_TRUE(text.remove_range(txn, 0, 1).has_value());
  }
  EXPECT_EQ(delta_of(doc, text), nlohmann::json::parse(R"([
    {"insert":{"image":"x.png"},"attributes":{"link":{"href":"a"}}},
    {"insert":"b\ufffd","attributes":{"italic":true}},
    {"insert":"\ufffdc","attributes":{"bold":true}},
    {"insert":"!"}])"));
  const auto delta = text.to_delta(doc.read().value());
  EXPECT_TRUE(delta[0].is_embed());
  EXPECT_FALSE(delta[1].is_embed());
  EXPECT_EQ(test::to_hex(doc.read()->encode_state_as_update()),
            "010c010001010174028401010462efbfbd84010304efbfbd6386010504626f6c64046e756c6cc10101010201c6010701020669"
            "74616c69630474727565c60103010404626f6c640474727565c601090104066974616c6963046e756c6c8401060121c6010701"
            "08046c696e6b0c7b2268726566223a2261227dc5010c0108117b22696d616765223a22782e706e67227dc6010d0108046c696e"
            "6b046e756c6c01010200020701");
}

TEST(Text, InsertWithoutAttributesTakesTheFormattingInEffect) {
  Doc doc(1);
  Text text = doc.get_text("t").value();
  auto txn = doc.transact().value();
  ASSERT_TRUE(text.insert(txn, 0, "ac", Attributes{{"bold", Any{true}}}).has_value());
  // Leaving the attributes out differs from passing an empty set: here "b" becomes bold like its
  // neighbours, while the "e" below is plain.
  ASSERT_TRUE(text.insert(txn, 1, "b").has_value());
  ASSERT_TRUE(text.insert(txn, 3, "d").has_value());  // typing on at the end of a bold run
  ASSERT_TRUE(text.insert(txn, 4, "e", Attributes{}).has_value());
  EXPECT_EQ(delta_json(text.to_delta(txn)),
            nlohmann::json::parse(R"([{"insert":"abcd","attributes":{"bold":true}},{"insert":"e"}])"));
  EXPECT_EQ(text.to_string(txn), "abcde");
}

TEST(Text, RangesBeyondTheEndAreRefused) {
  Doc doc(1);
  Text text = doc.get_text("t").value();
  auto txn = doc.transact().value();
  ASSERT_TRUE(text.insert(txn, 0, "abc").has_value());
  EXPECT_EQ(text.insert(txn, 4, "x").error(), Error::IndexOutOfRange);
  // Starts inside the text but ends at 2 + 2 = 4, past the length of 3.
  EXPECT_EQ(text.remove_range(txn, 2, 2).error(), Error::IndexOutOfRange);
  EXPECT_EQ(text.format(txn, 1, 3, Attributes{{"bold", Any{true}}}).error(), Error::IndexOutOfRange);
  // An index equal to the length is still in range, and an empty string adds nothing.
  EXPECT_TRUE(text.insert(txn, 3, "").has_value());
  EXPECT_EQ(text.to_string(txn), "abc");
}

// A peer's update that leaves two formats of one key between the same characters makes the
// receiver remove the earlier one in a transaction of its own, as Yjs does.
TEST(Text, RedundantFormattingFromPeersIsCleanedUp) {
  Doc a(1);
  Doc b(2);
  Text ta = a.get_text("t").value();
  Text tb = b.get_text("t").value();
  {
    auto txn = a.transact().value();
    ASSERT_TRUE(ta.insert(txn, 0, "abc").has_value());
  }
  // Both documents must hold the same characters before either formats them, so that the two bold
  // marks are concurrent and cover the same range.
  ASSERT_TRUE(b.apply_update(a.read()->encode_state_as_update()).has_value());
  {
    auto txn = a.transact().value();
    ASSERT_TRUE(ta.format(txn, 0, 3, Attributes{{"bold", Any{true}}}).has_value());
  }
  {
    auto txn = b.transact().value();
    ASSERT_TRUE(tb.format(txn, 0, 3, Attributes{{"bold", Any{true}}}).has_value());
  }
  std::vector<bool> local;
  // Subscribed after b's own formatting, so that edit is not recorded.
  auto subscription = b.observe_after_transaction([&](const Transaction& txn) { local.push_back(txn.is_local()); });
  ASSERT_TRUE(b.apply_update(a.read()->encode_state_as_update()).has_value());
  // The applied update comes first and is not local; the cleanup follows as a local transaction.
  EXPECT_EQ(local, (std::vector<bool>{false, true}));
  EXPECT_EQ(delta_of(b, tb), nlohmann::json::parse(R"([{"insert":"abc","attributes":{"bold":true}}])"));
}

}  // namespace
}  // namespace crdt
