// Structural text edited natively: the replica's text session of the element being edited,
// each intent applied there first, then to the world and the element's caret, then sent.
#include <varkel_session/canonical.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <crdt/map.hpp>

#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text_session.hpp>

#include "canonical_send.hpp"

namespace varkel_session::canonical {

namespace yrs_map = varkel_core::yrs_map;
namespace text_anchor = yrs_map::text_anchor;
namespace text_intents = yrs_map::text_intents;
using varkel_core::entity::EntityId;
using yrs_map::ModelError;
using yrs_map::ModelResult;

namespace {

// Both overloads return std::unexpected rather than a CanonicalError, so a step can return them
// directly whatever its success type is.
std::unexpected<CanonicalError> failure(CanonicalError::Missing missing) { return std::unexpected(CanonicalError{missing}); }
std::unexpected<CanonicalError> failure(ModelError error) { return std::unexpected(CanonicalError{std::move(error)}); }

// The open session's element text in a read transaction of the replica; the session must
// still be the one of that epoch.
template <class Use>
auto with_session_text(yrs_map::authority_replica::AuthorityReplica& replica, const NativeTextSession& session,
                       Use use) -> decltype(use(std::declval<const crdt::TransactionView&>(),
                                                std::declval<const crdt::XmlFragment&>())) {
  // The id and the epoch must both match. A session the replica has dropped, or holds under
  // another epoch, gives StaleTextSession before any transaction is opened.
  const auto& sessions = replica.text().sessions;
  const auto open = sessions.find(session.session);
  if (open == sessions.end() || open->second.epoch != session.epoch) {
    return std::unexpected(ModelError::of(ModelError::Kind::StaleTextSession));
  }
  // The transaction is local to this call, so `use` must return plain values: a view or content
  // handle kept from it would outlive the read.
  auto txn = replica.shadow().doc().read();
  if (!txn) return std::unexpected(ModelError::of(ModelError::Kind::UnexpectedShape, "document busy"));
  const auto entities = crdt::find_root_map(*txn, yrs_map::kEntitiesRoot);
  if (!entities) return std::unexpected(ModelError::of(ModelError::Kind::UnexpectedShape, "missing entities root"));
  // Entity and component come from the replica's own session entry, not from the caller's copy, so
  // the text read is the one that session edits.
  auto location = yrs_map::text::find_content(*txn, *entities, open->second.entity, open->second.component);
  if (!location) return std::unexpected(std::move(location.error()));
  return use(*txn, location->content);
}

// The entities the commands name, as a projection: the only ones a text step changes.
varkel_base::json::Json projection_of(const yrs_map::shared_projection::SharedProjection& projection,
                                      const std::set<std::uint64_t>& ids) {
  // An id the projection lacks is skipped without an error, so an entity that exists on only one
  // side of a step appears in only one of the two projections compared.
  auto entities = varkel_base::json::Json::array();
  for (const auto id : ids) {
    if (const auto* entity = projection.find(id)) entities.push_back(*entity);
  }
  return varkel_base::json::Json{{"entities", std::move(entities)}};
}

// Any nonzero bias becomes assoc_after; local_point turns that back into exactly 1, so the two
// convert both ways for biases 0 and 1.
varkel_core::text::TextPoint text_point(const text_anchor::LocalTextPoint& point) {
  return {point.block, point.offset, point.bias != 0};
}

text_anchor::LocalTextPoint local_point(const varkel_core::text::TextPoint& point) {
  return {point.block, point.utf16_offset, static_cast<std::uint8_t>(point.assoc_after ? 1 : 0)};
}

// Closes a session of another element and opens one for this element when none is open.
std::expected<void, CanonicalError> open_session(board_load::BoardHost& board, std::optional<NativeTextSession>& session,
                                                 EntityId entity, std::uint64_t synced_id,
                                                 const text_anchor::LocalTextSelection& selection) {
  // The session is kept only when both ids match. Its request_seq then carries on and `selection`
  // is not used, since it matters only for opening.
  if (session && session->entity == entity && session->synced_id == synced_id) return {};
  if (session) {
    // The old session is closed before another is opened, and the local record is dropped even
    // when there is no replica left to close it in.
    if (board.replica) board.replica->close_text_session(session->session, session->epoch);
    session.reset();
  }
  if (!board.replica) return failure(CanonicalError::Missing::Doc);
  auto opened = yrs_map::text_session::open_text_session(*board.replica, synced_id, selection);
  if (!opened) return failure(std::move(opened.error()));
  // Request numbers start at 1 for each opened session and go up after each sent commit.
  session = NativeTextSession{entity, synced_id, opened->session, opened->epoch, 1};
  return {};
}

}  // namespace

// The context's anchor and focus become the selection's anchor and head in that order, so a
// backwards selection stays backwards.
text_anchor::LocalTextSelection local_selection(const varkel_core::text::CanonicalTextEditContext& context) {
  return {local_point(context.anchor), local_point(context.focus)};
}

// Empty when canonical text is off, nothing is being edited, or the edited entity has no edit
// context or synced id. Callers take that as the sign to use the host's ordinary input instead.
// The entity is the last one on the interactive stack.
std::optional<NativeTextContext> native_context(board_load::BoardHost& board) {
  if (!canonical_text_v2(board)) return std::nullopt;
  auto& host = *board.host;
  const auto& editing = host.preview().interactive_stack;
  if (editing.empty() || !host.bounds_providers) return std::nullopt;
  const EntityId entity = editing.back();
  auto context = host.bounds_providers->canonical_text_edit_context(host.world, entity);
  const auto synced = host.world.synced_of(entity);
  if (!context || !synced) return std::nullopt;
  return NativeTextContext{entity, synced->value, std::move(*context)};
}

// Runs one intent through a fixed order: session, writer check, anchoring, replica edit, caret,
// rollback, world, send. Errors before the replica edit leave nothing to send; errors after it go
// out with the update, because the replica already holds the change.
std::expected<void, CanonicalError> commit_canonical_native_intent(board_load::BoardHost& board,
                                                                   std::optional<NativeTextSession>& session,
                                                                   EntityId entity, std::uint64_t synced_id,
                                                                   const text_anchor::LocalTextSelection& selection,
                                                                   const text_intents::LocalTextIntent& intent) {
  if (auto opened = open_session(board, session, entity, synced_id, selection); !opened) return opened;
  if (!board.canonical_writer || !board.canonical_writer->writer_enabled) {
    return failure(CanonicalError::Missing::Writer);
  }
  // A copy, so the send at the end uses the writer that was checked here even if the board's own
  // one changes during the step.
  const board_load::CanonicalWriter writer = *board.canonical_writer;
  if (!board.replica) return failure(CanonicalError::Missing::Doc);
  auto& replica = *board.replica;

  // The intent's points are block and offset pairs for the text as it stands now. They are
  // anchored in a read transaction that has ended before apply_text_intent changes the document.
  auto anchored = with_session_text(replica, *session, [&](const crdt::TransactionView& txn, const crdt::XmlFragment& content) {
    return text_intents::anchor_local_text_intent(txn, content, intent);
  });
  if (!anchored) return failure(std::move(anchored.error()));
  auto applied = yrs_map::text_session::apply_text_intent(replica, session->session, session->epoch, session->request_seq, *anchored);
  if (!applied) {
    auto& failed = applied.error();
    // A failed edit can still carry an outcome. Its commands are applied to the host so that the
    // world follows what was written, and the update goes out through written_before_failure.
    if (failed.outcome) {
      board_load::apply_canonical_commands_to_host(*board.host, *board.registry, std::move(failed.outcome->commands));
    }
    // A failure after the write closed the replica's session: the next intent opens another.
    if (!replica.text().sessions.contains(session->session)) session.reset();
    return std::unexpected(send::written_before_failure(board, failed.update, "text", {std::move(failed.error)}));
  }
  auto& commit = *applied;
  // From here on the replica holds the edit: whatever fails, its update still leaves.
  const auto failed = [&](CanonicalError failure) {
    return std::unexpected(send::written_before_failure(board, commit.update, "text", std::move(failure)));
  };
  // The selection comes back as anchors, so it is resolved against the text after the edit. The
  // block and offset pairs found here are what the element's caret needs further down.
  auto caret = with_session_text(replica, *session, [&](const crdt::TransactionView& txn, const crdt::XmlFragment& content)
                                                        -> ModelResult<std::pair<text_anchor::LocalTextPoint, text_anchor::LocalTextPoint>> {
    auto anchor = text_anchor::resolve_point(txn, content, commit.selection.anchor);
    if (!anchor) return std::unexpected(std::move(anchor.error()));
    auto head = text_anchor::resolve_point(txn, content, commit.selection.head);
    if (!head) return std::unexpected(std::move(head.error()));
    return std::pair{*anchor, *head};
  });
  if (!caret) return failed({std::move(caret.error())});

  // A set, because several commands may name the same entity: three commands on one entity and one
  // on another give two ids, and each projection then lists an entity once.
  std::set<std::uint64_t> changed;
  for (const auto& command : commit.outcome.commands) changed.insert(command.entity().to_bits());
  // The rollback must be built before the commands are applied, because that call moves them out
  // of the commit.
  auto rollback = yrs_map::canonical_rollback::build_canonical_rollback(
      *board.registry, projection_of(*commit.before, changed), projection_of(*commit.after, changed), commit.outcome.commands);
  if (!rollback) return failed({std::move(rollback.error())});
  auto& host = *board.host;
  auto event = host.canonical_history_event(rollback->actions, rollback->mutations, "text");
  board_load::apply_canonical_commands_to_host(host, *board.registry, std::move(commit.outcome.commands));
  // The caret is set after the commands have reached the world, since its offsets count in the
  // edited text. A redraw is asked for only if the bounds providers accepted the selection.
  if (host.bounds_providers &&
      host.bounds_providers->set_canonical_text_selection(host.world, entity, text_point(caret->first), text_point(caret->second))) {
    host.preview().dirty = true;
    host.request_render();
  }
  // Checked only here, so the world and caret already show the edit when a missing payload is
  // reported.
  if (!event.payload) return failed({CanonicalError::NoPayload{CanonicalError::NoPayload::Event::Text}});
  if (auto sent = send::send_commit(board, commit.update, std::move(*event.payload), writer, CommitChannel::Realtime); !sent) {
    // This does not go through `failed`, which would send the same update a second time.
    return std::unexpected(CanonicalError{std::move(sent.error()), {}, true});
  }
  // The next intent on this session carries the next number: with a start at 1, the third one in a
  // row that succeeds is applied as 3.
  ++session->request_seq;
  return {};
}

// False means there is no native context and nothing was done, so the caller must insert the text
// itself. True means the request was dealt with, even if there was nothing to change. An error
// means the commit failed and the caller must not insert again.
std::expected<bool, CanonicalError> apply_canonical_native_insert(board_load::BoardHost& board,
                                                                  std::optional<NativeTextSession>& session,
                                                                  std::string_view text) {
  auto native = native_context(board);
  if (!native) return false;
  const auto& context = native->context;
  const auto selection = local_selection(context);
  // Empty text at a bare caret changes nothing. Empty text over a range goes on as an insert,
  // which is how cut_text deletes the selection.
  if (selection.anchor.block == selection.head.block && selection.anchor.offset == selection.head.offset && text.empty()) {
    return true;
  }
  std::string normalised;
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A single-line text takes no breaks, so each break character becomes one blank: "a\nb" turns
    // into "a b", and the block path below is never taken.
    if (context.single_line) {
      normalised.push_back(c == '\r' || c == '\n' ? ' ' : c);
    } else if (c == '\r') {
      // "\r\n" is one break.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      normalised.push_back('\n');
    } else {
      normalised.push_back(c);
    }
  }
  text_intents::LocalTextIntent intent;
  if (normalised.find('\n') == std::string::npos) {
    intent.value = text_intents::Local::InsertText{true, context.typing_attributes, selection, std::move(normalised)};
  } else {
    // Each break starts another block, and empty pieces are kept: "a\n\nb" gives "a", "" and "b",
    // while "a\n" gives "a" and "". Every block's run gets the typing attributes of the context.
    text_intents::Local::InsertBlocks blocks{selection, {}};
    std::size_t start = 0;
    for (;;) {
      const auto end = normalised.find('\n', start);
      varkel_core::text::StructuralBlock block;
      block.runs.push_back({normalised.substr(start, end == std::string::npos ? std::string::npos : end - start),
                            context.typing_attributes});
      blocks.blocks.push_back(std::move(block));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    intent.value = std::move(blocks);
  }
  // The selection passed here is the one inside the intent. It serves to open the session if this
  // element has none yet.
  if (auto committed = commit_canonical_native_intent(board, session, native->entity, native->synced_id, selection, intent);
      !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return true;
}

// A channel that is absent, not a number or NaN counts as 0, and others are held to 0..1 before
// scaling: 0.5 gives 127.5 and rounds to 128, 1.7 gives 255. NaN is tested apart because
// std::clamp would let it through to the integer cast.
std::uint8_t color_mark(const Json& channels, std::size_t index) {
  const double value = channels.is_array() && index < channels.size() && channels[index].is_number()
                           ? channels[index].get<double>()
                           : 0.0;
  const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  return static_cast<std::uint8_t>(std::clamp(std::round(clamped * 255.0), 0.0, 255.0));
}

}  // namespace varkel_session::canonical
