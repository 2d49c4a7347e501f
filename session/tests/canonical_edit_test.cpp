// Undo, redo and native text on a canonical board of the local service: each step made in
// the replica, then in the world, then sent; the keys that become text intents; clicks
// counted; a read-only board.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/captured_log.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text_session.hpp>
#include <crdt/map.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_session/board_api.hpp>
#include <varkel_session/canonical.hpp>
#include <varkel_session/clipboard.hpp>
#include <varkel_session/controls.hpp>
#include <varkel_session/input_state.hpp>

#include "service_user.hpp"

namespace canonical_edit_tests {

namespace fs = std::filesystem;
namespace realtime = varkel_client::realtime;
namespace world_command = varkel_core::world_command;
namespace canonical = varkel_session::canonical;
namespace controls = varkel_session::controls;
namespace text_intents = varkel_core::yrs_map::text_intents;
using varkel_base::json::Json;
using varkel_client::testing::run;
using varkel_core::entity::EntityId;
using varkel_core::input::Modifiers;
using varkel_core::input::PointerKind;
using varkel_core::text::CanonicalTextEditContext;
using varkel_core::text::StructuralBlock;
using varkel_core::text::TextPoint;

constexpr const char* kBoard = "b-roadmap";
// Both shapes are on the board as the service delivers it, so tests look them up without making
// them. An id has 1 in its high 32 bits and a number in the low 32; kBox uses 3900 and add_text
// 4000 + index, which keeps the elements a test makes clear of these two.
constexpr std::uint64_t kFirstShape = (std::uint64_t{1} << 32) | 1;
constexpr std::uint64_t kSecondShape = (std::uint64_t{1} << 32) | 2;
constexpr std::uint64_t kBox = (std::uint64_t{1} << 32) | 3900;

// A board of the service whose commits stay in a queue of the test's.
class CanonicalEdit : public ::testing::Test {
 protected:
  // Loads the board the way a client does, by fetch and then load, but swaps in a queue whose
  // receiving end the fixture holds. A commit then stays in the queue until a test takes it out
  // and looks at it.
  void SetUp() override {
    auto record = run(varkel_session::board_fetch::fetch_state(user.state, kBoard));
    ASSERT_TRUE(record.has_value()) << varkel_base::message(record.error());
    auto loaded = varkel_session::board_load::load_board(std::move(*record), {std::nullopt, "Anna"});
    ASSERT_TRUE(loaded.has_value()) << varkel_base::message(loaded.error());
    auto [tx, rx] = realtime::make_queue<realtime::Outgoing>();
    // The queue has to be in place before the board is moved into user.boards two lines down,
    // because loaded is a moved-from value after that.
    loaded->commit_outgoing = std::move(tx);
    sent.emplace(std::move(rx));
    user.boards.add(std::move(*loaded));
    user.boards.set_active(kBoard);
  }

