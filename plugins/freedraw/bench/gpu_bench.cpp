// Freehand strokes against rectangles on the GPU. Prints
//   gpu freedraw10k_1280x720 kept_ms=<t> rects_ratio=<freedraw/rects>
// (10,000 strokes of 60 outline points, an ellipse in each cell of the gpu benchmark's
// 100 x 100 rectangle grid, drawn by the render plugin in frames where nothing changed, so
// that their buffers are kept; the rectangles' frame is timed by this binary the same way).
// Goal r <= 5.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_plugin_freedraw/factory.hpp>
#include <varkel_plugin_freedraw/render_plugin.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>
#include <varkel_renderer/test_scene/rect_scene.hpp>

namespace {

using namespace varkel_renderer;
using varkel_renderer::test_scene::or_exit;
namespace components = varkel_plugin_freedraw::components;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr WGPUColor kWhite{1.0, 1.0, 1.0, 1.0};

// The median of 40 frames drawn one after another, read back through a kept ring.
template <class Draw>
double frame_ms(varkel_gpu::Gpu& gpu, backend::WgpuBackend& backend, const varkel_gpu::Texture& target, Draw&& draw) {
  varkel_gpu::ReadbackRing ring(gpu);
  varkel_gpu::TexelImage image;
  const auto one = [&] {
    auto frame = or_exit(backend.begin_texture_frame_clear(target, kWidth, kHeight, kWhite));
    draw(frame);
    backend.end_texture_frame(std::move(frame));
    or_exit(ring.submit(target));
    if (ring.full()) or_exit(ring.take(image));
  };
  for (int i = 0; i < 5; ++i) one();
  std::vector<double> times;
  for (int i = 0; i < 40; ++i) {
    const auto start = std::chrono::steady_clock::now();
    one();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  while (ring.pending() != 0) or_exit(ring.take(image));
  std::ranges::sort(times);
  return times[times.size() / 2];
}

}  // namespace

int main() {
  auto gpu = or_exit(varkel_gpu::shared_gpu());
  backend::WgpuBackend backend;
  backend.set_gpu_context(gpu::GpuContext::for_board(*gpu));
  const gpu::GpuContext& context = *backend.gpu_context();
  const camera::Camera view{kWidth, kHeight, 0.0f, 0.0f, 1.0f};
  auto camera = runtime::SharedCameraResources::create(gpu->device(), gpu->queue());
  camera.update(gpu->queue(), view);
  auto rects = or_exit(test_scene::RectScene::create(context, camera.layout));

  varkel_plugin_freedraw::plugin::FreedrawRenderPlugin plugin;
  plugin.init(context);
  runtime::VoskWorld world;
  std::vector<runtime::EntityId> entities;
  std::vector<test_scene::RectInstance> grid;
  for (int row = 0; row < 100; ++row) {
    for (int col = 0; col < 100; ++col) {
      const float x = -640.0f + col * 12.8f, y = -360.0f + row * 7.2f;
      const components::FreedrawColor colour{col / 100.0f, row / 100.0f, 0.5f, 1.0f};
      grid.push_back({{x, y, x + 10.0f, y + 5.0f}, colour});
      components::FreedrawGeometry stroke{{}, colour};
      for (int i = 0; i < 60; ++i) {
        const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / 60.0f;
        stroke.points.push_back({x + 5.0f + 5.0f * std::cos(a), y + 2.5f + 2.5f * std::sin(a)});
      }
      const auto entity = world.spawn_empty();
      if (!varkel_plugin_freedraw::factory::FreedrawGeometryFactory{}.add_to_entity(
              world, entity, varkel_plugin_freedraw::factory::write_geometry(stroke))) {
        std::fprintf(stderr, "a stroke was refused\n");
        return 1;
      }
      entities.push_back(entity);
    }
  }
  or_exit(rects.set_rects(grid));
  runtime::PrepareContext prepare;
  prepare.gpu = &context;
  prepare.camera = view;
  std::vector<runtime::RenderItem> items;
  plugin.prepare(world, entities, prepare, items);
  const runtime::RenderBatch batch{items, plugin.id(), 0, 0, 0, 0, 1};

  const auto target = varkel_gpu::harness::make_texture(
      *gpu, kWidth, kHeight, varkel_gpu::harness::OffscreenTarget::kColourFormat,
      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "bench_target");
  const double rect_ms = frame_ms(*gpu, backend, target, [&](backend::TextureFrame& frame) {
    rects.draw(frame, camera.bind_group);
  });
  const runtime::PreviewState preview;
  const double stroke_ms = frame_ms(*gpu, backend, target, [&](backend::TextureFrame& frame) {
    const WGPURenderPassColorAttachment colour{nullptr, frame.target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED,
                                               nullptr, WGPULoadOp_Load, WGPUStoreOp_Store, {0.0, 0.0, 0.0, 0.0}};
    const WGPURenderPassDepthStencilAttachment depth{nullptr, frame.depth.view.get(), WGPULoadOp_Load,
                                                     WGPUStoreOp_Store, 0.0f, 0, WGPULoadOp_Load,
                                                     WGPUStoreOp_Store, 0, 0};
    const WGPURenderPassDescriptor descriptor{nullptr, varkel_gpu::string_view("freedraw_bench_pass"), 1, &colour,
                                              &depth, nullptr, nullptr};
    std::uint32_t draws = 0;
    runtime::RenderContext render{varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(frame.encoder.get(), &descriptor)),
                                  view, draws, kWidth, kHeight, preview, {}, 1.0f};
    plugin.begin_frame();
    plugin.render(backend, batch, render);
    wgpuRenderPassEncoderEnd(render.pass.get());
  });
  if (plugin.uploads() != 1) std::fprintf(stderr, "freedraw: buffers built %u times\n", plugin.uploads());
  std::printf("gpu freedraw10k_1280x720 kept_ms=%.2f rects_ratio=%.2f\n", stroke_ms, stroke_ms / rect_ms);
  return 0;
}
