// Undo and redo through the canonical replica's history.
#include <varkel_session/canonical.hpp>

#include <utility>

#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_core/yrs_map/model_error.hpp>

#include "canonical_send.hpp"

namespace varkel_session::canonical {

namespace yrs_map = varkel_core::yrs_map;

// The three checks come before the pop, because popping changes the replica and a step that could
// not be sent would leave it ahead of the service.
std::expected<HistoryStep, CanonicalError> emit_canonical_history(board_load::BoardHost& board, bool redo) {
  if (!board.canonical_writer || !board.canonical_writer->writer_enabled) {
    return std::unexpected(CanonicalError{CanonicalError::Missing::Writer});
  }
  if (!board.commit_outgoing) return std::unexpected(CanonicalError{CanonicalError::Missing::OutgoingQueue});
  if (!board.replica) return std::unexpected(CanonicalError{CanonicalError::Missing::Doc});
  const std::string_view intent = redo ? "redo" : "undo";

  // The argument is true for undo, hence the negation.
  auto popped = board.replica->pop_history(!redo);
  if (!popped) {
    // A failed pop can still carry an update it wrote, which is sent on. Moving the error out
    // leaves the update member untouched.
    return std::unexpected(send::written_before_failure(board, popped.error().update, intent,
                                                        {CanonicalError::History{std::move(popped.error().error)}}));
  }
  if (!popped->has_value()) return HistoryStep::None;
  auto& step = **popped;
  // An entry was popped but changed nothing, so there is nothing to apply or send.
  if (!step.changed) return HistoryStep::Unchanged;
  // From here on the replica holds the step: whatever fails, its update still leaves.
  const auto failed = [&](CanonicalError failure) {
    return std::unexpected(send::written_before_failure(board, step.update, intent, std::move(failure)));
  };
  // Has to run before the commands are moved into the host below.
  auto rollback =
      yrs_map::canonical_rollback::build_canonical_rollback(*board.registry, step.before, step.after, step.outcome.commands);
  if (!rollback) return failed({std::move(rollback.error())});
  auto event = board.host->canonical_history_event(rollback->actions, rollback->mutations, intent);
  board_load::apply_canonical_commands_to_host(*board.host, *board.registry, std::move(step.outcome.commands));
  board.host->restore_canonical_selection(step.selection);
  // Checked after the commands are applied, so the local world already shows the step even when
  // this fails.
  if (!event.payload) return failed({CanonicalError::NoPayload{CanonicalError::NoPayload::Event::History}});
  if (auto sent = send::send_commit(board, step.update, std::move(*event.payload), *board.canonical_writer,
                                    CommitChannel::CanonicalDesktop);
      !sent) {
    // Does not go through written_before_failure, which would try to send the same update again;
    // it only marks the board for reload.
    return std::unexpected(CanonicalError{std::move(sent.error()), {}, true});
  }
  return HistoryStep::Applied;
}

}  // namespace varkel_session::canonical
