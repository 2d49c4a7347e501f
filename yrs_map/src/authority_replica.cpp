/*
 * Keeps a shared document, its undo history and the world's view of it in step. A deep observer
 * records which entities each transaction touched; a reconcile takes that record, projects those
 * entities again, compares them with the last known index and returns the commands that bring the
 * world up to date. Local changes are announced first through prepare_history_context, whose
 * context is attached to the undo step they produce. Remote updates and undo or redo end the
 * running capture and then reconcile. When the record cannot be relied on, a full flag makes the
 * next reconcile cover the whole document.
 */
#include <varkel_core/yrs_map/authority_replica.hpp>

#include <algorithm>
#include <string>
#include <utility>

#include <crdt/update.hpp>

#include <varkel_base/check.hpp>
#include <varkel_base/log.hpp>
#include <varkel_base/try.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_core/yrs_map/root.hpp>

namespace varkel_core::yrs_map::authority_replica {

namespace {

using projection::Unreadable;

ModelError shape(std::string detail) { return ModelError::of(ModelError::Kind::UnexpectedShape, std::move(detail)); }

// Reads happen between transactions: the replica's callers never hold one across a call.
crdt::ReadTransaction read(const crdt::Doc& doc) {
  auto txn = doc.read();
  VARKEL_CHECK(txn.has_value(), "the replica was read while a write transaction is open");
  return std::move(*txn);
}

crdt::Map entities_of(crdt::Doc& doc) {
  auto entities = doc.get_map(kEntitiesRoot);
  VARKEL_CHECK(entities.has_value(), "the replica's document was made with its \"entities\" map");
  return *entities;
}

// The callbacks hold the pending context by shared pointer, not the replica, so they stay valid
// when the replica is moved.
std::unique_ptr<crdt::UndoManager> build_history(crdt::Doc& doc, const crdt::Map& entities,
                                                 const AuthorityConfig& config,
                                                 const std::shared_ptr<PendingHistory>& pending) {
  crdt::UndoManager::Options options;
  // Only transactions with these two origins become undo steps, so a remote user's changes do not
  // enter this user's history.
  options.tracked_origins = {crdt::Origin(kLocalOrigin), crdt::Origin(kLocalTextOrigin)};
  options.capture_timeout_ms = config.capture_timeout_ms;
  // A user's undo takes their newest step or nothing: never an older step in its stead.
  options.pass_over_unchanged = false;
  options.clock = [clock = config.clock] {
    const double now = clock->now_ms();
    // A negative or NaN time fails the comparison and gives 0, since converting it to an unsigned
    // integer would be undefined; 12.7 gives 12.
    return now > 0 ? static_cast<std::uint64_t>(now) : std::uint64_t{0};
  };
  auto manager = std::make_unique<crdt::UndoManager>(doc, entities, std::move(options));
  manager->on_added([pending](const crdt::StackEvent& event) {
    // A step pushed by an undo or redo reverts the popped one and already carries its meta:
    // the context prepared for the last local change has nothing to do with it.
    if (event.popped != nullptr) return;
    const std::scoped_lock lock(pending->lock);
    event.item.meta = pending->steps.add(pending->meta);
  });
  // Runs when a change joins the step on top of the stack: that step's meta is widened with the
  // pending one instead of a second being added.
  manager->on_updated([pending](const crdt::StackEvent& event) {
    const std::scoped_lock lock(pending->lock);
    pending->steps.grow(event.item.meta, pending->meta);
  });
  return manager;
}

}  // namespace

// The order matters: the base is loaded before the observer is attached, so its entities are not
// recorded as touched, and the projection starts empty. A caller who wants the base content in the
// world needs a full reconcile first.
ModelResult<AuthorityReplica> AuthorityReplica::bootstrap_from_update_with_schema_and_config(
    std::span<const std::uint8_t> base, std::uint64_t client_id, YrsSchema schema, AuthorityConfig config) {
  VARKEL_CHECK(config.clock != nullptr, "the undo history needs a clock");
  auto shadow = VARKEL_TRY(ShadowReplica::bootstrap_from_update_with_schema(base, client_id, std::move(schema)));
  AuthorityReplica replica;
  replica.shadow_ = std::make_unique<ShadowReplica>(std::move(shadow));
  crdt::Doc& doc = replica.shadow_->doc();
  const crdt::Map entities = entities_of(doc);
  replica.touched_ = std::make_shared<SharedTouched>();
  replica.observer_ = doc.observe_deep(
      entities, [touched = replica.touched_, schema = replica.shadow_->schema()](
                    const std::vector<crdt::Event>& events, const crdt::Transaction&) {
        const std::scoped_lock lock(touched->lock);
        touched::record(touched->record, events, schema);
      });
  replica.pending_ = std::make_shared<PendingHistory>();
  replica.config_ = std::move(config);
  replica.history_ = build_history(doc, entities, replica.config_, replica.pending_);
  replica.projection_ = std::make_shared<const shared_projection::SharedProjection>();
  return replica;
}

AuthorityReplica::AuthorityReplica(AuthorityReplica&&) noexcept = default;
AuthorityReplica& AuthorityReplica::operator=(AuthorityReplica&&) noexcept = default;
AuthorityReplica::~AuthorityReplica() = default;

ModelResult<std::uint64_t> AuthorityReplica::schema_version() const {
  const auto txn = read(shadow_->doc());
  return yrs_map::schema_version(txn);
}

// To be called before the local change it describes. A change joins the running step only when it
// has a group equal to the previous one: groups a, a, b allow the first two to merge and start a
// new step at b, and a change without a group always starts its own.
void AuthorityReplica::prepare_history_context(HistoryContext context, HistoryPaths paths) {
  if (!context.group || !capture_key_ || *context.group != *capture_key_) history_->stop_capturing();
  capture_key_ = context.group;
  // Steps leave the stacks without notice (a new change clears the redo stack, an undo takes
  // a step that changes nothing); their metas go once they outnumber the rest.
  const std::size_t stacked = history_->undo_stack().size() + history_->redo_stack().size();
  bool prune = false;
  {
    const std::scoped_lock lock(pending_->lock);
    pending_->meta = HistoryMeta{std::move(context), std::move(paths)};
    // The slack keeps pruning rare: with 10 stacked steps it starts at the 85th meta, as 2 * 10 +
    // 64 is 84.
    prune = pending_->steps.size() > 2 * stacked + 64;
  }
  // Called after the block above has released the lock, because the function takes the same lock
  // itself.
  if (prune) keep_metas_of_stacked_steps();
}

HistoryMeta AuthorityReplica::meta_of(const crdt::StackItem& item) const {
  const std::scoped_lock lock(pending_->lock);
  return pending_->steps.of(item.meta);
}

// Gathers pointers into the stacks' own items, so the stacks must not change before keep_only has
// run.
void AuthorityReplica::keep_metas_of_stacked_steps() {
  std::vector<const nlohmann::json*> stacked;
  for (const auto* stack : {&history_->undo_stack(), &history_->redo_stack()}) {
    for (const crdt::StackItem& item : *stack) stacked.push_back(&item.meta);
  }
  const std::scoped_lock lock(pending_->lock);
  pending_->steps.keep_only(stacked);
}

// Forgetting the key as well means that the next change starts a new step even if it carries the
// same group.
void AuthorityReplica::reset_capture() {
  history_->stop_capturing();
  capture_key_.reset();
}

void AuthorityReplica::mark_full() {
  const std::scoped_lock lock(touched_->lock);
  touched_->record.full = true;
}

// Takes the record out under the lock and works on its own copy, so the lock is not held while the
// document is read. A full flag outweighs the ids, and with nothing touched the outcome has no
// commands.
ModelResult<ReconcileOutcome> AuthorityReplica::reconcile_touched(ReconcileCause cause) {
  std::set<std::uint64_t> ids;
  bool full = false;
  {
    const std::scoped_lock lock(touched_->lock);
    ids = std::exchange(touched_->record.entities, {});
    touched_->record.paths.clear();
    full = std::exchange(touched_->record.full, false);
  }
  if (full) return reconcile_full(cause);
  if (ids.empty()) return ReconcileOutcome{{}, 0, 0, cause};
  auto outcome = reconcile_entities(ids, cause);
  if (!outcome) {
    // Not reconciled, so still touched.
    const std::scoped_lock lock(touched_->lock);
    // Merged in rather than assigned, which keeps ids recorded in the meantime.
    touched_->record.entities.insert(ids.begin(), ids.end());
  }
  return outcome;
}

// Brings the known index up to date for the given ids only and collects the commands for the
// differences. Each id ends in one of two ways: its fresh entry replaces the known one, or,
// without a fresh entry, it is dropped from the index.
ModelResult<ReconcileOutcome> AuthorityReplica::reconcile_entities(const std::set<std::uint64_t>& ids,
                                                                   ReconcileCause cause) {
  std::vector<Json> projected;
  std::vector<Unreadable> unreadable;
  {
    const auto txn = read(shadow_->doc());
    const auto entities = crdt::find_root_map(txn, kEntitiesRoot);
    if (!entities) return std::unexpected(shape("no entities root"));
    for (const std::uint64_t id : ids) {
      const std::string key = std::to_string(id);
      const auto value = entities->get(txn, key);
      // An id gone from the document gets no fresh entry, so the loop below treats it as removed.
      if (!value) continue;
      const auto* type = std::get_if<crdt::SharedType>(&*value);
      const auto entity = type != nullptr ? type->as_map() : std::nullopt;
      if (!entity) {
        // Another peer's malformed write: left alone rather than failing every entity
        // touched with it.
        Unreadable entry{key, id, std::nullopt, shape("entity not a map")};
        varkel_base::log::logger("varkel_core::yrs_map::authority_replica")->warn("{}", projection::describe(entry));
        unreadable.push_back(std::move(entry));
        continue;
      }
      ++counts_.entities;
      if (auto object = projection::project_entity_skipping(txn, id, *entity, unreadable)) {
        projected.push_back(std::move(*object));
      }
    }
  }
  EntityIndex fresh = entity_index::index_entities(projected);
  // Has to run while the known index still holds the earlier state and before the loop reads the
  // fresh one; otherwise an entity that could not be read would look removed.
  reconcile::keep_unreadable(known_, unreadable, fresh);
  ReconcileOutcome outcome{{}, 0, ids.size(), cause};
  for (const std::uint64_t id : ids) {
    // Compared before the known entry is overwritten, as the commands come from the difference
    // between the two.
    reconcile::reconcile_one(known_, fresh, id, outcome.commands);
    if (auto entry = fresh.extract(id)) {
      known_.insert_or_assign(id, std::move(entry.mapped()));
    } else {
      known_.erase(id);
    }
  }
  // A new object takes the old one's place, so whoever still holds the earlier projection keeps it
  // unchanged.
  projection_ = std::make_shared<const shared_projection::SharedProjection>(projection_->with_entities(known_, ids));
  return outcome;
}

// Projects the whole document and compares it with everything known, including ids that are in
// only one of the two.
ModelResult<ReconcileOutcome> AuthorityReplica::reconcile_full(ReconcileCause cause) {
  {
    const std::scoped_lock lock(touched_->lock);
    touched_->record.entities.clear();
    touched_->record.full = false;
  }
  ++counts_.whole_document;
  auto snapshot = projection::doc_to_snapshot_skipping(shadow_->doc());
  if (!snapshot) {
    // The record was cleared above, so without this flag a failed projection would lose the
    // changes it stood for.
    mark_full();
    return std::unexpected(std::move(snapshot.error()));
  }
  const auto& list = snapshot->snapshot["entities"];
  EntityIndex fresh = entity_index::index(snapshot->snapshot);
  reconcile::keep_unreadable(known_, snapshot->unreadable, fresh);
  ReconcileOutcome outcome{{}, list.is_array() ? list.size() : 0, 0, cause};
  // The union of both id sets in ascending order, walked as one merge.
  auto was = known_.begin();
  auto now = fresh.begin();
  // Known ids 1 and 3 with fresh ids 2 and 3 give 1, 2, 3: the smaller head is taken each time,
  // and equal heads advance both sides so that 3 is handled once.
  while (was != known_.end() || now != fresh.end()) {
    std::uint64_t id = 0;
    if (now == fresh.end() || (was != known_.end() && was->first < now->first)) {
      id = (was++)->first;
    } else {
      if (was != known_.end() && was->first == now->first) ++was;
      id = (now++)->first;
    }
    reconcile::reconcile_one(known_, fresh, id, outcome.commands);
  }
  known_ = std::move(fresh);
  projection_ = std::make_shared<const shared_projection::SharedProjection>(
      shared_projection::SharedProjection::from_index(known_));
  return outcome;
}

ModelResult<ReconcileOutcome> AuthorityReplica::apply_remote_update(std::span<const std::uint8_t> update) {
  VARKEL_TRY(shadow_->apply_canonical_update(update));
  // Every step stays: an undo reverts only what its own step wrote, so a field another user
  // has changed since keeps their value (the document's own undo rule).
  reset_capture();
  return reconcile_touched(ReconcileCause::Remote);
}

// Undoes or redoes one step. None means that there was nothing to take; a commit with "changed"
// false means that a step was taken without effect; a failure carries an update only once the
// document has changed.
HistoryResult AuthorityReplica::pop_history(bool undo) {
  crdt::Doc& doc = shadow_->doc();
  if (!doc.can_write()) return std::unexpected(HistoryFailure{{}, shape("canonical history transaction busy")});
  if (!(undo ? history_->can_undo() : history_->can_redo())) return std::nullopt;
  ++counts_.whole_document;
  auto before = projection::doc_to_snapshot_skipping(doc);
  if (!before) return std::unexpected(HistoryFailure{{}, std::move(before.error())});
  // Taken before the pop, so that the update encoded afterwards need not resend content the
  // document already had.
  const crdt::StateVector since = read(doc).state_vector();
  const auto& stack = undo ? history_->undo_stack() : history_->redo_stack();
  const std::size_t stacked = stack.size();
  // Copied before the pop, which removes the item from its stack. An undo later returns the
  // selection from before the step, a redo the one from after it.
  const HistoryContext top = meta_of(stack.back()).context;
  if (!(undo ? history_->undo() : history_->redo())) {
    // The stack is held by reference, so its size now tells the two cases apart: unchanged means
    // no step was taken.
    if (stack.size() == stacked) return std::nullopt;
    // Others have since overwritten all the step wrote: it is taken, and nothing changes.
    reset_capture();
    AuthorityHistoryCommit commit;
    commit.changed = false;
    commit.before = commit.after = std::move(before->snapshot);
    commit.selection = undo ? top.selection_before : top.selection_after;
    commit.can_undo = history_->can_undo();
    commit.can_redo = history_->can_redo();
    return commit;
  }
  std::vector<std::uint8_t> update = read(doc).encode_state_as_update(since);
  reset_capture();
  // From here the document is changed: a failure still hands out the update to send, and
  // leaves the world to a full reconcile.
  auto fail = [&](ModelError error) -> HistoryResult {
    // Moves the update out, so each use must return at once.
    mark_full();
    return std::unexpected(HistoryFailure{std::move(update), std::move(error)});
  };
  if (!crdt::validate_update(update)) return fail(shape("decode canonical history update"));
  ++counts_.whole_document;
  auto after = projection::doc_to_snapshot_skipping(doc);
  if (!after) return fail(std::move(after.error()));
  // The pop's own transaction has filled the touched record through the observer, so only the
  // entities it changed are reconciled unless the full flag is set.
  auto outcome = reconcile_touched(undo ? ReconcileCause::Undo : ReconcileCause::Redo);
  if (!outcome) return fail(std::move(outcome.error()));
  AuthorityHistoryCommit commit;
  commit.update = std::move(update);
  commit.outcome = std::move(*outcome);
  commit.selection = undo ? top.selection_before : top.selection_after;
  commit.before = std::move(before->snapshot);
  commit.after = std::move(after->snapshot);
  commit.can_undo = history_->can_undo();
  commit.can_redo = history_->can_redo();
  return commit;
}

// Both numbers must match: a close for epoch 3 leaves a session of epoch 4 open. A real close also
// ends the capture, so the next local change does not merge into the session's last step.
void AuthorityReplica::close_text_session(std::uint64_t session, std::uint64_t epoch) {
  const auto found = text_.sessions.find(session);
  if (found == text_.sessions.end() || found->second.epoch != epoch) return;
  text_.sessions.erase(found);
  reset_capture();
}

}  // namespace varkel_core::yrs_map::authority_replica