  // The result of find is dereferenced unchecked, which holds once SetUp has added the board under
  // kBoard.
  varkel_session::board_load::BoardHost& board() { return *user.boards.find(kBoard); }
  varkel_editor::host::RenderHost& host() { return *board().host; }
  // The pointer to the board's slot is followed here, and the optional inside it is handed on by
  // reference. Tests see the slot change under them as sessions open and close, so one that needs
  // the earlier session has to copy it.
  std::optional<canonical::NativeTextSession>& session() { return *user.boards.native_text_session(kBoard); }
  // Empties the queue and keeps the commits, dropping items of other kinds. Each call returns what
  // came since the one before, so a test calls it and throws the result away after its
  // preparations to count its own commits from zero.
  std::vector<realtime::OutgoingCommit> sent_commits() {
    std::vector<realtime::OutgoingCommit> commits;
    while (auto item = sent->try_pop()) {
      if (auto* commit = std::get_if<realtime::Commit>(&*item)) commits.push_back(std::move(commit->commit));
    }
    return commits;
  }
  // Turns a synced id into the world's entity. The lookup is dereferenced, so the id must be bound
  // and its entity still alive.
  EntityId local(std::uint64_t synced) { return *host().world.lookup_synced({synced}); }
  // Reads the replica's record and not the world. Together with x_in_world it shows whether a step
  // reached both sides; at() throws if the element or its transform is missing.
  double x_in_document(std::uint64_t synced) {
    return board().replica->known().at(synced).at("transform")["position"][0].get<double>();
  }
  // Without a Transform the result is NaN, which equals no number, so an EXPECT_EQ on it fails
  // instead of matching by chance.
  double x_in_world(std::uint64_t synced) {
    const auto* placed = host().world.get<varkel_core::components::Transform>(local(synced));
    return placed != nullptr ? placed->position.x : std::nan("");
  }
  // An element placed by its "transform" record, in the document.
  std::uint64_t add_box() {
    // The entity is built from the same 64 bits as the synced id it is bound to below.
    const EntityId entity = *EntityId::from_bits(kBox);
    world_command::WorldCommand spawn;
    spawn.value = world_command::Spawn{
        entity,
        {Json{{"type", "entity_type"}, {"entity_type", "shape-element"}},
         Json{{"type", "transform"}, {"position", {7.0, 7.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}};
    edit(spawn);
    // local() finds the entity through this binding, so it has to exist before a test asks for
    // kBox. The commits of the spawn are then thrown away, and a test starts with an empty queue.
    host().world.bind_synced(entity, {kBox});
    (void)sent_commits();
    return kBox;
  }
  // An edit as a tool makes it, written into the document by the next frame.
  void edit(const world_command::WorldCommand& command) {
    // The command changes the world at once, the flush hands on the host's waiting events, and
    // user.step() runs the frame that writes them into the document. Without the step the document
    // would still hold the old state when the test reads it.
    host().apply_world_commands(std::span(&command, 1));
    host().flush_ui_events();
    // A failed ASSERT in a helper returns from the helper alone; the test that called it goes on,
    // already marked as failed.
    ASSERT_TRUE(user.step());
  }
  // A text box with the blocks' texts, in the document, opened for editing with the caret
  // at (block, offset).
  EntityId add_text(std::uint32_t index, const std::vector<std::string>& blocks, std::uint32_t block,
                    std::uint32_t offset) {
    // The index keeps boxes apart, in their ids and in their x: index 1 gives the low half 4001
    // and x 10, index 2 gives 4002 and x 20. Two boxes in one test need different indexes.
    const EntityId entity = *EntityId::from_bits((std::uint64_t{1} << 32) | (4000 + index));
    Json list = Json::array();
    // Each text becomes a paragraph with a single span, so an empty string gives a block that
    // exists and holds no characters.
    for (const auto& text : blocks) list.push_back({{"type", "paragraph"}, {"spans", {{{"text", text}}}}});
    world_command::WorldCommand spawn;
    spawn.value = world_command::Spawn{
        entity, {Json{{"type", "text.content"}, {"x", 10.0 * index}, {"y", 400.0}, {"width", 300.0}, {"blocks", list}}}};
    edit(spawn);
    // As the text tool's spawn gets its id once the service has given the client its ordinal.
    host().world.bind_synced(entity, {entity.to_bits()});
    // Editing is opened last, when the element is in the document and has its synced id, since the
    // text steps address it by that id.
    open_for_editing(entity, block, offset);
    return entity;
  }
  // Can be called again for an element already open, which tests use to move the caret or to drop
  // a selected range.
  void open_for_editing(EntityId entity, std::uint32_t block, std::uint32_t offset) {
    EXPECT_TRUE(varkel_editor::host::selection_state::start_seeded_edit(host(), entity, std::nullopt));
    const TextPoint caret{block, offset, true};
    // The same point as anchor and focus makes a caret. Tests that need a range call this setter
    // themselves with two different points.
    EXPECT_TRUE(host().bounds_providers->set_canonical_text_selection(host().world, entity, caret, caret));
  }
  // The text of the element's blocks as the document holds them; the world shows the same.
  std::vector<std::string> document_text(EntityId entity) {
    // Reads the blocks out of the replica's document inside one read transaction, and compares
    // each with what the world's text context shows. A test that checks the returned texts
    // therefore checks both sides with one call.
    auto& replica = *board().replica;
    const auto txn = replica.shadow().doc().read();
    const auto entities = crdt::find_root_map(*txn, varkel_core::yrs_map::kEntitiesRoot);
    const auto content = varkel_core::yrs_map::text::find_content(*txn, *entities, host().world.synced_of(entity)->value, "text.content");
    const auto blocks = varkel_core::yrs_map::text::read_blocks(*txn, content->content);
    // The context is asked for by element, so this also works for a box that is no longer the one
    // being edited.
    const auto shown = host().bounds_providers->canonical_text_edit_context(host().world, entity);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < blocks->size(); ++i) {
      std::string text;
      // A block's text is split into runs where its attributes change, so the pieces are joined
      // before comparing. Formatting alone makes no difference here.
      for (const auto& piece : (*blocks)[i].runs) text += piece.text;
      std::string seen;
      if (shown && i < shown->blocks.size()) {
        for (const auto& piece : shown->blocks[i].runs) seen += piece.text;
      }
      // A missing context or block leaves seen empty, which shows up as a mismatch for a block
      // that has text. EXPECT lets the remaining blocks be compared as well.
      EXPECT_EQ(seen, text) << "block " << i << " as the world shows it";
      texts.push_back(text);
    }
    return texts;
  }
  // One key stroke, press and release. The characters to insert come with the press in text, while
  // code names the key, so the two need not agree: the tests type "h" with the code KeyA.
  void type(const std::string& code, const std::string& text, Modifiers modifiers = {}) {
    // The modifiers live in the shared input state and would stay there after the stroke. Setting
    // them each time, to none by default, keeps one stroke from affecting the next.
    user.boards.input().modifiers = modifiers;
    controls::queue_key(user.boards, true, code, text);
    controls::queue_key(user.boards, false, code, "");
  }

  // The order of these members matters, since they are destroyed in reverse. The user is built
  // from the service and root, and goes away before the guard of the directory and before the
  // service.
  varkel_client::testing::Service service;
  // The process id in the name keeps test processes running side by side out of each other's
  // directory.
  fs::path root = fs::temp_directory_path() / ("varkel-canonical-edit-" + std::to_string(::getpid()));
  varkel_base::testing::RemovedAtEnd removed{root};
  session_tests::ServiceUser user{service, "anna@example.test", "anna-dev-password", "u-anna", root};
  // Optional because the queue is made in SetUp, and because a test can reset it: destroying the
  // receiver closes the channel, and the next send fails.
  std::optional<realtime::Receiver<realtime::Outgoing>> sent;
};

// Replaces the whole transform, so y becomes 0 along with the new x. The tests that use it compare
// x alone.
world_command::WorldCommand moved(EntityId entity, double x) {
  world_command::WorldCommand command;
  command.value = world_command::SetComponent{
      entity, Json{{"type", "transform"}, {"position", {x, 0.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}};
  return command;
}

// ---- history ----

TEST_F(CanonicalEdit, AnEmptyHistoryUndoesNothingAndSendsNothing) {
  // Nothing to undo is an ordinary result, HistoryStep::None, and not an error. The redo after it
  // goes through the board API, and neither of the two may send a commit or ask for a reload.
  const auto undone = canonical::emit_canonical_history(board(), false);
  ASSERT_TRUE(undone.has_value()) << canonical::message(undone.error());
  EXPECT_EQ(*undone, canonical::HistoryStep::None);
  varkel_session::board_api::redo(user.boards);
  EXPECT_TRUE(sent_commits().empty());
  EXPECT_TRUE(user.state.drain_resync_requests().empty());
}

TEST_F(CanonicalEdit, UndoAndRedoMoveTheWorldAndTheDocumentAndLeaveAsCommits) {
  const auto box = add_box();
  // Gives the history its one step, from x 7 to x 555. Undo must bring back 7 and redo 555, in the
  // document and in the world alike.
  edit(moved(local(box), 555.0));
  ASSERT_EQ(x_in_document(box), 555.0);
  (void)sent_commits();
  varkel_session::board_api::undo(user.boards);
  EXPECT_EQ(x_in_document(box), 7.0);
  EXPECT_EQ(x_in_world(box), 7.0);
  varkel_session::board_api::redo(user.boards);
  EXPECT_EQ(x_in_document(box), 555.0);
  EXPECT_EQ(x_in_world(box), 555.0);
  const auto commits = sent_commits();
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[0].payload["intent"], "undo");
  EXPECT_EQ(commits[1].payload["intent"], "redo");
  // Undo and redo travel as ordinary world commits. The event id stands both on the envelope and
  // in the payload and has to be the same, and the document update has to name this client's own
  // id as its writer.
  for (const auto& commit : commits) {
    EXPECT_EQ(commit.event_type, "world_commit");
    EXPECT_EQ(commit.client_event_id, commit.payload["client_event_id"].get<std::string>());
    EXPECT_EQ(commit.payload["actions"].size(), 1u);
    // An ASSERT, because the next line dereferences the update.
    ASSERT_TRUE(commit.yrs.has_value());
    EXPECT_EQ(commit.yrs->writer_client_id, board().client_band_id);
  }
}

TEST_F(CanonicalEdit, UndoSelectsWhatIsLeftOfTheSelectionItRestores) {
  // The edit was made with both shapes selected; one of them is gone by the undo.
  user.boards.events().shadow_local_commits.push_back(
      {kBoard,
       {{"actions", {{{"forward", {world_command::to_json(moved(*EntityId::from_bits(kFirstShape), 77.0))}}}}},
        {"history_selection_before", {kFirstShape, kSecondShape}},
        {"client_event_id", "t:1"}}});
  // The frame takes the commit queued by hand above into the document and the history. It moves
  // the first shape, but names both shapes as the selection before the edit.
  ASSERT_TRUE(user.step());
  // The second shape is removed from the world after the history step was recorded. The step still
  // names it, so the undo has to leave out an id that no longer leads to an entity.
  varkel_core::entity_utils::despawn_with_registry(host().world, *board().registry, local(kSecondShape));
  // The entity is looked up before the undo, so the comparison below does not depend on what the
  // undo does to the binding.
  const EntityId first = local(kFirstShape);
  varkel_session::board_api::undo(user.boards);
  EXPECT_EQ(host().preview().selection, std::vector{first});
}

TEST_F(CanonicalEdit, AnEditStillWaitingIsTheStepUndone) {
  const auto box = add_box();
  // The arrow key acts on the selection, so the box must be selected before the key is sent.
  varkel_editor::host::selection_state::select_entity(host(), local(box));
  // A nudge from the keyboard waits in the host, then for the next frame's commit.
  user.boards.apply_input_now(varkel_core::input::Key{"ArrowRight", "ArrowRight", false, false, {}});
  // Shows that the nudge has reached the world. No frame has run since the key, so its commit is
  // still waiting when undo is called.
  ASSERT_NE(x_in_world(box), 7.0);
  varkel_session::board_api::undo(user.boards);
  EXPECT_EQ(x_in_document(box), 7.0);
  EXPECT_EQ(x_in_world(box), 7.0);
  // A further frame must not bring the nudge back: had undo left the waiting edit in place, this
  // step would write it into the document.
  ASSERT_TRUE(user.step());
  EXPECT_EQ(x_in_document(box), 7.0);
  EXPECT_EQ(x_in_world(box), 7.0);
}

TEST_F(CanonicalEdit, AStepThatCannotBeSentQueuesTheBoardForAReload) {
  // An edit is needed first, because with an empty history undo would have nothing to send and
  // could not fail.
  edit(moved(local(add_box()), 321.0));
  sent.reset();  // the realtime task has gone
  varkel_base::testing::CapturedLog log("varkel::board::board_api", spdlog::level::err);
  varkel_session::board_api::undo(user.boards);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"canonical desktop undo failed: canonical desktop outgoing channel closed"});
  // The step was made in the replica and the world before the send failed, so this client now
  // holds a state the service has not been given. The board is queued once, and a reload brings
  // the two together again.
  EXPECT_EQ(user.state.drain_resync_requests(), std::vector<std::string>{kBoard});
}

// ---- native text ----

TEST_F(CanonicalEdit, TypedTextIsOneUndoStepAndNumbersItsRequests) {
  // The caret stands after the "c", so the letters typed below are appended.
  const EntityId text = add_text(1, {"abc"}, 0, 3);
  EXPECT_EQ(controls::editing_selected_text(user.boards), std::nullopt);
  // A caret has no selected text, hence the nullopt above. The range from 1 to 3 in "abc" gives
  // "bc".
  EXPECT_TRUE(host().bounds_providers->set_canonical_text_selection(host().world, text, {0, 1, true}, {0, 3, true}));
  EXPECT_EQ(controls::editing_selected_text(user.boards), "bc");
  // Puts the caret back at the end; with the range still selected, the first letter would replace
  // "bc".
  open_for_editing(text, 0, 3);
  (void)sent_commits();
  // Frames run between the keys, as in the window.
  for (const char* letter : {"h", "é", "l", "l", "o"}) {
    // The code is the same for all five strokes, so the letters in the result can come from the
    // text argument alone.
    type("KeyA", letter);
    ASSERT_TRUE(user.step());
  }
  EXPECT_EQ(document_text(text), std::vector<std::string>{"abchéllo"});
  ASSERT_TRUE(session().has_value());
  // The number starts at 1 and rises by one with each commit of the session, so five letters leave
  // it at 6.
  EXPECT_EQ(session()->request_seq, 6u);
  auto commits = sent_commits();
  ASSERT_EQ(commits.size(), 5u);
  for (const auto& commit : commits) EXPECT_EQ(commit.payload["intent"], "text");
  // Each letter left as a commit of its own, yet one undo takes back all five and one redo
  // restores them. Undo steps and commits are counted separately.
  varkel_session::board_api::undo(user.boards);
  EXPECT_EQ(document_text(text), std::vector<std::string>{"abc"});
  varkel_session::board_api::redo(user.boards);
  EXPECT_EQ(document_text(text), std::vector<std::string>{"abchéllo"});
}

TEST_F(CanonicalEdit, AnotherElementClosesTheFirstSession) {
  const EntityId first = add_text(1, {"one"}, 0, 3);
  type("Digit1", "1");
  // A copy, because session() refers to the board's slot, which holds the second element's session
  // later in the test.
  const auto opened = *session();
  EXPECT_EQ(opened.entity, first);
  const EntityId second = add_text(2, {"two"}, 0, 3);
  type("Digit2", "2");
  ASSERT_TRUE(session().has_value());
  EXPECT_EQ(session()->entity, second);
  // The new session numbers its requests from 1 again, and the one letter typed moves it to 2.
  // Carried over from the first session it would be 3.
  EXPECT_EQ(session()->request_seq, 2u);
  const auto& sessions = board().replica->text().sessions;
  EXPECT_EQ(sessions.size(), 1u);
  // The replica must forget the first session as well, not just the board's slot; otherwise each
  // change of element would use up one of its limited places.
  EXPECT_FALSE(sessions.contains(opened.session));
  EXPECT_EQ(document_text(first), std::vector<std::string>{"one1"});
  EXPECT_EQ(document_text(second), std::vector<std::string>{"two2"});
}

TEST_F(CanonicalEdit, TheReplicaOpensAtMost128Sessions) {
  const EntityId text = add_text(1, {"x"}, 0, 1);
  auto& sessions = board().replica->text().sessions;
  // Fills the replica's table with made-up sessions until it holds 128. The loop stops by size, so
  // a session already there counts towards the limit.
  for (std::uint64_t id = 1000; sessions.size() < 128; ++id) sessions[id] = {};
  const auto native = canonical::native_context(board());
  ASSERT_TRUE(native.has_value());
  text_intents::LocalTextIntent intent{text_intents::Local::InsertText{false, Json::object(), canonical::local_selection(native->context), "y"}};
  // The slot passed in holds no session, so the commit has to open one, which would be the 129th.
  const auto committed = canonical::commit_canonical_native_intent(board(), session(), text, native->synced_id,
                                                                   canonical::local_selection(native->context), intent);
  ASSERT_FALSE(committed.has_value());
  EXPECT_EQ(canonical::message(committed.error()), "structural text limit exceeded: active sessions");
  // After the refusal the slot must stay empty. A session stored there would be one the replica
  // does not know.
  EXPECT_FALSE(session().has_value());
}

TEST_F(CanonicalEdit, AFailedTextCommitKeepsItsRequestNumberAndReloads) {
  const EntityId text = add_text(1, {"ab"}, 0, 2);
  type("KeyC", "c");
  type("KeyD", "d");
  // Two letters sent: the number went from 1 to 3.
  EXPECT_EQ(session()->request_seq, 3u);
  sent.reset();
  varkel_base::testing::CapturedLog log("varkel::board::controls", spdlog::level::err);
  type("KeyE", "e");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"canonical native key failed: realtime outgoing channel closed"});
  // The failed commit does not use up its number, so it is still 3.
  EXPECT_EQ(session()->request_seq, 3u);
  EXPECT_EQ(user.state.drain_resync_requests(), std::vector<std::string>{kBoard});
  // The "e" is in the document and in the world although it was not sent, since both are changed
  // before the send. The reload asked for above settles the difference.
  EXPECT_EQ(document_text(text), std::vector<std::string>{"abcde"});
}

