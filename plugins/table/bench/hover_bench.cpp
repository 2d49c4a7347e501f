// A selected 100 x 100 table on a board of 10,000 other grouped shapes. Prints
//   table hover cells=10000 others=10000 frame_us=<t> build_us=<t> ratio=<frame_us/build_us>
// frame: TableHoverSystem::update with the pointer moving inside one cell (median of 21);
// build: the frame that first measures the grid and spawns the buttons (median of 5 fresh
// systems), same run. Goal r <= 0.05: a resting table costs no pass over the board.
#include <cstdio>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_plugin_shape/factory.hpp>
#include <varkel_plugin_table/factory.hpp>
#include <varkel_plugin_table/hover.hpp>
#include <varkel_plugin_table/tool.hpp>

namespace {

using varkel_core::entity::EntityId;

constexpr std::uint64_t kSide = 100;
constexpr std::size_t kOthers = 10000;
constexpr std::size_t kGroupSize = 4;
constexpr int kBuilds = 5;
constexpr int kFrames = 21;

}  // namespace

int main() {
  varkel_core::world::VoskWorld world;
  varkel_core::component_registry::ComponentRegistry registry;
  varkel_core::components::register_core_factories(registry);
  registry.register_factory(std::make_unique<varkel_plugin_shape::factory::ShapeFactory>());
  registry.register_factory(std::make_unique<varkel_plugin_table::factory::TableMetaFactory>());
  registry.register_factory(std::make_unique<varkel_plugin_table::factory::TableCellMetaFactory>());
  registry.register_factory(std::make_unique<varkel_plugin_table::factory::TableCellSpanFactory>());

  // The table's top-left corner at (-0.75, -0.75): cell (r, c) spans x 220c … 220(c + 1).
  const auto commands = varkel_plugin_table::tool::build_spawn_commands(
      kSide, kSide, world, static_cast<float>(kSide) * 110.0f, static_cast<float>(kSide) * 60.0f);
  varkel_core::world_command::prepare_spawn_entities(world, commands);
  for (const auto& command : commands) {
    if (!varkel_core::world_command::apply_command(world, registry, command)) {
      std::fprintf(stderr, "the table was refused\n");
      return 1;
    }
  }
  const EntityId first_cell = commands[1].entity();
  // The other shapes stand below the table, in groups of four.
  EntityId group;
  for (std::size_t i = 0; i < kOthers; ++i) {
    if (i % kGroupSize == 0) group = world.spawn_empty();
    const EntityId shape = world.spawn_empty();
    varkel_core::components::Transform placed;
    placed.position = {static_cast<float>(i % 100) * 150.0f, 20000.0f + static_cast<float>(i / 100) * 150.0f};
    world.put(shape, placed);
    world.put(shape, varkel_core::components::BoundingBox{{-50.0f, -50.0f}, {50.0f, 50.0f}});
    world.put(shape, varkel_core::components::GroupMember{group});
  }
  world.dirty.clear();

  varkel_core::preview::PreviewState preview;
  preview.selection = {first_cell};
  world.insert_resource(varkel_core::components::runtime_resources::CameraZoom{1.0f});
  const auto pointer = [&](float x, float y) {
    world.insert_resource(varkel_core::hovered::HoveredEntity{std::nullopt, {x, y}, 1.0f});
  };

  // Inside cell (50, 50): x 11000 … 11220, y 6000 … 6120.
  std::vector<double> builds;
  for (int round = 0; round < kBuilds; ++round) {
    varkel_plugin_table::hover::TableHoverSystem fresh;
    pointer(11100.0f, 6050.0f);
    builds.push_back(varkel_base::testing::time_us([&] { fresh.update(world, preview); }));
    fresh.despawn_controls(world);
    world.dirty.clear();
  }
  varkel_plugin_table::hover::TableHoverSystem system;
  system.update(world, preview);
  world.dirty.clear();
  std::vector<double> frames;
  for (int frame = 0; frame < kFrames; ++frame) {
    pointer(11010.0f + static_cast<float>(frame) * 9.0f, 6010.0f + static_cast<float>(frame) * 4.0f);
    frames.push_back(varkel_base::testing::time_us([&] { system.update(world, preview); }));
    world.dirty.clear();
  }
  const double frame_us = varkel_base::testing::median(frames);
  const double build_us = varkel_base::testing::median(builds);
  std::printf("table hover cells=%llu others=%zu frame_us=%.2f build_us=%.1f ratio=%.4f\n",
              static_cast<unsigned long long>(kSide * kSide), kOthers, frame_us, build_us, frame_us / build_us);
  return 0;
}
