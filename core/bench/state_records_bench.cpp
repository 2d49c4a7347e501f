/*
 * Measures reading state from a small world that stays unchanged while the clock runs: resolving a
 * world transform through a chain of parents, doing the same through a preview, and hit testing
 * through a provider registry. The cases share one chain builder, whose depth is the benchmark
 * argument where there is one.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_transform.hpp>

namespace {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::bounds_provider_registry::BoundsProviderRegistry;
using varkel_core::world::EntityId;
using varkel_core::world::VoskWorld;

// The deepest entity of a chain of the given depth (0: no parent).
EntityId spawn_chain(VoskWorld& world, int depth) {
  // The root is made first and has no Parent. With depth 0 the loop is skipped and the root itself
  // is returned; depth 3 makes four entities.
  EntityId top = world.spawn_empty();
  world.put(top, Transform{{1, 2}, {1, 1}, 0.1f, 0});
  world.put(top, BoundingBox{{0, 0}, {10, 10}});
  for (int i = 0; i < depth; ++i) {
    const EntityId next = world.spawn_empty();
    world.put(next, Transform{{3, 4}, {1, 1}, 0.1f, 0});
    world.put(next, BoundingBox{{0, 0}, {10, 10}});
    world.put(next, Parent{top});
    // The new entity becomes the parent of the next one, so the value returned is the bottom of
    // the chain.
    top = next;
  }
  return top;
}

void BM_ResolveWorldTransform(benchmark::State& state) {
  VoskWorld world;
  const EntityId e = spawn_chain(world, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(varkel_core::world_transform::resolve_world_transform(world, e));
}
BENCHMARK(BM_ResolveWorldTransform)->Arg(0)->Arg(1)->Arg(3)->Arg(1000);

void BM_PreviewResolveWorldTransform(benchmark::State& state) {
  VoskWorld world;
  const EntityId e = spawn_chain(world, static_cast<int>(state.range(0)));
  varkel_core::preview::PreviewState preview;
  // The previewed transform is set on the very entity being resolved, and its ancestors get none.
  preview.set_transform(e, Transform{});
  for (auto _ : state) benchmark::DoNotOptimize(preview.resolve_world_transform(world, e));
}
BENCHMARK(BM_PreviewResolveWorldTransform)->Arg(0)->Arg(3);

// Each N makes a distinct empty type, so one template supplies as many component types as the
// registry needs.
template <int N>
struct Marker {};

// The comma fold runs left to right, so Marker<0> is registered first and Marker<29> last.
template <int... Ns>
void register_markers(BoundsProviderRegistry& registry, std::integer_sequence<int, Ns...>) {
  (registry.register_for_component<Marker<Ns>>(std::make_shared<BoundsProvider>()), ...);
}

// A registry as long as a board's (about thirty entries); the entity matches the last one.
void BM_RegistryHitTestLastEntry(benchmark::State& state) {
  VoskWorld world;
  BoundsProviderRegistry registry;
  register_markers(registry, std::make_integer_sequence<int, 30>{});
  const EntityId e = spawn_chain(world, 0);
  world.put(e, Marker<29>{});
  for (auto _ : state) benchmark::DoNotOptimize(registry.hit_test(world, e, Vec2{5, 5}, 1.0f));
}
BENCHMARK(BM_RegistryHitTestLastEntry);

}  // namespace