TEST_F(CanonicalEdit, BackspaceAtTheStartIsConsumedAndAThumbTypedThenDeletedLeavesTheText) {
  const EntityId text = add_text(1, {"ok"}, 0, 0);
  (void)sent_commits();
  type("Backspace", "");
  // With the caret at offset 0 of the first block there is nothing to delete and no block to merge
  // with. The key is swallowed without an edit, so no commit may leave.
  EXPECT_TRUE(sent_commits().empty());
  open_for_editing(text, 0, 2);
  // Text without a key code is inserted like any other typed text.
  type("", "👍");
  EXPECT_EQ(document_text(text), std::vector<std::string>{"ok👍"});
  // The thumb takes two UTF-16 units, and one Backspace has to remove both. Half of it left behind
  // would not be a valid character.
  type("Backspace", "");
  EXPECT_EQ(document_text(text), std::vector<std::string>{"ok"});
}

TEST_F(CanonicalEdit, PastedLinesBecomeBlocksOrSpaces) {
  const EntityId text = add_text(1, {"", }, 0, 0);
  (void)sent_commits();
  // An empty insert reports that it was handled, so the caller does not try another way, but it
  // makes no commit.
  auto handled = canonical::apply_canonical_native_insert(board(), session(), "");
  ASSERT_TRUE(handled.has_value());
  EXPECT_TRUE(*handled);
  EXPECT_TRUE(sent_commits().empty());
  // Holds a CRLF and a lone CR. The CRLF counts as one break, so the text falls into three blocks;
  // counted as two it would leave an empty block between "a" and "b".
  handled = canonical::apply_canonical_native_insert(board(), session(), "a\r\nb\rc");
  ASSERT_TRUE(handled.has_value()) << canonical::message(handled.error());
  EXPECT_EQ(document_text(text), (std::vector<std::string>{"a", "b", "c"}));

  const EntityId line = add_text(2, {""}, 0, 0);
  (void)sent_commits();
  // Set directly on the world's component, after the box was made and opened. The insert must read
  // the flag at the time it runs.
  host().world.get_mut<varkel_plugin_text::components::TextBoxContent>(line)->singleLine = true;
  handled = canonical::apply_canonical_native_insert(board(), session(), "a\r\nb\rc");
  ASSERT_TRUE(handled.has_value()) << canonical::message(handled.error());
  // In a single-line box each line-end character becomes a space of its own: the CR and LF after
  // "a" give two spaces, the CR after "b" gives one.
  EXPECT_EQ(document_text(line), std::vector<std::string>{"a  b c"});
  EXPECT_EQ(sent_commits().size(), 1u);
}

