// core_bench_text: what one keystroke in a text box costs an authority replica, by board
// size: the intent anchored and applied, its update encoded, the touched entity
// reconciled, the patch batch computed, and the board's projection moved forward. The
// text has 100 blocks; the rest of the board is plain entities. Prints one line per board
// size:
//   text keystroke entities=<n> us=<microseconds per keystroke>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <crdt/doc.hpp>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/apply.hpp>
#include <varkel_core/yrs_map/authority_replica.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text/text_writer.hpp>
#include <varkel_core/yrs_map/text_intents.hpp>
#include <varkel_core/yrs_map/text_session.hpp>

namespace {

namespace yrs = varkel_core::yrs_map;
using varkel_base::json::Json;

constexpr std::uint64_t kFirstId = std::uint64_t{1} << 32;
constexpr int kKeystrokes = 1000;
constexpr int kBlocks = 100;

yrs::schema::YrsSchema text_schema() {
  yrs::schema::YrsSchema schema;
  schema.component_modes = {{"text.content", varkel_core::component_mode::YrsComponentMode::CrdtText}};
  return schema;
}

// The board's entities (the text box among them, counted), each with a transform and bounds.
void fill(crdt::Doc& doc, std::uint64_t entities, std::uint64_t text_box) {
  auto root = doc.get_map(yrs::kEntitiesRoot).value();
  auto meta = doc.get_map(yrs::kMetaRoot).value();
  auto txn = doc.transact("bench").value();
  meta.set(txn, "schema_version", crdt::Any{2});
  const yrs::text::TextWriter writer;
  const auto schema = text_schema();
  const Json transform = {{"type", "transform"}, {"x", 0}, {"y", 0}, {"rotation", 0}};
  const Json bounds = {{"type", "bounds"}, {"min_x", 0}, {"min_y", 0}, {"max_x", 100}, {"max_y", 50}};
  Json text = {{"type", "text.content"}, {"blocks", Json::array()}};
  for (int b = 0; b < kBlocks; ++b) text["blocks"].push_back({{"text", "a block of text in the box, line " + std::to_string(b)}});
  for (std::uint64_t i = 0; i < entities; ++i) {
    const std::uint64_t id = kFirstId + i;
    auto components = yrs::apply::create_entity(txn, root, varkel_core::entity::SyncedId{id}).components;
    for (const Json* record : {&transform, &bounds}) {
      if (!yrs::apply::write_whole_component(txn, components, *record, true, schema, writer)) std::abort();
    }
    if (id == text_box && !yrs::apply::write_whole_component(txn, components, text, true, schema, writer)) std::abort();
  }
}

// Microseconds per keystroke, or a negative number when a keystroke projected the whole
// board or failed.
double measure(std::uint64_t entities) {
  const std::uint64_t text_box = kFirstId + entities / 2;
  crdt::Doc writer(99);
  fill(writer, entities, text_box);
  const auto base = writer.read().value().encode_state_as_update();
  auto replica = yrs::authority_replica::AuthorityReplica::bootstrap_from_update_with_schema_and_config(
                     base, 5, text_schema(), {500, std::make_shared<varkel_base::clock::SteadyClock>()})
                     .value();
  if (!replica.reconcile_full(yrs::reconcile::ReconcileCause::Load)) std::abort();
  const yrs::text_anchor::LocalTextSelection caret{{kBlocks / 2, 0, 1}, {kBlocks / 2, 0, 1}};
  const auto opened = yrs::text_session::open_text_session(replica, text_box, caret);
  if (!opened) std::abort();
  const auto counts = replica.projection_counts();
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < kKeystrokes; ++n) {
    const std::uint32_t offset = static_cast<std::uint32_t>(n);
    const yrs::text_anchor::LocalTextSelection at{{kBlocks / 2, offset, 1}, {kBlocks / 2, offset, 1}};
    const yrs::text_intents::LocalTextIntent local{yrs::text_intents::Local::InsertText{false, Json::object(), at, "x"}};
    auto intent = [&] {
      auto txn = replica.shadow().doc().read().value();
      auto root = crdt::find_root_map(txn, yrs::kEntitiesRoot).value();
      auto location = yrs::text::find_content(txn, root, text_box, "text.content").value();
      return yrs::text_intents::anchor_local_text_intent(txn, location.content, local);
    }();
    if (!intent) return -1;
    const auto commit = yrs::text_session::apply_text_intent(replica, opened->session, opened->epoch, n + 1, *intent);
    if (!commit || commit->batch.patches.size() != 1 || commit->outcome.commands.size() != 1) return -1;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (replica.projection_counts().whole_document != counts.whole_document) return -1;
  return std::chrono::duration<double, std::micro>(elapsed).count() / kKeystrokes;
}

}  // namespace

int main() {
  for (const std::uint64_t entities : {100, 10000}) {
    const double us = measure(entities);
    if (us < 0) {
      std::fprintf(stderr, "text keystroke entities=%llu: failed or projected the whole board\n",
                   static_cast<unsigned long long>(entities));
      return 1;
    }
    std::printf("text keystroke entities=%llu us=%.2f\n", static_cast<unsigned long long>(entities), us);
  }
  return 0;
}
