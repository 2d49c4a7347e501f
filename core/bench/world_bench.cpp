/*
 * Measures basic world storage: spawning with components, iterating over two component types, and
 * adding and removing a component. A shared helper fills the world; the spawn benchmark times that
 * helper, while the others run it once before their loop.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include <varkel_core/world.hpp>

namespace {

using varkel_core::world::EntityId;
using varkel_core::world::VoskWorld;

struct Position {
  float x = 0, y = 0;
};
struct Size {
  float w = 1, h = 1;
};
struct Z {
  int z = 0;
};
struct Extra {
  int v = 0;
};

constexpr int kSpawned = 100000;
constexpr int kToggled = 10000;

// Returns the ids in spawn order, so ids[i] is the entity whose Position.x and Z.z were set from
// i.
std::vector<EntityId> spawn_all(VoskWorld& w) {
  std::vector<EntityId> ids;
  ids.reserve(kSpawned);
  for (int i = 0; i < kSpawned; ++i) {
    const EntityId e = w.spawn_empty();
    w.put(e, Position{float(i), 0});
    w.put(e, Size{});
    w.put(e, Z{i});
    ids.push_back(e);
  }
  return ids;
}

// 100,000 entities, each spawned and given three components.
void BM_Spawn100kWithThreeComponents(benchmark::State& state) {
  for (auto _ : state) {
    VoskWorld w;
    benchmark::DoNotOptimize(spawn_all(w));
  }
  state.SetItemsProcessed(state.iterations() * kSpawned);
}
BENCHMARK(BM_Spawn100kWithThreeComponents)->Unit(benchmark::kMillisecond);

// A two-component query over the same 100,000 entities.
void BM_QueryTwoComponents100k(benchmark::State& state) {
  VoskWorld w;
  spawn_all(w);
  for (auto _ : state) {
    float sum = 0;
    // Reading both components into a sum that is used afterwards keeps the loop body from being
    // optimized away.
    w.each<Position, Size>([&](EntityId, Position& p, Size& s) { sum += p.x * s.w; });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSpawned);
}
BENCHMARK(BM_QueryTwoComponents100k)->Unit(benchmark::kMicrosecond);

// Insert then remove one component on 10,000 of them.
void BM_InsertRemove10k(benchmark::State& state) {
  VoskWorld w;
  const auto ids = spawn_all(w);
  for (auto _ : state) {
    // Every tenth entity is touched, the last being ids[99990]. kToggled * 10 must not exceed
    // kSpawned, or the index runs past the vector.
    for (int i = 0; i < kToggled; ++i) w.put(ids[i * 10], Extra{i});
    // Removing Extra again returns the entities to their three components, so each iteration
    // starts from the same state.
    for (int i = 0; i < kToggled; ++i) benchmark::DoNotOptimize(w.remove<Extra>(ids[i * 10]));
  }
  state.SetItemsProcessed(state.iterations() * kToggled);
}
BENCHMARK(BM_InsertRemove10k)->Unit(benchmark::kMicrosecond);

}  // namespace