TEST_F(CanonicalEdit, AReadOnlyBoardStillZoomsAndTypesNothing) {
  const EntityId text = add_text(1, {"ro"}, 0, 2);
  // A limit of 0 turns the board read-only at the next frame, so the step has to come before the
  // check. The text box is made earlier, while the board still takes edits.
  board().pending_limit = 0;
  ASSERT_TRUE(user.step());
  ASSERT_TRUE(board().read_only);
  (void)sent_commits();
  const float zoom = host().camera_rig.view().zoom;
  // Zooming changes this client's view and not the document, so a wheel turn with Ctrl still
  // works. The key typed after it must change neither the document nor the world.
  user.boards.apply_input_now(varkel_core::input::Wheel{.x = 100, .y = 100, .delta_x = 0, .delta_y = -120, .modifiers = {.ctrl = true}});
  EXPECT_NE(host().camera_rig.view().zoom, zoom);
  type("KeyX", "x");
  EXPECT_TRUE(sent_commits().empty());
  EXPECT_EQ(document_text(text), std::vector<std::string>{"ro"});
}

// ---- the clipboard's text ----

TEST_F(CanonicalEdit, ACutDeletesTheSelectionAndAPasteInsertsCleanedText) {
  const EntityId text = add_text(1, {"one two"}, 0, 0);
  const TextPoint from{0, 3, true};
  const TextPoint to{0, 7, true};
  // The range from 3 to 7 of "one two" covers " two" with its leading space.
  ASSERT_TRUE(host().bounds_providers->set_canonical_text_selection(host().world, text, from, to));
  (void)sent_commits();
  EXPECT_EQ(varkel_session::clipboard::cut_text(user.boards), std::optional<std::string>(" two"));
  EXPECT_EQ(document_text(text), std::vector<std::string>{"one"});
  EXPECT_EQ(sent_commits().size(), 1u);
  // The cut leaves the caret after "one". The control character is dropped, the space stays, and
  // the CRLF starts a new block, which gives "one and" and "three".
  varkel_session::clipboard::paste_text(user.boards, "\x01 and\r\nthree");
  EXPECT_EQ(document_text(text), (std::vector<std::string>{"one and", "three"}));
}

