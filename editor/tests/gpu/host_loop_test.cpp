// The render host driving the GPU runtime loop.
#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_editor/host/render_host.hpp>
#include <varkel_renderer/runtime/loop.hpp>
#include <varkel_renderer/testing_plugins/test_rect.hpp>
#include <varkel_renderer/testing_plugins/test_rect_plugin.hpp>

namespace varkel_renderer::runtime::testing {
namespace {

namespace host = varkel_editor::host;
using testing_plugins::TestRect;
using testing_plugins::TestRectPlugin;
using varkel_gpu::harness::test_gpu;

// The box runs from the local origin to (w, h) and the transform alone carries (x, y), so the
// place on the board comes from the position, with unit scale and no rotation.
EntityId spawn_rect(VoskWorld& world, float x, float y, float w, float h) {
  return world.spawn(TestRect{{1.0f, 0.0f, 0.0f, 1.0f}}, varkel_core::components::BoundingBox{{0.0f, 0.0f}, {w, h}},
                     varkel_core::components::Transform{{x, y}, {1.0f, 1.0f}, 0.0f});
}

// Flattens the batches in draw-list order and keeps repeats, so an entity batched twice fails a
// comparison with a single-element vector.
std::vector<EntityId> drawn_entities(const RenderFrame& frame) {
  std::vector<EntityId> out;
  for (const RenderBatch& batch : frame.batches)
    for (const RenderItem& item : batch.items) out.push_back(item.entity);
  return out;
}

TEST(HostOnGpuLoop, LoadsConfiguresAndDrawsThroughTheLoop) {
  varkel_base::clock::ManualClock clock(1000.0);
  auto loop = std::make_unique<loop::GpuRuntimeLoop>(std::make_unique<backend::WgpuBackend>(), clock);
  auto owned = std::make_unique<TestRectPlugin>(nullptr);
  // Taken before the move below empties the unique_ptr; the test reads the plugin's counters
  // through it while the host keeps the loop alive.
  TestRectPlugin* plugin = owned.get();
  plugin->full_rebuild_on_configure = true;
  loop->register_plugin(std::move(owned));
  host::RenderHostParts parts;
  parts.runtime = std::move(loop);
  host::RenderHost host(std::move(parts), clock);

  // Attaching the context is enough to initialise and size the plugin: both checks below hold
  // before any frame is rendered.
  host.set_gpu_context(gpu::GpuContext::for_board(test_gpu()));
  EXPECT_EQ(plugin->init_calls, 1);
  EXPECT_EQ(plugin->resizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1280, 720}}));

  const EntityId rect = spawn_rect(host.world, 0, 0, 10, 10);
  varkel_gpu::harness::OffscreenTarget target(test_gpu(), 64, 64);
  // Host and loop were given the same manual clock, so time passes only here, 16 per frame.
  const auto frame = [&] {
    clock.advance(16.0);
    return host.render_to_texture(target.colour(), 64, 64);
  };
  EXPECT_EQ(drawn_entities(frame()), std::vector{rect});
  EXPECT_EQ(plugin->init_world_calls, 1);
  (void)frame();
  // Baseline after two frames, so the later count covers only updates made after the
  // configuration.
  const std::size_t updates = plugin->update_world_sizes.size();

  // A configuration that needs a full rebuild: the plugin updates on the next frame and
  // the next two frames gather everything again.
  host.set_plugin_config("test.rect", varkel_base::json::Json{{"mode", 1}});
  EXPECT_EQ(plugin->configs.size(), 1u);
  std::vector<bool> full;
  for (int i = 0; i < 3; ++i) {
    // A grown count proves that back() belongs to this frame; without it, a frame that skipped
    // prepare would report the previous frame's flag.
    const std::size_t before = plugin->prepares.size();
    EXPECT_EQ(drawn_entities(frame()), std::vector{rect});
    full.push_back(plugin->prepares.size() > before && plugin->prepares.back().full_regather);
  }
  EXPECT_EQ(full, (std::vector{true, true, false}));
  // Two frames regather, yet the plugin's world update runs just once over all three.
  EXPECT_EQ(plugin->update_world_sizes.size(), updates + 1);
  EXPECT_TRUE(host.world.dirty.is_empty());
}

}  // namespace
}  // namespace varkel_renderer::runtime::testing
