// Lines against rectangles, and the frame build full against incremental. Prints
//   gpu lines10k_1280x720 kept_ms=<t> rects_ratio=<lines/rects>
// (the 100 x 100 rectangle grid of the gpu benchmark drawn as lines, a tenth of them each
// curved, dashed and with arrowheads, read back with resources kept; the rectangles' frame is
// timed by this binary the same way), and
//   connector route_frame obstacles=50 us=<t> frame_us=<t> ratio=<us/frame_us>
// (one elbow route among 50 obstacles at deviation weight 1 against that rectangle frame), and
//   lines prepare lines=10000 full_ms=<t> one_changed_ms=<t> ratio=<one_changed/full>
// (a full rebuild of 10,000 line entities against a frame after one record changed), and
//   lines drag bound_lines=1000 frame_ms=<t> full_ms=<t> ratio=<frame/full>
// (a frame of a previewed drag of a rectangle with 1,000 straight lines bound to it and to
// fixed rectangles, every end re-resolved, against a full rebuild of those lines).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varkel_base/testing/bench_case.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/lines_renderer.hpp>
#include <varkel_plugin_line_element/render_plugin.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>
#include <varkel_renderer/test_scene/rect_scene.hpp>

#include "route_board.hpp"

namespace {

using namespace varkel_renderer;
using namespace varkel_plugin_line_element;
using components::Vec2;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr WGPUColor kWhite{1.0, 1.0, 1.0, 1.0};

using varkel_renderer::test_scene::or_exit;

template <class F>
double median_ms(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::ranges::sort(times);
  return times[times.size() / 2];
}

// Frames drawn one after another with the readback ring kept, as the gpu benchmark does.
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
  const double ms = median_ms(40, one);
  while (ring.pending() != 0) or_exit(ring.take(image));
  return ms;
}

// The gpu benchmark's 100 x 100 rectangle grid on an offscreen target, with the lines drawn
// over the same cells (a tenth each curved, dashed and with arrowheads).
struct GridScene {
  GridScene()
      : gpu(or_exit(varkel_gpu::shared_gpu())),
        camera(make_camera(*gpu)),
        target(varkel_gpu::harness::make_texture(*gpu, kWidth, kHeight,
                                                 varkel_gpu::harness::OffscreenTarget::kColourFormat,
                                                 WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
                                                 "bench_target")) {
    backend.set_gpu_context(gpu::GpuContext::for_board(*gpu));
    rects.emplace(or_exit(test_scene::RectScene::create(*backend.gpu_context(), camera.layout)));
    std::vector<test_scene::RectInstance> grid;
    for (int row = 0; row < 100; ++row) {
      for (int col = 0; col < 100; ++col) {
        const float x = -640.0f + col * 12.8f, y = -360.0f + row * 7.2f;
        grid.push_back({{x, y, x + 10.0f, y + 5.0f}, {col / 100.0f, row / 100.0f, 0.5f, 1.0f}});
      }
    }
    or_exit(rects->set_rects(grid));
  }

  static runtime::SharedCameraResources make_camera(varkel_gpu::Gpu& gpu) {
    auto camera = runtime::SharedCameraResources::create(gpu.device(), gpu.queue());
    camera.update(gpu.queue(), camera::Camera{kWidth, kHeight, 0.0f, 0.0f, 1.0f});
    return camera;
  }

  template <class Draw>
  double ms(Draw&& draw) {
    return frame_ms(*gpu, backend, target, std::forward<Draw>(draw));
  }
  double rects_ms() {
    return ms([&](backend::TextureFrame& frame) { rects->draw(frame, camera.bind_group); });
  }

  std::shared_ptr<varkel_gpu::Gpu> gpu;
  backend::WgpuBackend backend;
  runtime::SharedCameraResources camera;
  std::optional<test_scene::RectScene> rects;
  varkel_gpu::Texture target;
};

void gpu_case() {
  GridScene scene;
  const gpu::GpuContext& context = *scene.backend.gpu_context();
  renderer::LinesRenderer lines;
  or_exit(lines.init_gpu(context, scene.camera.layout));
  std::vector<std::uint64_t> ids;
  for (int row = 0; row < 100; ++row) {
    for (int col = 0; col < 100; ++col) {
      const float x = -640.0f + col * 12.8f, y = -360.0f + row * 7.2f;
      const components::Color colour{col / 100.0f, row / 100.0f, 0.5f, 1.0f};
      renderer::Line line = renderer::Line::straight({x, y + 2.5f}, {x + 10.0f, y + 2.5f}, colour, 5.0f);
      const int n = row * 100 + col;
      if (n % 10 == 1) {
        line.kind = renderer::LineKind::Curved;
        line.p1 = {x + 3.0f, y};
        line.p2 = {x + 7.0f, y + 5.0f};
      } else if (n % 10 == 2) {
        line.pattern = components::LineElementPattern::Dashed;
        line.pattern_spacing = 3.0f;
      } else if (n % 10 == 3) {
        line.arrow_mode = components::ArrowMode::End;
        line.thickness = 1.0f;
      }
      ids.push_back(line.id);
      lines.add(line);
    }
  }
  lines.sync(context);
  const double rect_ms = scene.rects_ms();
  const double line_ms = scene.ms([&](backend::TextureFrame& frame) {
    const WGPURenderPassColorAttachment colour{nullptr, frame.target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED,
                                               nullptr, WGPULoadOp_Load, WGPUStoreOp_Store, {0.0, 0.0, 0.0, 0.0}};
    const WGPURenderPassDepthStencilAttachment depth{nullptr, frame.depth.view.get(), WGPULoadOp_Load,
                                                     WGPUStoreOp_Store, 0.0f, 0, WGPULoadOp_Load,
                                                     WGPUStoreOp_Store, 0, 0};
    const WGPURenderPassDescriptor descriptor{nullptr, varkel_gpu::string_view("lines_bench_pass"), 1, &colour,
                                              &depth, nullptr, nullptr};
    const WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(frame.encoder.get(), &descriptor);
    lines.render_regular_subset(pass, scene.camera.bind_group, ids);
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);
  });
  std::printf("gpu lines10k_1280x720 kept_ms=%.2f rects_ratio=%.2f\n", line_ms, line_ms / rect_ms);
}