TEST_F(CanonicalEdit, OnAReadOnlyBoardACutOnlyCopiesAndAPasteDoesNothing) {
  const EntityId text = add_text(1, {"kept"}, 0, 0);
  // The selection is made while the board can still be edited, so that the cut afterwards has a
  // text to copy.
  ASSERT_TRUE(host().bounds_providers->set_canonical_text_selection(host().world, text, {0, 0, true}, {0, 4, true}));
  board().pending_limit = 0;
  ASSERT_TRUE(user.step());
  ASSERT_TRUE(board().read_only);
  (void)sent_commits();
  // The cut still returns the selected text, for the clipboard, but leaves the document alone.
  EXPECT_EQ(varkel_session::clipboard::cut_text(user.boards), std::optional<std::string>("kept"));
  varkel_session::clipboard::paste_text(user.boards, "lost");
  EXPECT_TRUE(sent_commits().empty());
  EXPECT_EQ(document_text(text), std::vector<std::string>{"kept"});
}

// ---- toolbar formatting ----

// The element's text runs in the document: each run's text and its attributes.
std::vector<std::pair<std::string, Json>> runs_of(varkel_session::board_load::BoardHost& board, std::uint64_t synced) {
  auto& replica = *board.replica;
  const auto txn = replica.shadow().doc().read();
  const auto entities = crdt::find_root_map(*txn, varkel_core::yrs_map::kEntitiesRoot);
  const auto content = varkel_core::yrs_map::text::find_content(*txn, *entities, synced, "text.content");
  const auto blocks = varkel_core::yrs_map::text::read_blocks(*txn, content->content);
  std::vector<std::pair<std::string, Json>> runs;
  for (const auto& block : *blocks)
    for (const auto& run : block.runs) runs.emplace_back(run.text, run.attributes);
  // The runs hold their own copies of text and attributes, so a test can go on using them after
  // the transaction has ended and the document has changed.
  return runs;
}

// A commit without an intent gives an empty string and keeps its place, so the length of the list
// is still the number of commits.
std::vector<std::string> intents_of(const std::vector<realtime::OutgoingCommit>& commits) {
  std::vector<std::string> intents;
  for (const auto& commit : commits) intents.push_back(commit.payload.value("intent", ""));
  return intents;
}

TEST_F(CanonicalEdit, ToolbarFormatsGoThroughTheDocumentOneCommitEach) {
  const EntityId text = add_text(1, {"hello world"}, 0, 11);
  const std::uint64_t id = text.to_bits();
  // Offsets 6 to 11 select "world" in "hello world". Formatting part of the block is what makes
  // the number of runs tell something.
  ASSERT_TRUE(host().bounds_providers->set_canonical_text_selection(host().world, text, {0, 6, true}, {0, 11, true}));
  (void)sent_commits();
  const std::vector<std::uint64_t> ids{id};
  const auto format = [&](Json command) { varkel_session::board_api::update_selection(user.boards, "text", ids, command); };

  format({{"format", "bold"}});
  EXPECT_EQ(intents_of(sent_commits()), std::vector<std::string>{"text"});
  auto runs = runs_of(board(), id);
  // Bold on "world" splits the text into "hello " and "world", so the formatted run has index 1.
  ASSERT_EQ(runs.size(), 2U);
  EXPECT_EQ(runs[1].first, "world");
  EXPECT_EQ(runs[1].second.value("bold", false), true);
  format({{"format", "bold"}});
  // With the mark gone the neighbours have equal attributes again and must join into one run.
  EXPECT_EQ(runs_of(board(), id).size(), 1U) << "a second bold takes it away";

  format({{"format", "textColor"}, {"value", {{"color", {1, 0.5, 0, 1}}}}});
  runs = runs_of(board(), id);
  ASSERT_EQ(runs.size(), 2U);
  // The fractions become bytes: 1 gives FF, 0.5 gives 127.5 rounded to 128, which is 80, and 0
  // gives 00. The fourth value has no place in the stored colour.
  EXPECT_EQ(runs[1].second.value("color", ""), "#FF8000");
  // The commit of the first bold was taken out earlier, so these are the second bold and the
  // colour.
  EXPECT_EQ(intents_of(sent_commits()), (std::vector<std::string>{"text", "text"}));
  EXPECT_TRUE(user.state.drain_resync_requests().empty());
}

TEST_F(CanonicalEdit, AListOverListBlocksTurnsThemBackIntoParagraphs) {
  const EntityId text = add_text(1, {"one", "two"}, 0, 0);
  // The selection covers just a part of each block, but a list format belongs to whole blocks, so
  // both must change.
  ASSERT_TRUE(host().bounds_providers->set_canonical_text_selection(host().world, text, {0, 1, true}, {1, 1, true}));
  const std::vector<std::uint64_t> ids{text.to_bits()};
  // Asks the world for a fresh context at each call, so that the kinds are those after the latest
  // command.
  const auto kinds = [&] {
    const auto context = host().bounds_providers->canonical_text_edit_context(host().world, text);
    std::vector<varkel_core::text::BlockKind> found;
    for (const auto& block : context->blocks) found.push_back(block.kind);
    return found;
  };
  using varkel_core::text::BlockKind;
  varkel_session::board_api::update_selection(user.boards, "text", ids, {{"format", "bulletList"}});
  EXPECT_EQ(kinds(), (std::vector{BlockKind::Bullet, BlockKind::Bullet}));
  // Both blocks are bullets by now, so the same command has to take the format away.
  varkel_session::board_api::update_selection(user.boards, "text", ids, {{"format", "bulletList"}});
  EXPECT_EQ(kinds(), (std::vector{BlockKind::Paragraph, BlockKind::Paragraph}));
}

TEST_F(CanonicalEdit, ACaretOrAShapeLeavesTheFormatToTheHost) {
  const EntityId text = add_text(1, {"plain"}, 0, 2);
  (void)sent_commits();
  const std::uint64_t id = text.to_bits();
  // A caret covers no characters, so no text commit is made and the run stays without bold.
  varkel_session::board_api::update_selection(user.boards, "text", std::vector{id}, {{"format", "bold"}});
  EXPECT_EQ(intents_of(sent_commits()), std::vector<std::string>{}) << "a caret formats nothing natively";
  EXPECT_EQ(runs_of(board(), id).front().second.value("bold", false), false);

  // The shape cannot take it natively: the text is formatted once, not once more by the host.
  ASSERT_TRUE(host().bounds_providers->set_canonical_text_selection(host().world, text, {0, 0, true}, {0, 5, true}));
  varkel_session::board_api::update_selection(user.boards, "text", std::vector{id, kFirstShape}, {{"format", "bold"}});
  // This frame would write anything the host had queued for the text. Bold is a toggle, so a
  // second pass by the host would switch it off again.
  ASSERT_TRUE(user.step());
  EXPECT_EQ(runs_of(board(), id).front().second.value("bold", false), true);
  const auto intents = intents_of(sent_commits());
  // Counts the text commits alone, because the mixed selection may also bring commits of other
  // kinds.
  EXPECT_EQ(std::ranges::count(intents, "text"), 1);
}

