/*
 * Spawns a text box as entity 7, opens an editing session on it and sends edits through that
 * session. An edit starts as block and offset numbers, is anchored in the current text and goes to
 * the replica; on success its commands are applied to the world too, so both keep step. The
 * session, its epoch and the request counter are kept between edits. The box has to exist before
 * the session is opened, and the session has to be open before the first edit.
 */
#pragma once
// A text box on an authority replica with one text session open on it, for the tests of
// text intents.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <crdt/doc.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/local_commit.hpp>
#include <varkel_core/yrs_map/text_intents.hpp>
#include <varkel_core/yrs_map/text_session.hpp>
#include "yrs_replica_fixtures.hpp"

namespace varkel_core::yrs_map::test {

using text_anchor::LocalTextPoint;
using text_anchor::LocalTextSelection;
using text_intents::LocalTextIntent;
using text_intents::TextIntent;

inline const crdt::Any kVersion2{2};

inline schema::YrsSchema text_schema() {
  schema::YrsSchema schema;
  schema.component_modes = {{"text.content", component_mode::YrsComponentMode::CrdtText}};
  return schema;
}

inline LocalTextSelection at(std::uint32_t block, std::uint32_t offset) {
  return {{block, offset, 1}, {block, offset, 1}};
}
// The ends keep the order given, unsorted, so span(1, 0, 0, 2) runs backwards from block 1 to
// block 0.
inline LocalTextSelection span(std::uint32_t b0, std::uint32_t o0, std::uint32_t b1, std::uint32_t o1) {
  return {{b0, o0, 1}, {b1, o1, 1}};
}

// A text box (entity 7) with one block per given text, edited in one session.
struct TextBoard : test::Board {
  // Neither spawns a box nor opens a session: session and epoch stay 0 until the test calls open.
  TextBoard(std::span<const std::uint8_t> base, crdt::ClientId client) : test::Board(base, text_schema(), client) {}
  explicit TextBoard(const std::vector<std::string>& texts) : TextBoard(test::base_of({}, &kVersion2), 5) {
    spawn_text(texts);
    open();
  }

  // The text box spawned by a local commit; returns its update.
  std::vector<std::uint8_t> spawn_text(const std::vector<std::string>& texts) {
    Json record = J(R"({"type": "text.content", "blocks": []})");
    for (const auto& text : texts) record["blocks"].push_back(Json{{"text", text}});
    const world_command::WorldCommand spawn{
        world_command::Spawn{entity::EntityId::from_bits(wire(7)).value(), {J(R"({"type": "transform", "x": 0})"), record}}};
    auto spawned = local_commit::commit_local_commands(replica, {}, {&spawn, 1});
    EXPECT_TRUE(spawned.has_value());
    world.apply(spawned->outcome.commands);
    replica.reset_capture();
    return spawned->update;
  }
  void open(LocalTextSelection selection = {}) {
    auto opened = text_session::open_text_session(replica, wire(7), selection);
    ASSERT_TRUE(opened.has_value());
    session = opened->session;
    epoch = opened->epoch;
  }

  // Plain auto returns f's result by value and the read transaction ends with the call, so f has
  // to build a result that stands on its own, as texts() does with its strings.
  template <class F>
  auto with_content(F f) {
    auto txn = replica.shadow().doc().read().value();
    auto entities = crdt::find_root_map(txn, kEntitiesRoot).value();
    auto location = text::find_content(txn, entities, wire(7), "text.content").value();
    return f(txn, location.content);
  }
  TextIntent anchor(const LocalTextIntent& local) {
    return with_content([&](const auto& txn, const auto& content) {
      return text_intents::anchor_local_text_intent(txn, content, local).value();
    });
  }
  std::expected<text_intents::TextCommit, local_commit::CommitFailure> apply(const LocalTextIntent& local) {
    // The counter goes up before use, so the first request is 1, and a failed commit uses up its
    // number too.
    auto commit = text_session::apply_text_intent(replica, session, epoch, ++request, anchor(local));
    if (commit) world.apply(commit->outcome.commands);
    return commit;
  }
  LocalTextPoint caret(const text_intents::TextCommit& commit) {
    return with_content([&](const auto& txn, const auto& content) {
      // Resolved in the text as it is now, so after a later edit the same commit can give another
      // point.
      return text_anchor::resolve_point(txn, content, commit.selection.head).value();
    });
  }
  std::vector<std::string> texts() {
    return with_content([&](const auto& txn, const auto& content) {
      std::vector<std::string> out;
      const auto blocks = text::read_blocks(txn, content).value();
      for (const auto& block : blocks) {
        std::string joined;
        for (const auto& run : block.runs) joined += run.text;
        out.push_back(joined);
      }
      return out;
    });
  }
  std::vector<text::StructuralBlock> blocks() {
    return with_content([&](const auto& txn, const auto& content) { return text::read_blocks(txn, content).value(); });
  }
  crdt::StateVector state() { return replica.shadow().doc().read().value().state_vector(); }

  std::uint64_t session = 0;
  std::uint64_t epoch = 0;
  std::uint64_t request = 0;
};

// "U", "I" and "R" per patch, in batch order.
inline std::string kinds(const text_patches::TextPatchBatch& batch) {
  std::string out;
  // The letter follows the position of the patch's alternative: 0 gives I, 1 gives R, 2 gives U,
  // so indexes 2 and 0 make "UI". Reordering the alternatives would silently change the letters.
  for (const auto& patch : batch.patches) out += "IRU"[patch.index()];
  return out;
}

}  // namespace varkel_core::yrs_map::test
