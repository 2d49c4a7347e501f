#pragma once
// The canonical board's document glue that its edits share: the envelope each document
// update travels in, whether native structural text editing applies, the edits the event
// callback holds back until the actor writes them into the document, undo and redo
// through the document's own history, and structural text edited natively: each step is
// made in the replica first, then in the world, then sent as an enveloped commit.
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <varkel_base/json.hpp>
#include <varkel_client/realtime/pending.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/text/edit_context.hpp>
#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/text_anchor.hpp>
#include <varkel_core/yrs_map/text_intents.hpp>
#include <varkel_session/board_load.hpp>

namespace varkel_session::canonical {

using varkel_base::json::Json;

// Versions from here on do not fit the envelope's 32-bit field.
inline constexpr std::uint64_t kWireSchemaLimit = std::uint64_t{1} << 31;

// A schema version at or beyond kWireSchemaLimit.
struct EnvelopeError {
  std::uint64_t schema_version = 0;
};
// "canonical schema version {} exceeds wire range".
[[nodiscard]] std::string message(const EnvelopeError& error);

// "yrs-v1", protocol 1, the writer's identity and the update in padded standard base64.
[[nodiscard]] std::expected<varkel_client::realtime::ClientYrsEnvelope, EnvelopeError> canonical_client_envelope(
    std::span<const std::uint8_t> update, const board_load::CanonicalWriter& writer, std::uint64_t schema_version);

// A replica at schema version 2 with an enabled writer.
[[nodiscard]] bool canonical_text_v2(const board_load::BoardHost& board);

// A "world_commit" of a canonical board, waiting for the actor's local commit step.
struct ShadowCommit {
  std::string board_id;
  Json payload;
};
// Every board's held-back edits in emission order.
using ShadowCommits = std::deque<ShadowCommit>;

// ---- undo, redo and native text ----

// The board's commit queue as the path that pushed to it names it when it is closed.
enum class CommitChannel { Realtime, CanonicalDesktop };

// Why a step's commit did not leave.
struct SendError {
  struct NoQueue {};  // the board has no commit queue
  // The queue takes nothing any more.
  struct Closed {
    CommitChannel channel;
  };
  // The replica's schema version could not be read; the envelope could not be made.
  std::variant<varkel_core::yrs_map::ModelError, EnvelopeError, NoQueue, Closed> cause;
};
[[nodiscard]] std::string message(const SendError& error);

// A step that failed, as the part that refused it says.
struct CanonicalError {
  // What the board lacks for the step.
  enum class Missing { Writer, OutgoingQueue, Doc };
  // The host's event of the step came without the payload its commit carries.
  struct NoPayload {
    enum class Event { History, Text } event;
  };
  // The replica's history could not take the step.
  struct History {
    varkel_core::yrs_map::ModelError error;
  };
  std::variant<Missing, NoPayload, History, varkel_core::yrs_map::ModelError, varkel_core::yrs_map::canonical_rollback::RollbackError,
               SendError>
      cause;
  // What the replica had written before the failure could not be sent either.
  std::optional<SendError> resend{};
  // The replica changed before the failure; what it wrote was sent where it could be, and
  // the board must be loaded again to be sure of the rest.
  bool reload = false;
};
// The cause's words, then "; " and the failed resend's when there was one.
[[nodiscard]] std::string message(const CanonicalError& error);

// What an undo or redo did: nothing (no step to take), took a step that no longer changed
// anything (others have since overwritten all it wrote), or reverted a step.
enum class HistoryStep { None, Unchanged, Applied };

// Undo (redo false) or redo the newest step of the replica's history: the world takes the
// step's commands and the selection recorded with it, and the step's update leaves as a
// "world_commit".
[[nodiscard]] std::expected<HistoryStep, CanonicalError> emit_canonical_history(board_load::BoardHost& board,
                                                                                bool redo);

// The one text element a board edits natively at a time, and the replica's session of it.
struct NativeTextSession {
  varkel_core::entity::EntityId entity;
  std::uint64_t synced_id = 0;
  std::uint64_t session = 0;
  std::uint64_t epoch = 0;
  // The number of the session's next intent: 1 at first, one more for every commit sent.
  std::uint64_t request_seq = 1;
};

struct NativeTextContext {
  varkel_core::entity::EntityId entity;
  std::uint64_t synced_id = 0;
  varkel_core::text::CanonicalTextEditContext context;
};

// The element being edited, when the board edits text natively and the element is synced.
[[nodiscard]] std::optional<NativeTextContext> native_context(board_load::BoardHost& board);

// The context's selection in the replica's terms.
[[nodiscard]] varkel_core::yrs_map::text_anchor::LocalTextSelection local_selection(
    const varkel_core::text::CanonicalTextEditContext& context);

// The intent written to the element's text through the board's session (opened, or
// reopened for another element, as needed), the world and the element's caret updated,
// and the commit sent.
[[nodiscard]] std::expected<void, CanonicalError> commit_canonical_native_intent(
    board_load::BoardHost& board, std::optional<NativeTextSession>& session, varkel_core::entity::EntityId entity,
    std::uint64_t synced_id, const varkel_core::yrs_map::text_anchor::LocalTextSelection& selection,
    const varkel_core::yrs_map::text_intents::LocalTextIntent& intent);

// Pasted text, or "" to delete the selection (a cut), in place of the selection as one undo
// step of its own. False: the board does not edit the element natively.
[[nodiscard]] std::expected<bool, CanonicalError> apply_canonical_native_insert(
    board_load::BoardHost& board, std::optional<NativeTextSession>& session, std::string_view text);

// Channel `index` of a colour given as fractions, as a byte: clamped, times 255, rounded
// half away from zero; an element that is not a number counts as 0.
[[nodiscard]] std::uint8_t color_mark(const Json& channels, std::size_t index);

}  // namespace varkel_session::canonical