TEST_F(CanonicalEdit, AToggleIsDecidedOnceForTheWholeSelection) {
  const EntityId bold = add_text(1, {"strong"}, 0, 0);
  ASSERT_TRUE(host().bounds_providers->set_canonical_text_selection(host().world, bold, {0, 0, true}, {0, 6, true}));
  // Makes the first element bold on its own, so that the selection below is mixed: "strong" has
  // the mark and "weak" does not.
  varkel_session::board_api::update_selection(user.boards, "text", std::vector{bold.to_bits()}, {{"format", "bold"}});
  const EntityId plain = add_text(2, {"weak"}, 0, 0);
  ASSERT_TRUE(host().bounds_providers->set_canonical_text_selection(host().world, plain, {0, 0, true}, {0, 4, true}));
  // The element no longer edited offers its whole text.
  varkel_session::board_api::update_selection(user.boards, "text", std::vector{bold.to_bits(), plain.to_bits()},
                                              {{"format", "bold"}});
  // One part without bold is enough to switch bold on for all. Decided element by element, the
  // toggle would have taken it away from "strong".
  EXPECT_EQ(runs_of(board(), bold.to_bits()).front().second.value("bold", false), true);
  EXPECT_EQ(runs_of(board(), plain.to_bits()).front().second.value("bold", false), true);
}

// ---- structural commands ----

TEST_F(CanonicalEdit, DeleteLeavesLockedElementsAndIsOneCommit) {
  varkel_editor::host::selection_state::select_entities(host(), std::vector{local(kFirstShape)});
  varkel_session::board_api::lock_selected(user.boards, true);
  ASSERT_TRUE(user.step());
  varkel_session::board_api::lock_selected(user.boards, true);
  ASSERT_TRUE(user.step());
  EXPECT_EQ(board().replica->known().at(kFirstShape).count("locked"), 1u) << "locking twice keeps one record";
  (void)sent_commits();

  varkel_editor::host::selection_state::select_entities(host(), std::vector{local(kFirstShape), local(kSecondShape)});
  // The locked shape is selected along with the other one. It is the delete that must pass over
  // it, not the selection.
  varkel_session::board_api::delete_selected(user.boards);
  ASSERT_TRUE(user.step());
  EXPECT_TRUE(host().world.lookup_synced({kFirstShape}).has_value()) << "the locked element stays";
  EXPECT_FALSE(host().world.lookup_synced({kSecondShape}).has_value());
  EXPECT_EQ(sent_commits().size(), 1u);
  // The selection ends up empty although the locked shape still exists, which is why it is
  // selected again before unlocking.
  EXPECT_TRUE(host().preview().selection.empty());

  varkel_editor::host::selection_state::select_entities(host(), std::vector{local(kFirstShape)});
  varkel_session::board_api::lock_selected(user.boards, false);
  ASSERT_TRUE(user.step());
  // Unlocking removes the record altogether instead of keeping one that says false.
  EXPECT_EQ(board().replica->known().at(kFirstShape).count("locked"), 0u);
}

TEST_F(CanonicalEdit, LinksAreStoredTrimmedWithTheirFaviconOrRefused) {
  varkel_editor::host::selection_state::select_entities(host(), std::vector{local(kFirstShape), local(kSecondShape)});
  // Gives a null Json where the element has no link, so that a removed link can be compared like a
  // value.
  const auto link_of = [&](std::uint64_t id) -> Json {
    const auto& records = board().replica->known().at(id);
    return records.contains("link") ? records.at("link") : Json();
  };
  // The spaces around the address are trimmed; the one inside has to survive in the stored
  // address.
  ASSERT_TRUE(varkel_session::board_api::set_selection_link(user.boards, " https://a.b/c d "));
  ASSERT_TRUE(user.step());
  for (const auto id : {kFirstShape, kSecondShape}) {
    EXPECT_EQ(link_of(id)["url"], "https://a.b/c d");
    // The address is percent-encoded inside the favicon's query, for instance ":" as %3A and the
    // inner space as %20. The beginning depends on the service's own address, so the end alone is
    // compared.
    EXPECT_TRUE(link_of(id)["faviconUrl"].get<std::string>().ends_with("/link/favicon?url=https%3A%2F%2Fa.b%2Fc%20d"));
  }
  (void)sent_commits();
  // The scheme is compared without regard to case, as the third entry shows. A refusal returns
  // false and must leave the link that is already there, with no commit.
  for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "JavaScript:x"}) {
    EXPECT_FALSE(varkel_session::board_api::set_selection_link(user.boards, refused)) << refused;
  }
  ASSERT_TRUE(user.step());
  EXPECT_TRUE(sent_commits().empty());
  EXPECT_EQ(link_of(kFirstShape)["url"], "https://a.b/c d");
  ASSERT_TRUE(varkel_session::board_api::set_selection_link(user.boards, "mailto:a@b.c"));
  ASSERT_TRUE(user.step());
  // Compares the whole record, so a favicon left from the web link before it would be noticed: a
  // mail link has none.
  EXPECT_EQ(link_of(kSecondShape), (Json{{"type", "link"}, {"url", "mailto:a@b.c"}}));
  // A blank address is accepted as the way to remove the link, and takes the record off both
  // shapes.
  ASSERT_TRUE(varkel_session::board_api::set_selection_link(user.boards, "  "));
  ASSERT_TRUE(user.step());
  EXPECT_EQ(link_of(kFirstShape), Json());
  EXPECT_EQ(link_of(kSecondShape), Json());
}

TEST_F(CanonicalEdit, AShapeEditOfTheToolbarIsOneCommitInTheDocument) {
  (void)sent_commits();
  varkel_session::board_api::update_selection(user.boards, "shape", std::vector{kFirstShape}, {{"fillColor", "#FF5722"}});
  ASSERT_TRUE(user.step());
  // The command names the colour fillColor, and the shape's record stores it as fill.
  EXPECT_EQ(board().replica->known().at(kFirstShape).at("shape").value("fill", ""), "#FF5722");
  EXPECT_EQ(sent_commits().size(), 1u);
}

