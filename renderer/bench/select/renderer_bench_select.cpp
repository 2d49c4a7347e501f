// What a drag costs the select tool on a large board: a Move update between snaps should
// cost about what the selection alone costs, whatever else the board holds, and one snap
// should grow with the candidates in view no faster than by their sorting.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/world.hpp>
#include <varkel_renderer/tools/select/snap_candidates.hpp>
#include <varkel_renderer/tools/select/transform_start.hpp>
#include <varkel_renderer/tools/select/transform_update.hpp>

namespace {

using namespace varkel_renderer::tools::select;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;

constexpr int kElements = 10000;
constexpr int kSelected = 1000;
constexpr int kColumns = 100;
constexpr float kPitch = 20.0f;
constexpr int kMoveRounds = 400;
constexpr int kSnapRounds = 50;

double elapsed_us(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v[v.size() / 2];
}

// 10 x 10 boxes on a 20-unit grid, 100 to a row, all inside the view.
struct Board {
  varkel_core::world::VoskWorld world;
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  varkel_core::tools::tool_input::InputState input;
  varkel_core::preview::PreviewState preview;
  varkel_core::plugin_registry::RenderPluginRegistry plugins;
  std::vector<EntityId> elements;

  explicit Board(int count) {
    bounds.register_for_component<BoundingBox>(
        std::make_shared<varkel_core::components::bounds_provider::BoundsProvider>());
    for (int i = 0; i < count; ++i) {
      const EntityId e = world.spawn_empty();
      const float x = float(i % kColumns) * kPitch;
      const float y = float(i / kColumns) * kPitch;
      (void)world.insert(e, Transform{{x, y}, {1, 1}, 0, 0});
      (void)world.insert(e, BoundingBox{{0, 0}, {10, 10}});
      elements.push_back(e);
    }
    const float side = float(kColumns) * kPitch;
    input.camera_position = {side / 2.0f, side / 2.0f};
    input.viewport_size = {side + 200.0f, side + 200.0f};
    input.zoom = 1.0f;
  }
  varkel_core::tools::ToolContext context() { return {world, input, bounds, preview, nullptr, &plugins}; }
};

// Median of Move updates that fall between two snaps: one snap at the start, then every
// update within the snap interval reuses its offsets.
double move_us(int elements) {
  Board board(elements);
  board.preview.selection.assign(board.elements.begin(), board.elements.begin() + kSelected);
  auto context = board.context();
  SelectState state;
  board.input.world_position = {5, 5};
  init_transform(context, state, TransformMode::move(), {5, 5});
  constexpr double kStart = 1000.0;
  board.input.world_position = {6, 6};
  update_transform(context, state, kStart);
  std::vector<double> times;
  for (int i = 0; i < kMoveRounds; ++i) {
    board.input.world_position = {6.0f + float(i % 7), 6.0f + float(i % 5)};
    const auto start = std::chrono::steady_clock::now();
    update_transform(context, state, kStart + 1.0);
    times.push_back(elapsed_us(start));
  }
  return median(times);
}

// Median of snaps of a box over every element of the board.
double snap_us(int elements) {
  Board board(elements);
  auto context = board.context();
  std::vector<double> times;
  for (int i = 0; i < kSnapRounds; ++i) {
    const float x = 503.0f + float(i % 9);
    const BoundingBox moving{{x, 507.0f}, {x + 10.0f, 517.0f}};
    const auto start = std::chrono::steady_clock::now();
    const SnapResult result = snap_move(context, moving);
    times.push_back(elapsed_us(start));
    if (result.guides.size() > 1000000) std::puts("");  // keeps the result alive
  }
  return median(times);
}

}  // namespace

int main() {
  const double move = move_us(kElements);
  const double alone = move_us(kSelected);
  const double snap = snap_us(kElements);
  const double small_snap = snap_us(kSelected);
  std::printf("select transform elements=%d selected=%d move_us=%.1f alone_us=%.1f snap_us=%.1f small_snap_us=%.1f\n",
              kElements, kSelected, move, alone, snap, small_snap);
  return 0;
}
