#pragma once
// Text editing on the authority replica: a session per edited text, whose intents each
// become one tracked transaction ("varkel:local_text") with the update to send, the world
// commands, the caret and the patch batch for the editor's block list; and the batches
// every open session receives after a remote update.
//
// A request is numbered; the last one may arrive again and is answered with its stored
// commit. An intent refused by a limit, or for a value the document cannot hold, writes
// nothing and leaves the session open; any later failure closes it, and hands out the
// update of whatever was committed.
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include <varkel_core/yrs_map/authority_replica.hpp>
#include <varkel_core/yrs_map/local_commit.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text_anchor.hpp>
#include <varkel_core/yrs_map/text_intents.hpp>
#include <varkel_core/yrs_map/text_patches.hpp>

namespace varkel_core::yrs_map::text_session {

using authority_replica::AuthorityReplica;
using local_commit::CommitFailure;
using text_intents::TextCommit;
using text_intents::TextIntent;

struct OpenedSession {
  std::uint64_t session = 0;
  std::uint64_t epoch = 0;
  std::vector<text::TextBlockSnapshot> blocks;
  text_anchor::RelativeTextSelection selection;
};

[[nodiscard]] ModelResult<OpenedSession> open_text_session(AuthorityReplica& replica, std::uint64_t entity,
                                                           const text_anchor::LocalTextSelection& selection);

[[nodiscard]] std::expected<TextCommit, CommitFailure> apply_text_intent(AuthorityReplica& replica,
                                                                         std::uint64_t session, std::uint64_t epoch,
                                                                         std::uint64_t request,
                                                                         const TextIntent& intent);

struct RemoteTextOutcome {
  reconcile::ReconcileOutcome outcome;
  std::vector<text_patches::TextPatchBatch> batches;  // one per session still open, by session id
};

[[nodiscard]] ModelResult<RemoteTextOutcome> apply_remote_text_update(AuthorityReplica& replica,
                                                                      std::span<const std::uint8_t> update);

}  // namespace varkel_core::yrs_map::text_session