TEST(LinkTarget, OnlyWebAndMailLinksAndHttpsForABareAddress) {
  using varkel_session::board_api::link_target;
  // Three kinds of result are told apart: an empty string means remove the link, nullopt means
  // refuse it, and anything else is the address to store.
  EXPECT_EQ(link_target("  "), std::string());
  EXPECT_EQ(link_target(" example.com "), "https://example.com");
  // The scheme is recognised in capitals too, and the address is kept as it was written, so no
  // second scheme is put in front.
  EXPECT_EQ(link_target("HTTP://A.B"), "HTTP://A.B");
  EXPECT_EQ(link_target("mailto:a@b.c"), "mailto:a@b.c");
  EXPECT_EQ(link_target("javascript:alert(1)"), std::nullopt);
  EXPECT_EQ(link_target("file:///etc/passwd"), std::nullopt);
  EXPECT_EQ(link_target("data:text/html,x"), std::nullopt);
}

TEST_F(CanonicalEdit, AlignMovesTheSelectionAsOneCommitOthersSee) {
  varkel_editor::host::selection_state::select_entities(host(), std::vector{local(kFirstShape), local(kSecondShape)});
  (void)sent_commits();
  varkel_session::board_api::align_selection(user.boards, "diagonal");
  // Both calls fall into the same frame. The two shapes must leave together in one commit, and
  // "diagonal" must not add another.
  varkel_session::board_api::align_selection(user.boards, "left");
  ASSERT_TRUE(user.step());
  EXPECT_EQ(sent_commits().size(), 1u);
}

