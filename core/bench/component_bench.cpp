/*
 * Measures creating entities from JSON records and deleting whole families of them. The spawn
 * benchmark keeps one world and adds to it under a new id each time, while the deletions use up
 * their world and so rebuild it in every iteration with the clock paused. Item counts are in
 * entities, which keeps rates comparable between arguments.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/entity_utils.hpp>

namespace {

using varkel_core::component_registry::ComponentRegistry;
using varkel_core::components::GroupMember;
using varkel_core::components::GroupMembers;
using varkel_core::components::Parent;
using varkel_base::json::Json;
using varkel_core::world::EntityId;
using varkel_core::world::VoskWorld;

// Reading one element's core records into a fresh entity.
void BM_SpawnCoreRecords(benchmark::State& state) {
  ComponentRegistry registry;
  varkel_core::components::register_core_factories(registry);
  // Parsed once before the loop, so JSON parsing stays out of the measurement. The parent id
  // 4294967297 is 1 * 2^32 + 1: index 1, generation 1.
  const std::vector<Json> records{
      Json::parse(R"({"type":"transform","position":[10.5,-3],"rotation":0.25,"scale":[1,1]})"),
      Json::parse(R"({"type":"bounds","size":[120,80]})"),
      Json::parse(R"({"type":"parent","entity":4294967297})"),
      Json::parse(R"({"type":"entity_type","entity_type":"shape"})"),
      Json::parse(R"({"type":"locked"})")};
  VoskWorld world;
  // Starting at 2 keeps the spawned ids clear of index 1, which the records name as parent.
  std::uint32_t index = 2;
  for (auto _ : state) {
    auto spawned = registry.spawn_entity_at(world, EntityId{index++, 1}, records);
    benchmark::DoNotOptimize(spawned);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpawnCoreRecords);

// Deleting a group of n members, each with one child, on a board of 10,000 other children.
void BM_DespawnGroupWithRegistry(benchmark::State& state) {
  ComponentRegistry registry;
  varkel_core::components::register_core_factories(registry);
  const auto members = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    VoskWorld world;
    const EntityId other = world.spawn_empty();
    for (int i = 0; i < 10000; ++i) world.put(world.spawn_empty(), Parent{other});
    const EntityId group = world.spawn_empty();
    GroupMembers list;
    for (int i = 0; i < members; ++i) {
      const EntityId m = world.spawn_empty();
      world.put(m, GroupMember{group});
      world.put(world.spawn_empty(), Parent{m});
      list.members.push_back(m);
    }
    // Moved in only once the loop has filled it. Membership now stands on both sides: the group
    // lists its members and each member names its group.
    world.put(group, std::move(list));
    state.ResumeTiming();
    varkel_core::entity_utils::despawn_with_registry(world, registry, group);
  }
  // Counts each member and its child but not the group: 100 members make 200 items per iteration.
  state.SetItemsProcessed(state.iterations() * members * 2);
}
BENCHMARK(BM_DespawnGroupWithRegistry)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The plain cascade over a parent whose n children each have two children.
void BM_DespawnWithChildren(benchmark::State& state) {
  const auto children = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    VoskWorld world;
    const EntityId root = world.spawn_empty();
    for (int i = 0; i < children; ++i) {
      const EntityId c = world.spawn_empty();
      world.put(c, Parent{root});
      world.put(world.spawn_empty(), Parent{c});
      world.put(world.spawn_empty(), Parent{c});
    }
    state.ResumeTiming();
    varkel_core::entity_utils::despawn_with_children(world, root);
  }
  // A child and its own two children make three items, so 100 children give 300; the root is not
  // counted.
  state.SetItemsProcessed(state.iterations() * children * 3);
}
BENCHMARK(BM_DespawnWithChildren)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
