// Text sessions on the authority replica: each intent's effect, caret and patch batch,
// undo steps of typing, duplicate requests, the limits, anchors after another user's
// edit, and the helpers the intents are built from.
#include <gtest/gtest.h>

#include <crdt/any.hpp>
#include <crdt/doc.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/local_commit.hpp>
#include <varkel_core/yrs_map/text_intents.hpp>
#include <varkel_core/yrs_map/text_session.hpp>
#include "yrs_replica_fixtures.hpp"
#include "yrs_text_session_fixtures.hpp"

namespace varkel_core::yrs_map {
namespace {

using test::at;
using test::J;
using test::kinds;
using test::span;
using test::TextBoard;
using test::wire;
using text_anchor::LocalTextPoint;
using text_anchor::LocalTextSelection;
using text_intents::Local;
using text_intents::LocalTextIntent;
using text_intents::TextIntent;
using varkel_base::json::Json;
using Kind = ModelError::Kind;

// Runs every intent on a fresh board holding "ab" and "cd", then checks the result through the
// texts, the caret, the patch batch, the world's entities and a peer that gets the document's
// update.
TEST(TextIntents, EachIntentChangesTheTextMovesTheCaretAndPatchesTheBlockList) {
  text::StructuralBlock pasted_x{{{"X", Json::object()}}};
  text::StructuralBlock pasted_y{{{"Y", Json::object()}}};
  struct Case {
    const char* name;
    LocalTextIntent intent;
    std::vector<std::string> texts;
    // The first two values are the block and the offset within it, as in at().
    LocalTextPoint caret;
    // One letter per patch, in batch order. Joining blocks gives R before U, splitting one gives U
    // before I, and an empty string means a batch without patches.
    const char* patches;
  };
  const Case cases[] = {
      {"insert", {Local::InsertText{false, J(R"({"bold": true, "italic": false})"), span(0, 1, 0, 1), "X"}},
       {"aXb", "cd"}, {0, 2, 1}, "U"},
      {"insert over a range", {Local::InsertText{false, Json::object(), span(1, 1, 0, 1), "X"}}, {"aXd"}, {0, 2, 1}, "RU"},
      {"delete across blocks", {Local::Delete{span(0, 1, 1, 1)}}, {"ad"}, {0, 1, 1}, "RU"},
      {"split", {Local::SplitBlock{at(0, 1)}}, {"a", "b", "cd"}, {1, 0, 1}, "UI"},
      {"split at the end", {Local::SplitBlock{at(1, 2)}}, {"ab", "cd", ""}, {2, 0, 1}, "I"},
      {"merge backward", {Local::MergeBackward{1}}, {"abcd"}, {0, 2, 1}, "RU"},
      {"merge backward at the first block", {Local::MergeBackward{0}}, {"ab", "cd"}, {0, 0, 1}, ""},
      {"merge forward", {Local::MergeForward{0}}, {"abcd"}, {0, 2, 1}, "RU"},
      {"merge forward at the last block", {Local::MergeForward{1}}, {"ab", "cd"}, {1, 2, 1}, ""},
      {"block kind", {Local::SetBlockKind{{1}, text::BlockKind::Bullet}}, {"ab", "cd"}, {1, 0, 1}, "U"},
      {"indent", {Local::SetIndent{{0, 1}, 3}}, {"ab", "cd"}, {0, 0, 1}, "UU"},
      {"format", {Local::SetFormat{span(0, 1, 1, 1), "bold", Json(true)}}, {"ab", "cd"}, {1, 1, 1}, "UU"},
      {"paste blocks", {Local::InsertBlocks{at(0, 1), {pasted_x, pasted_y}}}, {"aX", "Yb", "cd"}, {1, 1, 1}, "UI"},
      {"paste nothing over a range", {Local::InsertBlocks{span(0, 0, 0, 1), {}}}, {"b", "cd"}, {0, 0, 1}, "U"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new board for each case keeps the expected texts and the revision numbers below
    // independent of the cases before it.
    TextBoard board({"ab", "cd"});
    // Taken before the intent runs, to be compared at the end with the commit's own before
    // snapshot.
    const Json before = board.snapshot();
    auto commit = board.apply(c.intent);
    ASSERT_TRUE(commit.has_value()) << message(commit.error().error);
    EXPECT_EQ(board.texts(), c.texts);
    EXPECT_EQ(board.caret(*commit), c.caret);
    EXPECT_EQ(kinds(commit->batch), c.patches);
    EXPECT_EQ(commit->batch.base_revision, 0u);
    // The revision goes up by one even when the batch is empty, as it is for a merge backward at
    // the first block.
    EXPECT_EQ(commit->batch.revision, 1u);
    // The selection is collapsed after every intent, also after formatting a range, where the
    // caret stays at the range's end.
    EXPECT_EQ(commit->selection.anchor, commit->selection.head);
    // The world's entities have to match an index built afresh from the snapshot after the edit,
    // so a missing or surplus change shows up here.
    EXPECT_EQ(board.world.entities, entity_index::index(commit->after->to_json()));
    // The update carries the whole edit.
    test::Peer peer(test::base_of({}, &test::kVersion2));
    ASSERT_TRUE(peer.doc.apply_update(test::whole_update(board.replica.shadow().doc())));
    EXPECT_EQ(projection::doc_to_snapshot(peer.doc).value(), commit->after->to_json());
    EXPECT_EQ(board.snapshot(), commit->after->to_json());
    // The before snapshot must still show the state from before the intent, even though the edit
    // has been made.
    EXPECT_EQ(before, commit->before->to_json());
  }
  // The run attributes of the insertion: null and false are left out.
  TextBoard board({"ab", "cd"});
  ASSERT_TRUE(board.apply({Local::InsertText{false, J(R"({"bold": true, "italic": false})"), at(0, 2), "X"}}));
  EXPECT_EQ(board.blocks()[0].runs.back().attributes, J(R"({"bold": true})"));
}

// Types a, b and c with 100 on the clock after each letter, once without a break and once with a
// block split before b.
TEST(TextIntents, TypingWithinTheCaptureTimeoutIsOneUndoStepUntilABlockSplits) {
  for (const bool split : {false, true}) {
    TextBoard board({""});
    // Counted after the board is set up, so steps that the setup may have left do not enter the
    // result.
    const auto steps = board.replica.history().undo_stack().size();
    std::uint32_t block = 0;
    std::uint32_t offset = 0;
    for (const char* letter : {"a", "b", "c"}) {
      // Compared as std::string because comparing two const char pointers would compare addresses
      // and not letters.
      if (split && std::string(letter) == "b") {
        ASSERT_TRUE(board.apply({Local::SplitBlock{at(block, offset)}}));
        // The split leaves the caret at the start of the new block, so typing goes on at offset 0
        // of the next index.
        ++block;
        offset = 0;
      }
      ASSERT_TRUE(board.apply({Local::InsertText{false, Json::object(), at(block, offset++), letter}}));
      board.clock->advance(100);
    }
    // With the split there are three steps: a, the split itself, and b together with c. Without it
    // all three letters share one.
    EXPECT_EQ(board.replica.history().undo_stack().size() - steps, split ? 3u : 1u);
  }
}

TEST(TextIntents, TheLastRequestIsReplayedAndOthersAreDuplicates) {
  TextBoard board({"ab"});
  // Anchored once and sent twice, so the second call carries exactly the same intent as the first.
  const TextIntent typed = board.anchor({Local::InsertText{false, Json::object(), at(0, 0), "x"}});
  auto first = text_session::apply_text_intent(board.replica, board.session, board.epoch, 1, typed);
  ASSERT_TRUE(first.has_value());
  // Taken after the first commit; the replay has to leave it as it is.
  const auto state = board.state();
  auto again = text_session::apply_text_intent(board.replica, board.session, board.epoch, 1, typed);
  ASSERT_TRUE(again.has_value());
  // The replay answers with the first commit's update and revision, so a client that missed the
  // reply gets the same one again.
  EXPECT_EQ(again->update, first->update);
  EXPECT_EQ(again->batch.revision, first->batch.revision);
  EXPECT_EQ(board.state(), state);
  EXPECT_EQ(board.texts(), std::vector<std::string>{"xab"});

  // A different intent, which would delete the x that was just typed.
  const TextIntent other = board.anchor({Local::Delete{span(0, 0, 0, 1)}});
  // Number 1 was the last one used, but with another intent it is no replay; number 0 lies before
  // it. Both are refused, and the error carries the number.
  for (const std::uint64_t request : {1, 0}) {
    auto duplicate = text_session::apply_text_intent(board.replica, board.session, board.epoch, request, other);
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_EQ(duplicate.error().error, ModelError::of(Kind::DuplicateTextRequest, std::to_string(request)));
    EXPECT_EQ(message(duplicate.error().error), "duplicate or out-of-order text request " + std::to_string(request));
  }
  // Still open; a wrong epoch closes it.
  EXPECT_TRUE(text_session::apply_text_intent(board.replica, board.session, board.epoch, 2, other));
  // The epoch is checked as well as the request number: 3 would be the next number in order, yet
  // the call fails.
  auto stale = text_session::apply_text_intent(board.replica, board.session, board.epoch + 1, 3, other);
  EXPECT_EQ(stale.error().error, ModelError::of(Kind::StaleTextSession));
  // Even the right epoch no longer helps, because the stale call has closed the session.
  EXPECT_FALSE(text_session::apply_text_intent(board.replica, board.session, board.epoch, 3, other));
}

TEST(TextIntents, IndentLimitsAndBlockKinds) {
  TextBoard board({"ab", "cd"});
  const auto state = board.state();
  auto refused = board.apply({Local::SetIndent{{0}, 9}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().error, ModelError::of(Kind::StructuralTextLimit, "indent"));
  // A refused intent has no update to send on, and the state comparison below confirms that
  // nothing was written.
  EXPECT_TRUE(refused.error().update.empty());
  EXPECT_EQ(board.state(), state);

  // The session stayed open.
  ASSERT_TRUE(board.apply({Local::SetIndent{{0, 1}, 2}}));
  ASSERT_TRUE(board.apply({Local::SetIndent{{0}, 0}}));
  EXPECT_EQ(board.blocks()[0].indent, 0);
  // Looks at the stored element and not at the block that was read, since an absent indent and a
  // stored 0 would both read as 0. Setting indent 0 has to remove the attribute.
  EXPECT_EQ(board.with_content([](const auto& txn, const auto& content) {
    return text::block_at(txn, content, 0).value().element.get_attribute(txn, "indent").has_value();
  }), false);
  ASSERT_TRUE(board.apply({Local::SetBlockKind{{1}, text::BlockKind::Bullet}}));
  EXPECT_EQ(board.blocks()[1].indent, 2);
  // Changing the kind to Bullet kept the indent of 2; changing it to Paragraph resets it to 0.
  ASSERT_TRUE(board.apply({Local::SetBlockKind{{1}, text::BlockKind::Paragraph}}));
  EXPECT_EQ(board.blocks()[1].indent, 0);
  EXPECT_EQ(board.blocks()[1].kind, text::BlockKind::Paragraph);
}

TEST(TextIntents, AnInsertionPastTheLengthLimitIsRefusedBeforeAnythingIsWritten) {
  // Exactly at the limit, so one more character is already too many.
  TextBoard board({std::string(text_intents::kMaxTextLength, 'a')});
  const auto state = board.state();
  const auto steps = board.replica.history().undo_stack().size();
  auto refused = board.apply({Local::InsertText{false, Json::object(), at(0, 0), "b"}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().error, ModelError::of(Kind::StructuralTextLimit, "text length"));
  EXPECT_EQ(message(refused.error().error), "structural text limit exceeded: text length");
  EXPECT_TRUE(refused.error().update.empty());
  EXPECT_EQ(board.state(), state);
  // The refusal must not leave an undo step behind either.
  EXPECT_EQ(board.replica.history().undo_stack().size(), steps);
  // Replacing a character keeps the length: allowed, and the session is still open.
  EXPECT_TRUE(board.apply({Local::InsertText{false, Json::object(), span(0, 0, 0, 1), "b"}}));

  // Another user took the text past the limit: it may shrink here, not grow.
  test::Peer peer(test::whole_update(board.replica.shadow().doc()));
  // Writes straight into the shared text, past the checks an intent goes through: from the
  // component instance to its content, the first block and that block's text child.
  const auto update = peer.edit([](crdt::Transaction& txn, crdt::Map entities) {
    auto instance = test::instance(txn, entities, wire(7), "text.content");
    auto content = std::get<crdt::SharedType>(*instance.get(txn, "content")).as_xml_fragment().value();
    auto text = std::get<crdt::SharedType>(*content.get(txn, 0)).as_xml_element().value();
    ASSERT_TRUE(std::get<crdt::SharedType>(*text.get(txn, 0)).as_xml_text()->insert(txn, 0, "cc"));
  });
  // A remote update is taken in even though the text is now two characters over the limit.
  ASSERT_TRUE(text_session::apply_remote_text_update(board.replica, update));
  EXPECT_EQ(board.apply({Local::InsertText{false, Json::object(), at(0, 0), "d"}}).error().error,
            ModelError::of(Kind::StructuralTextLimit, "text length"));
  // Deleting one character leaves the text one over the limit. It is allowed all the same, because
  // the edit makes the text shorter.
  EXPECT_TRUE(board.apply({Local::Delete{span(0, 0, 0, 1)}}));
}

TEST(TextIntents, AFormattingValueNestedTooDeepIsRefusedBeforeAnythingIsWritten) {
  // One more than the depth the document library allows for a value.
  const Json deep = test::nested(crdt::kMaxAnyDepth + 1);
  const text::StructuralBlock pasted{{{"X", Json{{"color", deep}}}}};
  // Every intent covers a range. If the depth were checked only after the range had been cut, the
  // "a" would be gone and the state comparison below would fail. One pasted block and two are both
  // tried because a paste of one stays within its block while a paste of two splits it.
  const LocalTextIntent intents[] = {
      {Local::InsertText{false, Json{{"color", deep}}, span(0, 0, 0, 1), "X"}},
      {Local::SetFormat{span(0, 0, 0, 1), "color", deep}},
      {Local::InsertBlocks{span(0, 0, 0, 1), {pasted}}},
      {Local::InsertBlocks{span(0, 0, 0, 1), {pasted, pasted}}},
  };
  for (const LocalTextIntent& intent : intents) {
    SCOPED_TRACE(intent.value.index());
    TextBoard board({"ab", "cd"});
    // Copied before the refused intent, so the peer knows nothing of what happens on the board
    // afterwards.
    test::Peer peer(test::whole_update(board.replica.shadow().doc()));
    const auto state = board.state();
    auto refused = board.apply(intent);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().error, ModelError::from({mapping::MappingError::Kind::NestingTooDeep, {}}));
    EXPECT_TRUE(refused.error().update.empty());
    EXPECT_EQ(board.state(), state);
    // The session is still open, and its next edit integrates at the peer at once.
    auto next = board.apply({Local::InsertText{false, Json::object(), at(0, 0), "Z"}});
    ASSERT_TRUE(next.has_value()) << message(next.error().error);
    // Were part of the refused edit left in the document, this update would build on changes the
    // peer never got. It would then wait for them, and the snapshots below would differ.
    ASSERT_TRUE(peer.doc.apply_update(next->update));
    EXPECT_EQ(projection::doc_to_snapshot(peer.doc).value(), board.snapshot());
  }
}

// Two replicas of one text: b opened on the update that spawned a's.
struct TwoTexts {
  explicit TwoTexts(const std::vector<std::string>& texts)
      : a(test::base_of({}, &test::kVersion2), 5), b(test::base_of({}, &test::kVersion2), 6) {
    // b has to hold the text before either board opens a session on it, and it gets it through the
    // update from a, so both boards share the same items.
    receive(b, a.spawn_text(texts));
    a.open();
    b.open();
  }
  // Merges the update into the replica and then applies the resulting commands to the board's
  // world, which would otherwise lag behind. A failed ASSERT_TRUE returns from this helper only;
  // the caller goes on.
  static void receive(TextBoard& board, const std::vector<std::uint8_t>& update) {
    auto outcome = text_session::apply_remote_text_update(board.replica, update);
    ASSERT_TRUE(outcome.has_value()) << message(outcome.error());
    board.world.apply(outcome->outcome.commands);
  }
  TextBoard a;
  TextBoard b;
};

TEST(TextIntents, APasteOfOneBlockLeavesAConcurrentInsertionInItsTailInPlace) {
  TwoTexts two({"abcdef"});
  auto pasted = two.a.apply({Local::InsertBlocks{at(0, 2), {text::StructuralBlock{{{"P", J(R"({"bold": true})")}}}}}});
  ASSERT_TRUE(pasted.has_value()) << message(pasted.error().error);
  // P went in after "ab", so the caret stands behind it at offset 3.
  EXPECT_EQ(two.a.caret(*pasted), (LocalTextPoint{0, 3, 1}));
  EXPECT_EQ(kinds(pasted->batch), "U");
  // b has not seen the paste yet: its text is still "abcdef", and Z goes between d and e.
  auto typed = two.b.apply({Local::InsertText{false, Json::object(), at(0, 4), "Z"}});
  ASSERT_TRUE(typed.has_value()) << message(typed.error().error);
  TwoTexts::receive(two.a, typed->update);
  TwoTexts::receive(two.b, pasted->update);
  for (TextBoard* board : {&two.a, &two.b}) {
    // The paste must insert P without rewriting the tail. Had "cdef" been deleted and inserted
    // again, Z would no longer stand between d and e.
    EXPECT_EQ(board->texts(), std::vector<std::string>{"abPcdZef"});
    // The runs are "ab", "P" and "cdZef", so index 1 is the pasted one. Its bold has not spread to
    // its neighbours.
    EXPECT_EQ(board->blocks()[0].runs[1].attributes, J(R"({"bold": true})"));
  }
  EXPECT_EQ(two.a.snapshot(), two.b.snapshot());
}

TEST(TextIntents, AFormatAttributeNamedTextNeverReplacesTheCharactersOfItsRun) {
  TwoTexts two({"abcd"});
  test::Peer peer(test::whole_update(two.a.replica.shadow().doc()));
  const auto formatted = peer.edit([](crdt::Transaction& txn, crdt::Map entities) {
    auto instance = test::instance(txn, entities, wire(7), "text.content");
    auto content = std::get<crdt::SharedType>(*instance.get(txn, "content")).as_xml_fragment().value();
    auto block = std::get<crdt::SharedType>(*content.get(txn, 0)).as_xml_element().value();
    crdt::Attributes attributes;
    // In the projected span the characters themselves sit under the key text, so this attribute
    // would collide with them.
    attributes.set("text", crdt::Any{"X"});
    attributes.set("bold", crdt::Any{true});
    ASSERT_TRUE(std::get<crdt::SharedType>(*block.get(txn, 0)).as_xml_text()->format(txn, 1, 2, attributes));
  });
  for (TextBoard* board : {&two.a, &two.b}) {
    TwoTexts::receive(*board, formatted);
    // Formatting two characters from offset 1 covers "bc". That span keeps its characters and
    // gains bold, and the value X does not appear.
    EXPECT_EQ(board->world.entities.at(wire(7)).at("text.content")["blocks"],
              J(R"([{"type": "paragraph", "spans": [{"text": "a"}, {"bold": true, "text": "bc"}, {"text": "d"}]}])"));
  }
}

TEST(TextIntents, Utf16OffsetsSlicesAndPatches) {
  // The literal is split before b because b is a hex digit and would otherwise be read as part of
  // the last escape. The text has four UTF-16 units in six bytes: one for a, four for the emoji,
  // one for b.
  const std::string text = "a\xF0\x9F\x98\x80" "b";  // a, one character beyond the basic plane, b
  EXPECT_EQ(text_intents::utf16_to_byte(text, 0).value(), 0u);
  EXPECT_EQ(text_intents::utf16_to_byte(text, 1).value(), 1u);
  EXPECT_EQ(text_intents::utf16_to_byte(text, 3).value(), 5u);
  // The offset behind the last character is valid and gives the byte length.
  EXPECT_EQ(text_intents::utf16_to_byte(text, 4).value(), 6u);
  // Offset 2 falls between the two halves of the emoji, where no character begins, so it is
  // refused and not rounded.
  EXPECT_EQ(text_intents::utf16_to_byte(text, 2).error(), ModelError::of(Kind::UnresolvedTextPosition));
  EXPECT_FALSE(text_intents::utf16_to_byte(text, 5).has_value());

  const std::vector<text::TextRun> runs = {{"ab", J(R"({"bold": true})")}, {"cd", Json::object()}, {"ef", Json::object()}};
  // The range from 1 up to but not including 3 covers "b" and "c". The slice cuts inside two runs,
  // keeps the attributes of each piece and drops the run "ef".
  const std::vector<text::TextRun> sliced = text_intents::slice_runs(runs, 1, 3).value();
  EXPECT_EQ(sliced, (std::vector<text::TextRun>{{"b", J(R"({"bold": true})")}, {"c", Json::object()}}));

  TextBoard board({"ab", "cd"});
  const auto& blocks = board.replica.text().sessions.at(board.session).blocks;
  // Comparing a list with itself gives no patches, but the batch still leads from revision 7 to 8.
  const auto same = text_patches::patches(1, 2, 7, blocks, blocks);
  EXPECT_TRUE(same.patches.empty());
  EXPECT_EQ(same.base_revision, 7u);
  EXPECT_EQ(same.revision, 8u);
}

TEST(TextIntents, SessionsAreLimitedAndNeedOneStructuralTextComponent) {
  TextBoard board({"ab"});
  // Counting starts from the sessions the board already has, so the loop stops exactly at the
  // limit.
  for (std::size_t i = board.replica.text().sessions.size(); i < text_authority::kMaxSessions; ++i) {
    ASSERT_TRUE(text_session::open_text_session(board.replica, wire(7), at(0, 0)));
  }
  auto refused = text_session::open_text_session(board.replica, wire(7), at(0, 0));
  EXPECT_EQ(refused.error(), ModelError::of(Kind::StructuralTextLimit, "active sessions"));
  // Offset 3 lies past the end of "ab", yet the limit is what gets reported: sessions are counted
  // before the position is resolved.
  EXPECT_EQ(text_session::open_text_session(board.replica, wire(7), at(0, 3)).error(),
            ModelError::of(Kind::StructuralTextLimit, "active sessions"));
  // With the sessions gone the same call gets past the limit and fails on its position.
  board.replica.text().sessions.clear();
  EXPECT_EQ(text_session::open_text_session(board.replica, wire(7), at(0, 3)).error(),
            ModelError::of(Kind::UnresolvedTextPosition));
}

}  // namespace
}  // namespace varkel_core::yrs_map
