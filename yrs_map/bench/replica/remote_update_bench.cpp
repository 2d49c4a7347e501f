// core_bench_replica: what one remote update costs an authority replica, by board size and
// by the length of the user's undo history. Each update sets one field of one entity; the
// replica applies it, drops conflicting undo steps and reconciles the entity it touched.
// Prints one line per board size, and one per history length on a board of 10,000:
//   replica remote_update entities=<n> us=<microseconds per update>
//   replica remote_update undo_items=<n> us=<microseconds per update>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <crdt/doc.hpp>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/apply.hpp>
#include <varkel_core/yrs_map/authority_replica.hpp>
#include <varkel_core/yrs_map/local_commit.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/text/text_writer.hpp>

namespace {

namespace yrs = varkel_core::yrs_map;
using varkel_base::json::Json;

constexpr std::uint64_t kFirstId = std::uint64_t{1} << 32;
constexpr int kUpdates = 2000;

std::string key(std::uint64_t id) { return std::to_string(id); }

void fill(crdt::Doc& doc, std::uint64_t entities) {
  auto root = doc.get_map(yrs::kEntitiesRoot).value();
  (void)doc.get_map(yrs::kMetaRoot).value();
  auto txn = doc.transact("bench").value();
  const yrs::text::TextWriter writer;
  const Json transform = {{"type", "transform"}, {"x", 0}, {"y", 0}, {"rotation", 0}};
  const Json bounds = {{"type", "bounds"}, {"min_x", 0}, {"min_y", 0}, {"max_x", 100}, {"max_y", 50}};
  for (std::uint64_t i = 0; i < entities; ++i) {
    auto components = yrs::apply::create_entity(txn, root, varkel_core::entity::SyncedId{kFirstId + i}).components;
    for (const Json* record : {&transform, &bounds}) {
      if (!yrs::apply::write_whole_component(txn, components, *record, true, {}, writer)) std::abort();
    }
  }
}

// The user's own edits before the measure, each an undo step of its own: another field
// than the remote updates set, so that none of them conflicts with a step.
bool edit_locally(yrs::authority_replica::AuthorityReplica& replica, std::uint64_t entities, int steps) {
  for (int n = 0; n < steps; ++n) {
    const yrs::mutation::YrsMutation set{yrs::mutation::SetField{
        varkel_core::entity::SyncedId{kFirstId + static_cast<std::uint64_t>(n) % entities}, "transform", "y",
        Json(n + 1)}};
    if (!yrs::local_commit::commit_local_mutations(replica, {}, {&set, 1})) return false;
  }
  return replica.history().undo_stack().size() == static_cast<std::size_t>(steps);
}

// Returns microseconds per update, or a negative number when the replica read more of the
// board than the entity each update touched.
double measure(std::uint64_t entities, int undo_items) {
  crdt::Doc writer(99);
  fill(writer, entities);
  const auto base = writer.read().value().encode_state_as_update();

  // Another user's edits, one field of one entity each, spread over the board; each
  // update is its transaction's, as the service relays it.
  std::vector<std::vector<std::uint8_t>> updates;
  const auto relay = writer.observe_after_transaction(
      [&](const crdt::Transaction& txn) { updates.push_back(txn.encode_update()); });
  std::uint64_t seed = 12345;
  for (int n = 0; n < kUpdates; ++n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint64_t id = kFirstId + (seed >> 33) % entities;
    {
      auto root = writer.get_map(yrs::kEntitiesRoot).value();
      auto txn = writer.transact("peer").value();
      root.get_map(txn, key(id))
          ->get_map(txn, "components")
          ->get_map(txn, "transform")
          ->get_map(txn, "fields")
          ->set(txn, "x", crdt::Any{static_cast<double>(n + 1)});
    }
  }

  auto replica = yrs::authority_replica::AuthorityReplica::bootstrap_from_update_with_schema_and_config(
                     base, 5, {}, {500, std::make_shared<varkel_base::clock::SteadyClock>()})
                     .value();
  if (!replica.reconcile_full(yrs::reconcile::ReconcileCause::Load)) std::abort();
  if (!edit_locally(replica, entities, undo_items)) std::abort();
  const auto counts = replica.projection_counts();
  const auto start = std::chrono::steady_clock::now();
  for (const auto& update : updates) {
    const auto outcome = replica.apply_remote_update(update);
    if (!outcome || outcome->touched_entities != 1 || outcome->commands.size() != 1) return -1;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto after = replica.projection_counts();
  if (after.whole_document != counts.whole_document || after.entities != counts.entities + kUpdates) return -1;
  if (replica.history().undo_stack().size() != static_cast<std::size_t>(undo_items)) return -1;
  return std::chrono::duration<double, std::micro>(elapsed).count() / kUpdates;
}

}  // namespace

int main() {
  auto report = [](const char* key, std::uint64_t value, double us) {
    if (us < 0) {
      std::fprintf(stderr, "replica remote_update %s=%llu: read more than the touched entity\n", key,
                   static_cast<unsigned long long>(value));
      return false;
    }
    std::printf("replica remote_update %s=%llu us=%.2f\n", key, static_cast<unsigned long long>(value), us);
    return true;
  };
  for (const std::uint64_t entities : {100, 10000}) {
    if (!report("entities", entities, measure(entities, 0))) return 1;
  }
  for (const int undo_items : {0, 1000}) {
    if (!report("undo_items", static_cast<std::uint64_t>(undo_items), measure(10000, undo_items))) return 1;
  }
  return 0;
}
