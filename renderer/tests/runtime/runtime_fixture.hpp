#pragma once
// A board of test rectangles on the shared GPU, built through a RenderRuntime.
#include <array>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_gpu/gpu.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_renderer/runtime/render_runtime.hpp>
#include <varkel_renderer/testing_plugins/test_rect.hpp>
#include <varkel_renderer/testing_plugins/test_rect_plugin.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>

#include "kit_plugin.hpp"

namespace varkel_renderer::runtime::testing {

using testing_plugins::TestRect;
using testing_plugins::TestRectPlugin;
using varkel_core::components::BoundingBox;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::ZOrder;

using varkel_gpu::harness::test_gpu;

// A rectangle of the given size whose top-left corner is at (x, y).
inline EntityId spawn_rect(VoskWorld& world, float x, float y, float w, float h,
                           std::array<float, 4> colour = {1.0f, 0.0f, 0.0f, 1.0f}) {
  return world.spawn(TestRect{colour}, BoundingBox{{0.0f, 0.0f}, {w, h}}, Transform{{x, y}, {1.0f, 1.0f}, 0.0f});
}

// Every item of a frame in drawing order, batch by batch.
inline std::vector<EntityId> drawn_entities(const RenderFrame& frame) {
  std::vector<EntityId> out;
  for (const RenderBatch& batch : frame.batches)
    for (const RenderItem& item : batch.items) out.push_back(item.entity);
  return out;
}

// Everything of a frame that drawing depends on, as text, so that a difference reads well.
inline std::string describe(const RenderFrame& frame) {
  std::ostringstream out;
  for (const RenderBatch& batch : frame.batches) {
    out << batch.plugin_id << " layer=" << int(batch.layer) << " key=" << batch.batch_key << " pass=" << batch.pass
        << " z=" << batch.z << ":";
    for (const RenderItem& item : batch.items)
      out << " " << item.entity.to_bits() << "@" << item.z << "/" << int(item.layer) << "/" << item.sub_order << "["
          << item.bounds.min.x << "," << item.bounds.min.y << "," << item.bounds.max.x << "," << item.bounds.max.y
          << "]";
    out << "\n";
  }
  return out.str();
}

using PluginMaker = std::function<std::unique_ptr<RenderPlugin>()>;

struct Board {
  VoskWorld world;
  RenderRuntime runtime;
  TestRectPlugin* plugin = nullptr;
  PreviewState preview;
  gpu::GpuContext context = gpu::GpuContext::for_board(test_gpu());
  camera::Camera camera{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
  // The board's plugins, in registration order, for the builds from scratch.
  std::vector<PluginMaker> makers{[] { return std::make_unique<TestRectPlugin>(nullptr); }};

  Board() {
    auto owned = std::make_unique<TestRectPlugin>(nullptr);
    plugin = owned.get();
    runtime.register_plugin(std::move(owned));
  }

  KitPlugin* add_kit(KitOptions options) {
    makers.push_back([options] { return std::make_unique<KitPlugin>(options); });
    auto owned = std::make_unique<KitPlugin>(options);
    KitPlugin* kit = owned.get();
    runtime.register_plugin(std::move(owned));
    return kit;
  }

  // The frame that a runtime which never built before makes of the world as it stands: what
  // every incremental build must equal.
  RenderFrame rebuilt() {
    RenderRuntime fresh;
    for (const PluginMaker& make : makers) fresh.register_plugin(make());
    PreviewState same = preview;
    return fresh.build_frame(world, camera, &context, same, 1.0f);
  }

  // One frame as the loop runs it: the build, then the world's change tracking cleared.
  RenderFrame frame() {
    RenderFrame built = runtime.build_frame(world, camera, &context, preview, 1.0f);
    world.dirty.clear();
    return built;
  }
  // The entities of this frame's prepare calls, in call order.
  std::vector<EntityId> prepared_since(std::size_t calls_before) const {
    std::vector<EntityId> out;
    for (std::size_t i = calls_before; i < plugin->prepares.size(); ++i)
      out.insert(out.end(), plugin->prepares[i].entities.begin(), plugin->prepares[i].entities.end());
    return out;
  }
};

}  // namespace varkel_renderer::runtime::testing
