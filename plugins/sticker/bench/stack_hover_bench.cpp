// 1,000 sticker stacks: the plugin's first full pass (every stack's layers built, every sheet
// prepared), then a frame while the pointer rests on one stack and its sheet curls (its
// update, and prepare of the stacks it changed). Prints
//   sticker stack_hover stacks=1000 hover_us=<t> full_us=<t> ratio=<hover_us/full_us>
// and fails when the hover frame marked any stack but the hovered one or its children.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_sticker/factory.hpp>
#include <varkel_plugin_sticker/render_plugin.hpp>
#include <varkel_base/testing/timing.hpp>

namespace {

using varkel_base::testing::median;
using varkel_base::testing::time_us;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_sticker::plugin::StickerPlugin;

constexpr std::size_t kStacks = 1000;
constexpr int kRounds = 21;

std::vector<EntityId> spawn_stacks(VoskWorld& world) {
  const varkel_plugin_sticker::factory::StickerStackFactory factory;
  std::vector<EntityId> stacks;
  for (std::size_t i = 0; i < kStacks; ++i) {
    const EntityId entity = world.spawn_empty();
    const Json record{{"type", "sticker-stack"},
                      {"x", static_cast<double>(i % 40) * 260.0},
                      {"y", static_cast<double>(i / 40) * 300.0},
                      {"text", "Stack " + std::to_string(i)}};
    if (!factory.add_to_entity(world, entity, record)) return {};
    stacks.push_back(entity);
  }
  world.dirty.clear();
  return stacks;
}

// The world update, then prepare of what the frame loop hands the plugin: every stack on a
// full pass, else the stacks whose components the plugin reads changed in the update.
struct Frame {
  StickerPlugin& plugin;
  const varkel_renderer::gpu::GpuContext& gpu;

  void operator()(VoskWorld& world, const std::vector<EntityId>& stacks, bool full) const {
    plugin.update_world(world, {}, 0.0);
    std::vector<EntityId> changed;
    if (!full) {
      for (const EntityId entity : world.dirty.entities_for_components(plugin.deps())) {
        if (plugin.owns_entity(world, entity)) changed.push_back(entity);
      }
    }
    varkel_renderer::runtime::PrepareContext context;
    context.gpu = &gpu;
    std::vector<varkel_renderer::runtime::RenderItem> items;
    plugin.prepare(world, full ? stacks : changed, context, items);
  }
};

}  // namespace

int main() {
  auto shared = varkel_gpu::shared_gpu();
  if (!shared) {
    std::fprintf(stderr, "no GPU: %s\n", varkel_gpu::to_string(shared.error()).c_str());
    return 1;
  }
  const auto gpu = varkel_renderer::gpu::GpuContext::for_board(**shared);
  const varkel_base::clock::SteadyClock clock;

  std::vector<double> full;
  for (int round = 0; round < kRounds; ++round) {
    VoskWorld world;
    const std::vector<EntityId> stacks = spawn_stacks(world);
    StickerPlugin plugin(clock);
    plugin.init(gpu);
    full.push_back(time_us([&] { Frame{plugin, gpu}(world, stacks, true); }));
  }

  VoskWorld world;
  const std::vector<EntityId> stacks = spawn_stacks(world);
  if (stacks.size() != kStacks) {
    std::fprintf(stderr, "a stack was refused\n");
    return 1;
  }
  StickerPlugin plugin(clock);
  plugin.init(gpu);
  Frame{plugin, gpu}(world, stacks, true);
  world.dirty.clear();
  std::vector<double> hover;
  for (int round = 0; round < kRounds; ++round) {
    const EntityId hovered = stacks[(static_cast<std::size_t>(round) * 7919) % kStacks];
    world.insert_resource(varkel_core::hovered::HoveredEntity{hovered, {}, 1.0f});
    hover.push_back(time_us([&] { Frame{plugin, gpu}(world, stacks, false); }));
    const auto others = std::ranges::count_if(world.dirty.changed, [&](EntityId marked) {
      const auto* parent = world.get<varkel_core::components::Parent>(marked);
      return marked != hovered && (parent == nullptr || parent->entity != hovered);
    });
    // Back to rest unseen, so that the next round's stack is the only one moving.
    auto* animation = world.get_mut<varkel_plugin_sticker::components::StickerStackAnimation>(hovered);
    animation->progress = animation->applied_progress = 0.0f;
    world.dirty.clear();
    if (others != 0) {
      std::fprintf(stderr, "the hover frame marked %td other entities\n", others);
      return 1;
    }
  }
  const double full_us = median(full);
  const double hover_us = median(hover);
  std::printf("sticker stack_hover stacks=%zu hover_us=%.1f full_us=%.1f ratio=%.4f\n", kStacks, hover_us, full_us,
              hover_us / full_us);
  return 0;
}
