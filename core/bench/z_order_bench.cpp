#include <benchmark/benchmark.h>

#include <random>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/systems/z_order.hpp>
#include <varkel_core/world.hpp>

namespace {

using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::systems::z_order::ZOrderSystem;
using varkel_core::world::VoskWorld;

constexpr int kElements = 10000;

// 10,000 elements of 20 to 200 units scattered over a square board of the given side;
// every eighth one is turned. On a side of 10,000 each element overlaps about five
// others; on a side of 2,000 about 120, and levels climb past 200.
void fill(VoskWorld& w, float side) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(0, side), size(20, 200), turn(0, 3);
  std::uniform_int_distribution<int> z(-5, 5);
  for (int i = 0; i < kElements; ++i) {
    const float half_w = size(rng) / 2, half_h = size(rng) / 2;
    Transform t{{pos(rng), pos(rng)}};
    if (i % 8 == 0) t.rotation = turn(rng);
    w.spawn(BoundingBox{{-half_w, -half_h}, {half_w, half_h}}, t, ZIndex{z(rng), 1});
  }
}

// A full rebuild of every layer, as after a load or a change that can move elements.
void BM_ZOrderFullRebuild10k(benchmark::State& state) {
  VoskWorld w;
  fill(w, static_cast<float>(state.range(0)));
  ZOrderSystem sys;
  sys.update(w);  // the first pass also inserts every ZOrder
  w.dirty.clear();
  for (auto _ : state) {
    w.dirty.all_changed = true;
    sys.update(w);
    w.dirty.clear();
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ZOrderFullRebuild10k)->Arg(10000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
