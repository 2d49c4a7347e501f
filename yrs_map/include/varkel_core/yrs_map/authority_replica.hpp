#pragma once
// The working copy of an open board's shared document. It records what every transaction
// touched, keeps the user's undo history on the document's undo manager, and turns
// document changes into world commands by comparing the touched entities' projection with
// the one it last handed to the world.
//
// Only the origins "varkel:local" and "varkel:local_text" are undoable. Each undo step
// carries a HistoryMeta, taken from the pending record that prepare_history_context fills
// before each local change. An undo reverts only what its step itself wrote, so it never
// reverts another user's later edit of the same field.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <crdt/doc.hpp>
#include <crdt/undo_manager.hpp>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/entity_index.hpp>
#include <varkel_core/yrs_map/history.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/reconcile.hpp>
#include <varkel_core/yrs_map/schema.hpp>
#include <varkel_core/yrs_map/shadow_replica.hpp>
#include <varkel_core/yrs_map/shared_projection.hpp>
#include <varkel_core/yrs_map/text_authority.hpp>
#include <varkel_core/yrs_map/touched.hpp>

namespace varkel_core::yrs_map::authority_replica {

using entity_index::EntityIndex;
using history::HistoryContext;
using history::HistoryMeta;
using history::HistoryPaths;
using reconcile::ReconcileCause;
using reconcile::ReconcileOutcome;
using schema::YrsSchema;
using shadow_replica::ShadowReplica;
using varkel_base::json::Json;

inline constexpr const char* kLocalOrigin = "varkel:local";
inline constexpr const char* kLocalTextOrigin = "varkel:local_text";

struct AuthorityConfig {
  // Tracked changes closer together than this merge into one undo step.
  std::uint64_t capture_timeout_ms = 500;
  // Wall-clock milliseconds.
  std::shared_ptr<const varkel_base::clock::Clock> clock;
};

struct AuthorityHistoryCommit {
  // False when the step taken no longer changed anything (others have since overwritten all
  // it wrote): no update, no commands, `before` equal to `after`.
  bool changed = true;
  std::vector<std::uint8_t> update;  // to send like any local commit
  ReconcileOutcome outcome;
  std::vector<std::uint64_t> selection;  // to select afterwards
  Json before;                           // projections around the step
  Json after;
  bool can_undo = false;
  bool can_redo = false;
};

// An undo or redo that failed after it changed the document: the update of that change
// still has to reach the service, and the world is brought in line by a full reconcile.
struct HistoryFailure {
  std::vector<std::uint8_t> update;  // empty when the document did not change
  ModelError error;
};

using HistoryResult = std::expected<std::optional<AuthorityHistoryCommit>, HistoryFailure>;

// How much of the document the reconciles have read, for measuring.
struct ProjectionCounts {
  std::uint64_t whole_document = 0;  // full projections
  std::uint64_t entities = 0;        // entities projected one by one
};

// Shared with the document's observers, which run inside transaction commits.
struct SharedTouched {
  std::mutex lock;
  touched::Touched record;
};
// The meta the next undo step takes, and those of the steps taken.
struct PendingHistory {
  std::mutex lock;
  HistoryMeta meta;
  history::StepMetas steps;
};

class AuthorityReplica {
 public:
  [[nodiscard]] static ModelResult<AuthorityReplica> bootstrap_from_update_with_schema_and_config(
      std::span<const std::uint8_t> base, std::uint64_t client_id, YrsSchema schema, AuthorityConfig config);

  AuthorityReplica(AuthorityReplica&&) noexcept;
  AuthorityReplica& operator=(AuthorityReplica&&) noexcept;
  ~AuthorityReplica();

  // "meta"."schema_version"; 2.0 reads as 2.
  [[nodiscard]] ModelResult<std::uint64_t> schema_version() const;

  // Right before a tracked write transaction: the meta its undo step takes. A change with
  // no group, or another group than the last, starts a new step.
  void prepare_history_context(HistoryContext context, HistoryPaths paths);
  // The next tracked change starts a new step.
  void reset_capture();

  // World commands for the entities touched since the last reconcile (everything when a
  // change could not be attributed). A failure keeps the touched entities for the next
  // call.
  [[nodiscard]] ModelResult<ReconcileOutcome> reconcile_touched(ReconcileCause cause);
  [[nodiscard]] ModelResult<ReconcileOutcome> reconcile_full(ReconcileCause cause);

  // Applies a canonical update of another user and reconciles what it touched (cause
  // Remote). The undo and redo steps stay: undoing one later leaves what the update wrote.
  [[nodiscard]] ModelResult<ReconcileOutcome> apply_remote_update(std::span<const std::uint8_t> update);

  // Undoes (true) or redoes the newest step, which leaves its stack even when it no longer
  // changes anything; none when the stack is empty.
  [[nodiscard]] HistoryResult pop_history(bool undo);

  // Closes the session when the epoch is its own.
  void close_text_session(std::uint64_t session, std::uint64_t epoch);

  [[nodiscard]] ShadowReplica& shadow() { return *shadow_; }
  [[nodiscard]] const ShadowReplica& shadow() const { return *shadow_; }
  [[nodiscard]] const crdt::UndoManager& history() const { return *history_; }
  // The meta of a step on the history's stacks.
  [[nodiscard]] HistoryMeta meta_of(const crdt::StackItem& item) const;
  [[nodiscard]] text_authority::TextAuthorityState& text() { return text_; }
  // The projection last handed to the world as commands.
  [[nodiscard]] const EntityIndex& known() const { return known_; }
  // The same as one shared canonical projection, moved forward by every reconcile.
  [[nodiscard]] const shared_projection::Projection& projection() const { return projection_; }
  [[nodiscard]] const ProjectionCounts& projection_counts() const { return counts_; }

 private:
  AuthorityReplica() = default;
  // Forgets the metas of steps no longer on either stack.
  void keep_metas_of_stacked_steps();
  [[nodiscard]] ModelResult<ReconcileOutcome> reconcile_entities(const std::set<std::uint64_t>& ids,
                                                                 ReconcileCause cause);
  void mark_full();

  std::optional<std::string> capture_key_;
  // Held by pointer: the undo manager and the observers keep the document's address.
  std::unique_ptr<ShadowReplica> shadow_;
  std::shared_ptr<SharedTouched> touched_;
  crdt::Subscription observer_;
  std::unique_ptr<crdt::UndoManager> history_;
  std::shared_ptr<PendingHistory> pending_;
  AuthorityConfig config_;
  text_authority::TextAuthorityState text_;
  EntityIndex known_;
  shared_projection::Projection projection_;
  ProjectionCounts counts_;
};

}  // namespace varkel_core::yrs_map::authority_replica
