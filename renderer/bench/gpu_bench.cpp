// One board-sized frame on the software Vulkan driver: clear, draw 10,000 instanced
// rectangles through the shared camera, read the 1280 x 720 target back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <varkel_renderer/backend.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_renderer/test_scene/rect_scene.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>

namespace {

using namespace varkel_renderer;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;

struct Frame {
  varkel_gpu::Gpu* gpu = nullptr;
  backend::WgpuBackend backend;
  runtime::SharedCameraResources camera;
  std::optional<test_scene::RectScene> scene;
  std::optional<varkel_gpu::harness::OffscreenTarget> target;
};

// Built once: a 100 x 100 grid of rectangles filling the view.
Frame& frame() {
  static Frame f = [] {
    Frame f;
    auto gpu = varkel_gpu::shared_gpu();
    if (!gpu) {
      std::fprintf(stderr, "%s\n", varkel_gpu::to_string(gpu.error()).c_str());
      std::abort();
    }
    f.gpu = *gpu;
    f.backend.set_gpu_context(gpu::GpuContext::for_board(**gpu));
    f.camera = runtime::SharedCameraResources::create((*gpu)->device(), (*gpu)->queue());
    f.camera.update((*gpu)->queue(), camera::Camera{kWidth, kHeight, 0.0f, 0.0f, 1.0f});
    auto scene = test_scene::RectScene::create(**gpu, f.camera.layout);
    if (!scene) {
      std::fprintf(stderr, "%s\n", varkel_gpu::to_string(scene.error()).c_str());
      std::abort();
    }
    std::vector<test_scene::RectInstance> rects;
    for (int row = 0; row < 100; ++row)
      for (int col = 0; col < 100; ++col) {
        const float x = -640.0f + col * 12.8f, y = -360.0f + row * 7.2f;
        rects.push_back({{x, y, x + 10.0f, y + 5.0f},
                         {col / 100.0f, row / 100.0f, 0.5f, 1.0f}});
      }
    scene->set_rects(rects);
    f.scene.emplace(std::move(*scene));
    f.target.emplace(**gpu, kWidth, kHeight);
    return f;
  }();
  return f;
}

void BM_ClearDraw10kRectsReadback1280x720(benchmark::State& state) {
  Frame& f = frame();
  for (auto _ : state) {
    auto texture_frame = f.backend.begin_texture_frame_clear(f.target->colour_view(), kWidth, kHeight,
                                                             {1.0, 1.0, 1.0, 1.0});
    f.scene->draw(*texture_frame, f.camera.bind_group);
    f.backend.end_texture_frame(std::move(*texture_frame));
    auto image = f.target->read();
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_ClearDraw10kRectsReadback1280x720)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_Readback1280x720(benchmark::State& state) {
  Frame& f = frame();
  for (auto _ : state) {
    auto image = f.target->read();
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_Readback1280x720)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
