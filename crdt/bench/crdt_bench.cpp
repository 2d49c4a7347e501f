// Document workloads of a board: entities as nested maps, written locally, encoded, and
// applied from peers. The text workloads measured side by side with Yjs are in compare/.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <crdt/doc.hpp>

namespace {

constexpr int kEntities = 5000;

// kEntities entities of three fields each, written in one transaction.
void fill(crdt::Doc& doc) {
  crdt::Map entities = doc.get_map("entities").value();
  auto txn = doc.transact().value();
  for (int i = 0; i < kEntities; ++i) {
    entities.insert_map(txn, std::to_string(i),
                        crdt::MapPrelim{}
                            .set("alive", crdt::Any{true})
                            .set("x", crdt::Any{i * 0.5})
                            .set("name", crdt::Any{"entity"}));
  }
}

std::vector<std::uint8_t> filled_state() {
  crdt::Doc doc(1);
  fill(doc);
  return doc.read()->encode_state_as_update();
}

void BM_WriteEntities(benchmark::State& state) {
  for (auto _ : state) {
    crdt::Doc doc(1);
    fill(doc);
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_WriteEntities)->Unit(benchmark::kMillisecond);

void BM_ApplyFullState(benchmark::State& state) {
  const auto update = filled_state();
  for (auto _ : state) {
    crdt::Doc doc(2);
    benchmark::DoNotOptimize(doc.apply_update(update));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * update.size()));
}
BENCHMARK(BM_ApplyFullState)->Unit(benchmark::kMillisecond);

void BM_EncodeFullState(benchmark::State& state) {
  crdt::Doc doc(1);
  fill(doc);
  for (auto _ : state) benchmark::DoNotOptimize(doc.read()->encode_state_as_update());
}
BENCHMARK(BM_EncodeFullState)->Unit(benchmark::kMillisecond);

// One field changed, its update encoded as a diff and applied by a peer.
void BM_OneFieldRoundTrip(benchmark::State& state) {
  crdt::Doc doc(1);
  fill(doc);
  crdt::Doc peer(2);
  (void)peer.apply_update(doc.read()->encode_state_as_update());
  crdt::Map entities = doc.get_map("entities").value();
  double value = 0;
  for (auto _ : state) {
    const crdt::StateVector before = doc.read()->state_vector();
    {
      auto txn = doc.transact().value();
      entities.get_map(txn, "2500")->set(txn, "x", crdt::Any{value += 1});
    }
    const auto diff = doc.read()->encode_state_as_update(before);
    benchmark::DoNotOptimize(peer.apply_update(diff));
  }
}
BENCHMARK(BM_OneFieldRoundTrip)->Unit(benchmark::kMicrosecond);

// Typing a paragraph of 2000 characters one transaction each, bold every tenth, as a text
// editor does, and a peer applying each keystroke's update.
void BM_TypeFormattedText(benchmark::State& state) {
  for (auto _ : state) {
    crdt::Doc doc(1);
    crdt::Doc peer(2);
    (void)peer.get_text("t");
    crdt::Text text = doc.get_text("t").value();
    std::vector<std::uint8_t> update;
    auto subscription = doc.observe_after_transaction([&](const crdt::Transaction& txn) { update = txn.encode_update(); });
    for (std::uint64_t i = 0; i < 2000; ++i) {
      {
        auto txn = doc.transact().value();
        crdt::Attributes attributes;
        if (i % 10 == 0) attributes.set("bold", crdt::Any{true});
        (void)text.insert(txn, i, "a", attributes);
      }
      (void)peer.apply_update(update);
    }
    benchmark::DoNotOptimize(peer.read()->encode_state_vector());
  }
}
BENCHMARK(BM_TypeFormattedText)->Unit(benchmark::kMillisecond);

}  // namespace