TEST(PastedText, ListMarkersNumbersLineEndsAndControls) {
  using namespace std::string_view_literals;
  // Views carry their length, which the last case needs: its text contains a NUL, and as a C
  // string it would end after the "x".
  struct Case {
    std::string_view text;
    std::string_view pasted;
  };
  // A marker counts when whitespace follows it, so "1)x" stays, and a number must be digits
  // throughout, so "1a)" stays. A text of one line is left as it is, as "- one" shows, while the
  // same marker is rewritten once more lines follow. CRLF and a lone CR become LF. NUL, DEL and
  // U+0085 are dropped, but a tab is kept.
  const Case cases[] = {
      {"  - one\n2) two\nthree", "• one\n2. two\nthree"},
      {"- one", "- one"},
      {"a\n1)x", "a\n1)x"},
      {"a\n•\tx", "a\n• x"},
      {"a\n— dash", "a\n• dash"},
      {"a\n  * b\n+ c\n· d\n‣ e\n◦ f\n▪ g\n– h", "a\n• b\n• c\n• d\n• e\n• f\n• g\n• h"},
      {"a\n12) x\n1a) y", "a\n12. x\n1a) y"},
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\nb"},
      {"  - one\r\n2) two", "• one\n2. two"},
      {"x\0y\x7f\u0085\tz"sv, "xy\tz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(varkel_session::clipboard::normalize_pasted_text(c.text), c.pasted) << c.text;
  }
}

// ---- keys, clicks and colours without a board ----

CanonicalTextEditContext context_of(std::vector<std::string> texts, TextPoint anchor, TextPoint focus,
                                    bool single_line = false) {
  CanonicalTextEditContext context;
  // The vector was taken by value, so its strings can be moved out. Each text becomes a block with
  // one run and no attributes.
  for (auto& text : texts) {
    StructuralBlock block;
    block.runs.push_back({std::move(text), Json::object()});
    context.blocks.push_back(std::move(block));
  }
  context.anchor = anchor;
  context.focus = focus;
  context.single_line = single_line;
  return context;
}

// The deleted range of a key, or its kind.
std::string effect(const controls::NativeKey& key) {
  // Turns the answer of native_key into a short string, so that the table can compare all outcomes
  // alike. "host" means the key was not taken and the host may handle it; "consumed" means it was
  // taken but there is nothing to do.
  if (!key.consumed) return "host";
  if (!key.intent) return "consumed";
  return std::visit(
      [](const auto& intent) -> std::string {
        using Intent = std::decay_t<decltype(intent)>;
        if constexpr (std::is_same_v<Intent, text_intents::Local::Delete>) {
          return fmt::format("delete {}:{}..{}:{}", intent.selection.anchor.block, intent.selection.anchor.offset,
                             intent.selection.head.block, intent.selection.head.offset);
        } else if constexpr (std::is_same_v<Intent, text_intents::Local::InsertText>) {
          // Adds a suffix when the insert asks for an undo step of its own. Ordinary typing must
          // read without it.
          return fmt::format("insert {}{}", intent.text, intent.new_undo_step ? " own step" : "");
        } else if constexpr (std::is_same_v<Intent, text_intents::Local::MergeBackward>) {
          return fmt::format("merge back {}", intent.block);
        } else if constexpr (std::is_same_v<Intent, text_intents::Local::MergeForward>) {
          return fmt::format("merge on {}", intent.block);
        } else if constexpr (std::is_same_v<Intent, text_intents::Local::SplitBlock>) {
          return "split";
        } else {
          return "other";
        }
      },
      key.intent->value);
}

TEST(NativeKeys, KeysBecomeTheirTextIntents) {
  const Modifiers none;
  // Ctrl and the logo key both widen a deletion to a word; the table tries one with Backspace and
  // the other with Delete.
  const Modifiers ctrl{.ctrl = true};
  const Modifiers logo{.meta = true};
  // Offsets count UTF-16 units, not characters: the thumb takes two, so the end of "a👍" is offset
  // 3.
  const auto at = [](std::uint32_t block, std::uint32_t offset) { return TextPoint{block, offset, true}; };
  struct Case {
    const char* name;
    CanonicalTextEditContext context;
    Modifiers modifiers;
    const char* code;
    const char* text;
    const char* expected;
  };
  // A word deletion first skips whitespace, U+3000 included: from 5 in "ab" with three such
  // characters it goes back to 0. Forwards from 0 in "hello world" it stops at 5, before the
  // space. A caret between the halves of a pair is widened to the whole pair, 1 to 3. A selected
  // range is deleted as it is, whatever the modifier. At a block's edge the key merges, and at the
  // edge of the whole text it is consumed.
  const std::vector<Case> cases{
      {"word back", context_of({"hello world"}, at(0, 11), at(0, 11)), ctrl, "Backspace", "", "delete 0:6..0:11"},
      {"word on", context_of({"hello world"}, at(0, 0), at(0, 0)), logo, "Delete", "", "delete 0:0..0:5"},
      {"word back over spaces", context_of({"ab  \u3000"}, at(0, 5), at(0, 5)), ctrl, "Backspace", "", "delete 0:0..0:5"},
      {"character back", context_of({"hello"}, at(0, 5), at(0, 5)), none, "Backspace", "", "delete 0:4..0:5"},
      {"pair back", context_of({"a👍"}, at(0, 3), at(0, 3)), none, "Backspace", "", "delete 0:1..0:3"},
      {"inside a pair", context_of({"a👍b"}, at(0, 2), at(0, 2)), none, "Delete", "", "delete 0:1..0:3"},
      {"pair on", context_of({"👍b"}, at(0, 0), at(0, 0)), none, "Delete", "", "delete 0:0..0:2"},
      {"start of the text", context_of({"hi"}, at(0, 0), at(0, 0)), none, "Backspace", "", "consumed"},
      {"end of the text", context_of({"hi"}, at(0, 2), at(0, 2)), none, "Delete", "", "consumed"},
      {"start of block 2", context_of({"a", "b", "c"}, at(2, 0), at(2, 0)), none, "Backspace", "", "merge back 2"},
      {"end of block 0", context_of({"a", "b"}, at(0, 1), at(0, 1)), none, "Delete", "", "merge on 0"},
      {"selection", context_of({"hello"}, at(0, 1), at(0, 3)), ctrl, "Backspace", "", "delete 0:1..0:3"},
      {"enter", context_of({"hi"}, at(0, 1), at(0, 1)), none, "Enter", "\r", "split"},
      {"enter in one line", context_of({"hi"}, at(0, 1), at(0, 1), true), none, "Enter", "\r", "host"},
      {"typed", context_of({"hi"}, at(0, 1), at(0, 1)), Modifiers{.shift = true}, "KeyA", "A", "insert A"},
      {"command letter", context_of({"hi"}, at(0, 1), at(0, 1)), logo, "KeyA", "a", "host"},
      {"control text", context_of({"hi"}, at(0, 1), at(0, 1)), none, "Tab", "\t", "host"},
      {"arrow", context_of({"hi"}, at(0, 1), at(0, 1)), none, "ArrowLeft", "", "host"},
  };
  // The case's name goes with each failure, since the expected strings alone do not tell the rows
  // apart.
  for (const auto& c : cases) {
    EXPECT_EQ(effect(controls::native_key(c.context, c.modifiers, c.code, c.text)), c.expected) << c.name;
  }
}

TEST(ClickCount, PressesNearAndSoonCountUpToThree) {
  using varkel_session::input_state::count_click;
  varkel_session::input_state::ClickState clicks;
  std::vector<int> counts;
  // Presses at x 10, 11, 12 and 13, each 400 ms after the one before. Every press is measured
  // against the last one and not against the first, so the chain holds over 1200 ms, and the
  // fourth press stays at 3.
  for (int i = 0; i < 4; ++i) counts.push_back(count_click(clicks, PointerKind::Down, 0, 10.0f + i, 20.0f, 400.0 * i));
  EXPECT_EQ(counts, (std::vector{1, 2, 3, 3}));
  // Neither another button, a release nor a move counts or resets.
  EXPECT_EQ(count_click(clicks, PointerKind::Down, 2, 13.0f, 20.0f, 1300.0), 1);
  EXPECT_EQ(count_click(clicks, PointerKind::Up, 0, 13.0f, 20.0f, 1300.0), 1);
  EXPECT_EQ(count_click(clicks, PointerKind::Move, 0, 13.0f, 20.0f, 1300.0), 1);
  // The calls above returned 1, but the stored count and the place and time of the last left press
  // are untouched.
  EXPECT_EQ(clicks.count, 3);
  // This comes 200 ms after the last counted press at 1200, soon enough, so the distance alone
  // starts the count again.
  EXPECT_EQ(count_click(clicks, PointerKind::Down, 0, 20.0f, 20.0f, 1400.0), 1);  // 7 px away
  // The same place as before, so here the time alone starts the count again; a press counted as
  // near and soon would have given 2.
  EXPECT_EQ(count_click(clicks, PointerKind::Down, 0, 20.0f, 20.0f, 1851.0), 1);  // 451 ms later
}

// What a failed step reads as in the log: the cause's words, and a resend that failed too
// after them.
TEST(CanonicalFailure, EachCauseReadsAsItsPartSaysIt) {
  using Error = canonical::CanonicalError;
  using varkel_core::yrs_map::ModelError;
  // Shared by two cases: once as the cause itself, once as the failed resend after another cause.
  const canonical::SendError closed{canonical::SendError::Closed{canonical::CommitChannel::Realtime}};
  // The wording tells which channel closed. A failed undo names the canonical desktop channel and
  // a failed text commit the realtime one, as the log checks of the fixture's tests expect. The
  // schema version 2147483648 is one above the largest signed 32-bit number. In the last case the
  // resend's words follow the cause after a semicolon.
  const struct {
    Error error;
    std::string text;
  } cases[] = {
      {{Error::Missing::Writer}, "canonical desktop writer unavailable"},
      {{Error::Missing::OutgoingQueue}, "canonical desktop outgoing queue unavailable"},
      {{Error::Missing::Doc}, "canonical desktop Doc unavailable"},
      {{Error::NoPayload{Error::NoPayload::Event::History}}, "canonical desktop history event has no payload"},
      {{Error::NoPayload{Error::NoPayload::Event::Text}}, "canonical desktop text event has no payload"},
      {{Error::History{ModelError::of(ModelError::Kind::StaleTextSession)}},
       "canonical desktop history: text session is closed or its epoch is stale"},
      {{closed}, "realtime outgoing channel closed"},
      {{canonical::SendError{canonical::SendError::Closed{canonical::CommitChannel::CanonicalDesktop}}},
       "canonical desktop outgoing channel closed"},
      {{canonical::SendError{canonical::SendError::NoQueue{}}}, "canonical desktop outgoing queue unavailable"},
      {{canonical::SendError{canonical::EnvelopeError{std::uint64_t{1} << 31}}},
       "canonical schema version 2147483648 exceeds wire range"},
      {{ModelError::of(ModelError::Kind::UnexpectedShape, "document busy"), closed, true},
       "unexpected on-Doc shape: document busy; realtime outgoing channel closed"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(canonical::message(error), text);
}

TEST(ColorMark, FractionsBecomeBytes) {
  // Half of 255 is 127.5, which has to round up to 128, hex 80; cut off it would give 7F.
  const Json colour{1, 0.5, 0};
  EXPECT_EQ(fmt::format("#{:02X}{:02X}{:02X}", canonical::color_mark(colour, 0), canonical::color_mark(colour, 1),
                        canonical::color_mark(colour, 2)),
            "#FF8000");
  // An entry that is not a number counts as 0 instead of throwing, and one above 1 is held at 255,
  // so the result fits two hex digits.
  EXPECT_EQ(canonical::color_mark(Json{"red", -3, 7}, 0), 0);
  EXPECT_EQ(canonical::color_mark(Json{"red", -3, 7}, 2), 255);
}

}  // namespace canonical_edit_tests
