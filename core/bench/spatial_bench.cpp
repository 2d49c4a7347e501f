/*
 * Measures rectangle queries against a spatial index filled with random boxes. The index and the
 * query windows are both built before the timed loop, so only the lookups and the summing of their
 * result sizes are measured.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/spatial/index.hpp>

namespace {

using varkel_core::components::BoundingBox;
using varkel_core::entity::EntityId;
using varkel_core::spatial::index::SpatialIndex;

constexpr int kBoxes = 100000;
constexpr int kQueries = 10000;

// 10,000 view-sized windows (1,600 × 1,000) over 100,000 boxes of 10 to 200 units
// scattered over 100,000 × 100,000.
void BM_SpatialIndexWindowQueries(benchmark::State& state) {
  // The fixed seed repeats the same number sequence on every run. Adding or reordering draws
  // changes all boxes and windows after that point.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(0, 100000), size(10, 200);
  SpatialIndex index;
  for (std::uint32_t i = 0; i < kBoxes; ++i) {
    const float x = pos(rng), y = pos(rng);
    index.insert(EntityId{i, 1}, BoundingBox{{x, y}, {x + size(rng), y + size(rng)}});
  }
  std::vector<BoundingBox> windows;
  for (int i = 0; i < kQueries; ++i) {
    const float x = pos(rng), y = pos(rng);
    windows.push_back({{x, y}, {x + 1600, y + 1000}});
  }
  std::size_t found = 0;
  for (auto _ : state) {
    for (const BoundingBox& q : windows) found += index.query_aabb(q.min.x, q.min.y, q.max.x, q.max.y).size();
  }
  // Using the total keeps the optimizer from discarding the queries whose sizes feed it.
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_SpatialIndexWindowQueries)->Unit(benchmark::kMillisecond);

}  // namespace