// One elbow route among its window's 50 obstacles, the budget of a drag that routes each
// frame, against the rectangle frame.
void route_frame_case() {
  const route_board::Board board = route_board::make_board();
  route_board::route(board.window_only);
  const double route_ms = median_ms(31, [&] { route_board::route(board.window_only); });
  GridScene scene;
  const double rect_ms = scene.rects_ms();
  std::printf("connector route_frame obstacles=%zu us=%.1f frame_us=%.1f ratio=%.3f\n", board.window_only.size(),
              route_ms * 1000.0, rect_ms * 1000.0, route_ms / rect_ms);
}

void prepare_case() {
  auto gpu = or_exit(varkel_gpu::shared_gpu());
  const auto context = gpu::GpuContext::for_board(*gpu);
  plugin::LineElementPlugin plugin;
  plugin.init(context);
  runtime::VoskWorld world;
  std::vector<runtime::EntityId> entities;
  for (int i = 0; i < 10000; ++i) {
    components::LineGeometry line;
    line.start = {float(i % 100) * 12.0f - 600.0f, float(i / 100) * 7.0f - 350.0f};
    line.end = {line.start.x + 10.0f, line.start.y};
    if (i % 10 == 1) line.pattern = components::LineElementPattern::Dashed;
    if (i % 10 == 2) line.arrow_mode = components::ArrowMode::End;
    entities.push_back(world.spawn(line));
  }
  std::vector<runtime::RenderItem> items;
  const auto run = [&](std::span<const runtime::EntityId> changed, bool full) {
    runtime::PrepareContext prepare;
    prepare.gpu = &context;
    prepare.camera = camera::Camera{kWidth, kHeight, 0.0f, 0.0f, 1.0f};
    prepare.full_regather = full;
    items.clear();
    plugin.prepare(world, changed, prepare, items);
    world.dirty.clear();
  };
  const double full = median_ms(9, [&] { run(entities, true); });
  int step = 0;
  const double one = median_ms(9, [&] {
    components::LineGeometry changed = *world.get<components::LineGeometry>(entities[500]);
    changed.end.y += float(++step % 2);
    world.put(entities[500], changed);
    run(std::span(&entities[500], 1), false);
  });
  std::printf("lines prepare lines=10000 full_ms=%.2f one_changed_ms=%.2f ratio=%.3f\n", full, one, one / full);
}

void drag_case() {
  auto gpu = or_exit(varkel_gpu::shared_gpu());
  const auto context = gpu::GpuContext::for_board(*gpu);
  plugin::LineElementPlugin plugin;
  plugin.init(context);
  runtime::VoskWorld world;
  using varkel_core::components::BoundingBox;
  using varkel_core::components::Transform;
  const auto dragged = world.spawn(Transform{{0, 0}, {1, 1}, 0, 0}, BoundingBox{{-40, -40}, {40, 40}});
  std::vector<runtime::EntityId> lines;
  for (int i = 0; i < 1000; ++i) {
    const Vec2 at{float(i % 40) * 30.0f - 600.0f, float(i / 40) * 28.0f - 350.0f};
    const auto fixed = world.spawn(Transform{at, {1, 1}, 0, 0}, BoundingBox{{-8, -8}, {8, 8}});
    components::LineGeometry line;
    line.start = {0, 40};
    line.end = {at.x, at.y - 8.0f};
    const auto e = world.spawn(line);
    world.put(e, binding::LineBinding{binding::LineBindingEnd{dragged}, binding::LineBindingEnd{fixed}});
    lines.push_back(e);
  }
  std::vector<runtime::RenderItem> items;
  runtime::PreviewState preview;
  const auto run = [&](std::span<const runtime::EntityId> changed, bool full, const runtime::PreviewState* p) {
    runtime::PrepareContext prepare;
    prepare.gpu = &context;
    prepare.preview = p;
    prepare.camera = camera::Camera{kWidth, kHeight, 0.0f, 0.0f, 1.0f};
    prepare.full_regather = full;
    items.clear();
    plugin.prepare(world, changed, prepare, items);
    world.dirty.clear();
  };
  const double full = median_ms(9, [&] { run(lines, true, nullptr); });
  int step = 0;
  const double frame = median_ms(9, [&] {
    preview.set_transform(dragged, Transform{{float(++step % 7) * 3.0f, 20.0f}, {1, 1}, 0, 0});
    run({}, false, &preview);
  });
  std::printf("lines drag bound_lines=1000 frame_ms=%.2f full_ms=%.2f ratio=%.2f\n", frame, full, frame / full);
}

}  // namespace

// A case name ("gpu", "route_frame", "prepare", "drag") runs that case alone, as a profiler
// wants it.
int main(int argc, char** argv) {
  const std::string only = varkel_base::testing::only_bench_case(argc, argv);
  if (only.empty() || only == "gpu") gpu_case();
  if (only.empty() || only == "route_frame") route_frame_case();
  if (only.empty() || only == "prepare") prepare_case();
  if (only.empty() || only == "drag") drag_case();
  return 0;
}
