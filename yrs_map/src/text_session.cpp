/*
 * Runs editing sessions on the structural text of an entity. Opening a session records a snapshot
 * of the blocks; each local or remote change is later compared with that snapshot to produce
 * patches, and the new blocks and revision become the next starting point. A local intent is
 * checked under a read transaction, written, reconciled into the replica's projection and only
 * then stored as the session's last commit, so that a repeated request can be answered without
 * writing again. Transactions are kept in short scopes, since reading and writing the document
 * expect no other one in the way.
 */
#include <varkel_core/yrs_map/text_session.hpp>

#include <limits>
#include <string>

#include <crdt/update.hpp>

#include <varkel_base/check.hpp>
#include <varkel_base/try.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/schema.hpp>

namespace varkel_core::yrs_map::text_session {

namespace {

using history::HistoryPath;
using Kind = ModelError::Kind;
using text_authority::Session;

constexpr const char* kMigrationOrigin = "varkel:migration";
constexpr const char* kLegacyProjection = "legacy_projection_v1";

ModelError shape(std::string detail) { return ModelError::of(Kind::UnexpectedShape, std::move(detail)); }
ModelError stale() { return ModelError::of(Kind::StaleTextSession); }

// Wraps from the largest value to 1, so 0 is never handed out as an id or epoch.
std::uint64_t advance(std::uint64_t& counter) {
  counter = counter == std::numeric_limits<std::uint64_t>::max() ? 1 : counter + 1;
  return counter;
}

crdt::ReadTransaction read(const crdt::Doc& doc) {
  auto txn = doc.read();
  VARKEL_CHECK(txn.has_value(), "text sessions run between transactions");
  return std::move(*txn);
}

// Looked up anew in each transaction instead of being kept in the session, because the entity or
// its component may have been removed in the meantime.
ModelResult<text::ContentLocation> content_of(const crdt::TransactionView& txn, const Session& session) {
  const auto entities = crdt::find_root_map(txn, kEntitiesRoot);
  if (!entities) return std::unexpected(shape("missing entities root"));
  return text::find_content(txn, *entities, session.entity, session.component);
}

ModelResult<std::vector<text::TextBlockSnapshot>> snapshot_of(const crdt::Doc& doc, const Session& session) {
  const auto txn = read(doc);
  const auto location = VARKEL_TRY(content_of(txn, session));
  return text::blocks_snapshot(txn, location.content);
}

}  // namespace

ModelResult<OpenedSession> open_text_session(AuthorityReplica& replica, std::uint64_t entity,
                                             const text_anchor::LocalTextSelection& selection) {
  auto& state = replica.text();
  if (state.sessions.size() >= text_authority::kMaxSessions) {
    return std::unexpected(ModelError::of(Kind::StructuralTextLimit, "active sessions"));
  }
  const auto& schema = replica.shadow().schema();
  std::optional<std::string> component;
  // Scans the whole schema rather than stopping at the first match, since a second text component
  // is as much an error as none: the session would not know which one to edit.
  for (const auto& [type, mode] : schema.component_modes) {
    if (mode != component_mode::YrsComponentMode::CrdtText) continue;
    if (component) return std::unexpected(shape("registry must declare exactly one structural text component"));
    component = type;
  }
  if (!component) return std::unexpected(shape("registry must declare exactly one structural text component"));
  Session session{*component, {}, std::nullopt, entity, 0, 0, 0};
  OpenedSession opened;
  {
    // Blocks and selection are read in the same transaction, so the anchors handed out belong to
    // exactly the returned snapshot.
    const auto txn = read(replica.shadow().doc());
    const auto location = VARKEL_TRY(content_of(txn, session));
    opened.blocks = VARKEL_TRY(text::blocks_snapshot(txn, location.content));
    VARKEL_TRY(text_intents::validate_limits(opened.blocks));
    opened.selection = VARKEL_TRY(text_anchor::selection_to_relative(txn, location.content, selection));
  }
  // The counters move only once nothing can fail any more, so a refused open uses up neither an id
  // nor an epoch.
  opened.session = advance(state.next_session);
  opened.epoch = advance(state.next_epoch);
  // The baseline for the first batch of patches; it has to equal what the editor was given.
  session.blocks = opened.blocks;
  session.epoch = opened.epoch;
  state.sessions.insert_or_assign(opened.session, std::move(session));
  return opened;
}

// Applies one numbered request. The session is taken out of the map at the start, so a return that
// does not call put_back closes it.
std::expected<TextCommit, CommitFailure> apply_text_intent(AuthorityReplica& replica, std::uint64_t id,
                                                           std::uint64_t epoch, std::uint64_t request,
                                                           const TextIntent& intent) {
  auto refuse = [](ModelError error) { return std::unexpected(CommitFailure{{}, std::nullopt, std::move(error)}); };
  auto& sessions = replica.text().sessions;
  auto found = sessions.find(id);
  if (found == sessions.end()) return refuse(stale());
  Session session = std::move(found->second);
  sessions.erase(found);
  if (session.epoch != epoch) return refuse(stale());
  // Moves the session away, so anything still needed from it must be copied beforehand, as the
  // replay is below.
  auto put_back = [&] { sessions.insert_or_assign(id, std::move(session)); };
  // Request numbers must rise but may skip. With 4 as the last one, 4 with the same intent returns
  // the stored commit, 4 with another intent or 3 is refused, and 6 is accepted. The count starts
  // at 0, so the first request must be at least 1.
  if (request <= session.last_request) {
    if (request == session.last_request && session.last && text_intents::same_intent(session.last->first, intent)) {
      TextCommit replay = session.last->second;
      put_back();
      return replay;
    }
    put_back();
    return refuse(ModelError::of(Kind::DuplicateTextRequest, std::to_string(request)));
  }
  crdt::Doc& doc = replica.shadow().doc();
  // Limits are checked against what the intent would leave, before anything is written:
  // a refused intent leaves the document, the history and the session as they were.
  text_intents::TextCounts counts;
  {
    const auto txn = read(doc);
    auto location = content_of(txn, session);
    if (!location) return refuse(std::move(location.error()));
    if (auto storable = text_intents::check_intent_values(intent); !storable) {
      put_back();
      return refuse(std::move(storable.error()));
    }
    auto checked = text_intents::check_intent_limits(txn, location->content, intent);
    if (!checked) {
      // Going over a limit leaves the session usable. Other errors here, such as a position that
      // no longer resolves, close it.
      if (checked.error().kind == Kind::StructuralTextLimit) put_back();
      return refuse(std::move(checked.error()));
    }
    counts = *checked;
  }

  const auto* insert = std::get_if<text_intents::Anchored::InsertText>(&intent.value);
  // Continued typing shares one group per session, such as "text:7", and so can fall into one undo
  // step. Other intents, and typing that asks for a new step, end the running capture both before
  // and after themselves.
  const bool grouped = insert != nullptr && !insert->new_undo_step;
  history::HistoryContext context;
  if (grouped) {
    context.group = "text:" + std::to_string(id);
  } else {
    replica.reset_capture();
  }
  replica.prepare_history_context(std::move(context),
                                  {{HistoryPath{HistoryPath::Component{session.entity, session.component}}}});

  // From here on a failure closes the session; whatever was committed is handed out.
  shared_projection::Projection before = replica.projection();
  const crdt::StateVector since = read(doc).state_vector();
  // Reconciles even on failure, so that the projection follows whatever did get written. The
  // outcome stays empty if that reconciling fails as well.
  auto fail = [&](ModelError error) -> std::expected<TextCommit, CommitFailure> {
    CommitFailure failure{read(doc).encode_state_as_update(since), std::nullopt, std::move(error)};
    if (auto outcome = replica.reconcile_touched(reconcile::ReconcileCause::Local)) failure.outcome = std::move(*outcome);
    if (!grouped) replica.reset_capture();
    return std::unexpected(std::move(failure));
  };
  // What each transaction wrote, as the transaction encodes it: encoding the document
  // since a state vector would read every deletion the board ever had.
  std::vector<std::vector<std::uint8_t>> written;
  // Declared after `written`, so it is destroyed first and the callback cannot outlive the list it
  // fills. Transactions that changed nothing add no entry.
  const crdt::Subscription recorder = doc.observe_after_transaction([&](const crdt::Transaction& txn) {
    if (auto update = txn.encode_update(); !update.empty()) written.push_back(std::move(update));
  });
  {
    // Older readers' copy of the text would go stale with the first edit.
    auto txn = doc.transact(kMigrationOrigin);
    VARKEL_CHECK(txn.has_value(), "text sessions run between transactions");
    auto location = content_of(*txn, session);
    if (!location) return fail(std::move(location.error()));
    // Testing for the key first leaves the transaction empty once the copy is gone, so later edits
    // normally record a single update.
    if (location->instance.contains(*txn, kLegacyProjection)) location->instance.remove(*txn, kLegacyProjection);
  }
  ModelResult<text_anchor::LocalTextPoint> caret;
  {
    auto txn = doc.transact(authority_replica::kLocalTextOrigin);
    VARKEL_CHECK(txn.has_value(), "text sessions run between transactions");
    auto location = content_of(*txn, session);
    if (!location) return fail(std::move(location.error()));
    caret = text_intents::apply_intent(*txn, location->content, intent);
  }
  // Tested outside the scope above, so the write transaction has ended before fail reads the
  // document.
  if (!caret) return fail(std::move(caret.error()));
  std::vector<text::TextBlockSnapshot> blocks;
  TextCommit commit;
  {
    const auto txn = read(doc);
    auto location = content_of(txn, session);
    if (!location) return fail(std::move(location.error()));
    auto snapshot = text::blocks_snapshot(txn, location->content);
    if (!snapshot) return fail(std::move(snapshot.error()));
    // The same rule as the check before the write, which it confirms.
    if (auto checked = text_intents::check_growth(counts, text_intents::counts_of(*snapshot)); !checked) {
      return fail(std::move(checked.error()));
    }
    auto point = text_anchor::local_to_relative(txn, location->content, *caret);
    if (!point) return fail(std::move(point.error()));
    blocks = std::move(*snapshot);
    // Both ends are the same point: after an intent the selection is a bare caret.
    commit.selection = {*point, *point};
    // One transaction changed something in the common case; otherwise the document's
    // update since the state vector holds both, or encodes that nothing changed.
    commit.update = written.size() == 1 ? std::move(written.front()) : txn.encode_state_as_update(since);
  }
  if (!crdt::validate_update(commit.update)) return fail(shape("decode local text update"));
  // Has to come before the projection is read again below, as that is what brings it up to date
  // with the write.
  auto outcome = replica.reconcile_touched(reconcile::ReconcileCause::Local);
  if (!outcome) return fail(std::move(outcome.error()));
  commit.outcome = std::move(*outcome);
  commit.before = std::move(before);
  commit.after = replica.projection();
  // Compares against the session's old blocks, so it must run before they are replaced. The batch
  // also supplies the next revision.
  commit.batch = text_patches::patches(id, epoch, session.revision, session.blocks, blocks);
  // Keeps the intent next to its commit, so that a repeat of this request can be compared and
  // answered.
  session.last.emplace(intent, commit);
  session.blocks = std::move(blocks);
  session.last_request = request;
  session.revision = commit.batch.revision;
  put_back();
  if (!grouped) replica.reset_capture();
  return commit;
}

// Applies the update to the replica first; if that fails, no session has been touched. Then each
// open session whose text still exists gets a batch, even one without patches, and its revision
// goes up by one.
ModelResult<RemoteTextOutcome> apply_remote_text_update(AuthorityReplica& replica,
                                                        std::span<const std::uint8_t> update) {
  RemoteTextOutcome result{VARKEL_TRY(replica.apply_remote_update(update)), {}};
  auto& sessions = replica.text().sessions;
  for (auto it = sessions.begin(); it != sessions.end();) {
    Session& session = it->second;
    auto blocks = snapshot_of(replica.shadow().doc(), session);
    if (!blocks) {
      // Its text is gone: the editor learns of it when its next intent fails.
      it = sessions.erase(it);
      continue;
    }
    result.batches.push_back(text_patches::patches(it->first, session.epoch, session.revision, session.blocks, *blocks));
    // Moves the baseline forward, so the next local intent reports only its own changes and not
    // the remote ones again.
    session.blocks = std::move(*blocks);
    session.revision = result.batches.back().revision;
    ++it;
  }
  return result;
}

}  // namespace varkel_core::yrs_map::text_session
