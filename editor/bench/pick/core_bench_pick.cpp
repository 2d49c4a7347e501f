// Picking the element under the pointer on a large board: the widened-box test must keep
// the providers' exact hit tests to the few elements near the pointer.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/world.hpp>
#include <varkel_editor/host/picking.hpp>

namespace {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;

// Empty tag: carrying it is what ties an entity to the provider registered for this type.
struct Element {};

class CountingProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  // Counts the call, then decides from transform, box and point alone; the world, the entity and
  // the last float play no part.
  bool hit_test_geometry(const Transform& transform, const BoundingBox& local, const varkel_core::world::VoskWorld&,
                         EntityId, Vec2 point, float) const override {
    ++exact_tests;
    return hit_test(transform, local, point);
  }
  // Mutable because the hit test is const; it adds up over all picks of one benchmark call.
  mutable std::int64_t exact_tests = 0;
};

// A 100 x 100 grid of 40-unit elements, 50 units apart, every tenth one turned.
void BM_PickEntity(benchmark::State& state) {
  constexpr int kSide = 100;
  varkel_core::world::VoskWorld world;
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  // Held here as well as registered, so that the count can be read after the loop.
  auto provider = std::make_shared<CountingProvider>();
  bounds.register_for_component<Element>(provider);
  for (int i = 0; i < kSide * kSide; ++i) {
    const EntityId e = world.spawn_empty();
    world.put(e, Element{});
    const float rotation = i % 10 == 0 ? 0.3f : 0.0f;
    // Row by row: i = 205 gives column 5, row 2, so position (250, 100), unturned since 205 % 10
    // is 5.
    world.put(e, Transform{{float(i % kSide) * 50.0f, float(i / kSide) * 50.0f}, {1, 1}, rotation, 0});
    world.put(e, BoundingBox{{0, 0}, {40, 40}});
  }
  varkel_core::tools::tool_input::InputState input;
  varkel_core::preview::PreviewState preview;
  varkel_core::tools::ToolContext context{world, input, bounds, preview};

  // A fixed seed repeats the same points in each run; the unsigned product wraps at 32 bits.
  std::uint32_t seed = 12345;
  std::int64_t picks = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    seed = seed * 1664525u + 1013904223u;
    // Whole coordinates from 0 to 4999 span the grid, gaps included; y uses higher bits so that it
    // doesn't simply follow x.
    input.world_position = {float(seed % 5000u), float((seed >> 13) % 5000u)};
    const auto picked = varkel_editor::host::picking::pick_entity(context);
    benchmark::DoNotOptimize(picked);
    hits += picked ? 1 : 0;
    ++picks;
  }
  state.counters["entities"] = kSide * kSide;
  // Average over the timed picks; a value near 10000 would mean that each pick tested the whole
  // board.
  state.counters["exact_tests_per_pick"] = double(provider->exact_tests) / double(picks);
  state.counters["hit_share"] = double(hits) / double(picks);
}
BENCHMARK(BM_PickEntity)->Unit(benchmark::kMicrosecond);

}  // namespace
