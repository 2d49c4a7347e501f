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
#include <varkel_base/clock.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/input.hpp>
#include <varkel_editor/host/render_host.hpp>
#include <varkel_editor/tools/select/select_tool.hpp>
#include <varkel_editor/tools/select/snap_candidates.hpp>
#include <varkel_editor/tools/select/transform_start.hpp>
#include <varkel_editor/tools/select/transform_update.hpp>

#include "host/host_fixture.hpp"

namespace {

using namespace varkel_editor::tools::select;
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
      world.put(e, Transform{{x, y}, {1, 1}, 0, 0});
      world.put(e, BoundingBox{{0, 0}, {10, 10}});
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

// A drag of the selection through the render host, pointer moves 16 ms apart in board
// time with the drag cache's snapshot ready, against update_transform alone on the same
// board and the same state: what the tool's dispatch, the live preview and the host's
// input step add to a move.
struct DragCost {
  double input_us = 0.0;
  double transform_us = 0.0;
};

DragCost drag_us() {
  constexpr double kStepMs = 16.0;
  constexpr float kCentre = 1000.0f;  // the view's centre, in world units and at zoom 1
  varkel_base::clock::ManualClock clock{1000.0};
  varkel_editor::host::RenderHostParts parts;
  parts.runtime = std::make_unique<varkel_editor::host::testing::FakeRuntime>();
  parts.tools.register_tool(std::make_unique<SelectTool>(clock));
  parts.bounds_providers.register_for_component<BoundingBox>(
      std::make_shared<varkel_core::components::bounds_provider::BoundsProvider>());
  auto registry = std::make_shared<varkel_core::component_registry::ComponentRegistry>();
  varkel_core::components::register_core_factories(*registry);
  parts.component_registry = std::move(registry);
  varkel_editor::host::RenderHost host(std::move(parts), clock);
  host.event_callback = [](varkel_core::ui_event::UIEvent) {};
  std::vector<EntityId> elements;
  for (int i = 0; i < kElements; ++i) {
    const EntityId e = host.world.spawn_empty();
    host.world.put(e, Transform{{float(i % kColumns) * kPitch, float(i / kColumns) * kPitch}, {1, 1}, 0, 0});
    host.world.put(e, BoundingBox{{0, 0}, {10, 10}});
    elements.push_back(e);
  }
  // Rows 50 to 59: the element under the view's centre is among them.
  host.preview().selection.assign(elements.begin() + 5000, elements.begin() + 5000 + kSelected);
  host.set_view({kCentre, kCentre, 1.0f});
  host.render_to_texture({}, 1280, 720);

  namespace board_input = varkel_core::input;
  const auto pointer = [&](board_input::PointerKind kind, float dx, float dy) {
    board_input::Pointer event;
    event.kind = kind;
    event.x = 640.0f + 5.0f + dx;
    event.y = 360.0f + 5.0f + dy;
    event.button = kind == board_input::PointerKind::Move ? 0xFFFF : 0;
    event.buttons = kind == board_input::PointerKind::Up ? 0 : 1;
    return event;
  };
  host.input(pointer(board_input::PointerKind::Down, 0, 0));
  clock.advance(kStepMs);
  host.input(pointer(board_input::PointerKind::Move, 10, 0));
  host.preview().set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);

  DragCost cost;
  std::vector<double> times;
  for (int i = 0; i < kMoveRounds; ++i) {
    clock.advance(kStepMs);
    const auto event = pointer(board_input::PointerKind::Move, 10.0f + float(i % 7), float(i % 5));
    const auto start = std::chrono::steady_clock::now();
    host.input(event);
    times.push_back(elapsed_us(start));
  }
  cost.input_us = median(times);

  varkel_core::tools::ToolContext context{host.world,   host.input_state,
                                          *host.bounds_providers, host.preview(),
                                          host.component_registry.get(), &host.descriptors};
  SelectState state = load_select_state(host.preview());
  times.clear();
  for (int i = 0; i < kMoveRounds; ++i) {
    clock.advance(kStepMs);
    host.input_state.world_position = {kCentre + 15.0f + float(i % 7), kCentre + 5.0f + float(i % 5)};
    const auto start = std::chrono::steady_clock::now();
    update_transform(context, state, clock.now_ms());
    times.push_back(elapsed_us(start));
  }
  cost.transform_us = median(times);
  return cost;
}

}  // namespace

int main() {
  const double move = move_us(kElements);
  const double alone = move_us(kSelected);
  const double snap = snap_us(kElements);
  const double small_snap = snap_us(kSelected);
  std::printf("select transform elements=%d selected=%d move_us=%.1f alone_us=%.1f snap_us=%.1f small_snap_us=%.1f\n",
              kElements, kSelected, move, alone, snap, small_snap);
  const DragCost drag = drag_us();
  std::printf("select drag elements=%d selected=%d input_us=%.1f transform_us=%.1f\n", kElements, kSelected,
              drag.input_us, drag.transform_us);
  return 0;
}
