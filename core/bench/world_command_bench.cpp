/*
 * Measures applying a batch of spawn commands to an empty world by two routes: command by command
 * after a preparation pass, and as one synced batch. Both routes take their commands from the same
 * builder and differ in the generation given to the ids. The batch is built once and reused, so
 * each iteration needs a new world in which those ids are not yet present.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_command.hpp>

namespace {

using varkel_core::component_registry::ComponentRegistry;
using varkel_core::entity::EntityId;
using varkel_base::json::Json;
using varkel_core::world::VoskWorld;
using namespace varkel_core::world_command;

constexpr std::uint32_t kSpawns = 10000;

// Spawns with three core records each; ids start at `generation` * 2^32 + 1.
std::vector<WorldCommand> spawn_batch(std::uint32_t generation) {
  std::vector<WorldCommand> batch;
  batch.reserve(kSpawns);
  for (std::uint32_t i = 0; i < kSpawns; ++i) {
    std::vector<Json> records{
        Json{{"type", "entity_type"}, {"entity_type", "shape"}},
        Json{{"type", "transform"}, {"position", {float(i), float(i % 100)}}, {"rotation", 0}, {"scale", {1, 1}}},
        Json{{"type", "bounds"}, {"size", {120, 80}}},
    };
    // Indexes run from 1 to 10000, leaving 0 unused. The records are built anew for each command,
    // so they can be moved into it.
    batch.push_back({Spawn{EntityId{i + 1, generation}, std::move(records)}});
  }
  return batch;
}

// A local batch (a tool's response): entities prepared, then each command applied.
void BM_ApplyLocalSpawnBatch10k(benchmark::State& state) {
  ComponentRegistry registry;
  varkel_core::components::register_core_factories(registry);
  const auto batch = spawn_batch(1);
  for (auto _ : state) {
    VoskWorld world;
    // Preparation sees the whole batch before the first command is applied.
    prepare_spawn_entities(world, batch);
    for (const WorldCommand& command : batch) benchmark::DoNotOptimize(apply_command(world, registry, command));
  }
  state.SetItemsProcessed(state.iterations() * kSpawns);
}
BENCHMARK(BM_ApplyLocalSpawnBatch10k)->Unit(benchmark::kMillisecond);

// The same spawns naming synced ids (a board load or a remote batch): mapped, translated
// and applied.
void BM_ApplySyncedSpawnBatch10k(benchmark::State& state) {
  ComponentRegistry registry;
  varkel_core::components::register_core_factories(registry);
  // Generation 2^20 puts the ids at 2^20 * 2^32 + 1 = 2^52 + 1 and up, far from the local batch's
  // range, which starts at 2^32 + 1.
  const auto batch = spawn_batch(1u << 20);
  for (auto _ : state) {
    VoskWorld world;
    benchmark::DoNotOptimize(apply_synced_batch(world, registry, batch, SyncedBatchPath::Live));
  }
  state.SetItemsProcessed(state.iterations() * kSpawns);
}
BENCHMARK(BM_ApplySyncedSpawnBatch10k)->Unit(benchmark::kMillisecond);

}  // namespace
