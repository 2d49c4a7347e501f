#pragma once
// A committed edit of the user written into the authority replica's document as one
// undoable step: the mutations or world commands of one commit event in one "varkel:local"
// transaction, the update to send, and the world commands that follow from it.
//
// Whatever is committed is sent. The checks that do not depend on the document run over
// every item before the transaction opens, so a bad item usually writes nothing; an item
// that still fails inside the transaction ends it, and the failure carries the update of
// what the items before it wrote.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/authority_replica.hpp>
#include <varkel_core/yrs_map/history.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_core/yrs_map/reconcile.hpp>

namespace varkel_core::yrs_map::local_commit {

using authority_replica::AuthorityReplica;
using history::HistoryContext;
using history::HistoryPaths;
using mutation::YrsMutation;
using reconcile::ReconcileOutcome;
using world_command::WorldCommand;

struct AuthorityLocalCommit {
  std::vector<std::uint8_t> update;  // version 1
  ReconcileOutcome outcome;          // cause Local
  bool can_undo = false;
  bool can_redo = false;
};

// A tracked change that failed after part of it was committed: the update of that part
// still has to reach the service (peers would otherwise hold every later update as
// pending), and the world takes the commands of what was written.
struct CommitFailure {
  std::vector<std::uint8_t> update;          // empty when nothing was written
  std::optional<ReconcileOutcome> outcome;   // none when nothing was written or the reconcile failed
  ModelError error;
};

using LocalCommitResult = std::expected<AuthorityLocalCommit, CommitFailure>;

// The paths each input touches, sorted and without repeats.
[[nodiscard]] HistoryPaths mutation_paths(std::span<const YrsMutation> mutations);
[[nodiscard]] HistoryPaths command_paths(std::span<const WorldCommand> commands);

[[nodiscard]] LocalCommitResult commit_local_mutations(AuthorityReplica& replica, HistoryContext context,
                                                       std::span<const YrsMutation> mutations);
// Entity ids of the commands are synced ids: generation × 2^32 + index.
[[nodiscard]] LocalCommitResult commit_local_commands(AuthorityReplica& replica, HistoryContext context,
                                                      std::span<const WorldCommand> commands);

}  // namespace varkel_core::yrs_map::local_commit
