// Board-sized frames on the software Vulkan driver, each read back to memory: a bare clear,
// and a clear with 10,000 instanced rectangles drawn through the shared camera. Every case
// runs twice: with the resources kept across frames (depth texture, staging buffers mapped
// while the next frame draws), and with a new depth texture and staging buffer each frame.
// After the usual table, one line per case gives the median steady-state frame time:
//   gpu <case> kept_ms=<t> fresh_ms=<t>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>
#include <varkel_renderer/test_scene/rect_scene.hpp>

namespace {

using namespace varkel_renderer;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr WGPUColor kWhite{1.0, 1.0, 1.0, 1.0};

using varkel_renderer::test_scene::or_exit;

struct Scene {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  backend::WgpuBackend backend;
  runtime::SharedCameraResources camera;
  std::optional<test_scene::RectScene> rects;
  varkel_gpu::Texture target;
};

// Built once: a 100 x 100 grid of rectangles filling the view.
Scene& scene() {
  static Scene s = [] {
    Scene s;
    s.gpu = or_exit(varkel_gpu::shared_gpu());
    s.backend.set_gpu_context(gpu::GpuContext::for_board(*s.gpu));
    s.camera = runtime::SharedCameraResources::create(s.gpu->device(), s.gpu->queue());
    s.camera.update(s.gpu->queue(), camera::Camera{kWidth, kHeight, 0.0f, 0.0f, 1.0f});
    s.rects.emplace(or_exit(test_scene::RectScene::create(*s.backend.gpu_context(), s.camera.layout)));
    or_exit(s.rects->set_rects(test_scene::board_grid()));
    s.target = varkel_gpu::harness::make_texture(
        *s.gpu, kWidth, kHeight, varkel_gpu::harness::OffscreenTarget::kColourFormat,
        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "bench_target");
    return s;
  }();
  return s;
}

void draw(Scene& s, bool with_rects) {
  auto frame = or_exit(s.backend.begin_texture_frame_clear(s.target, kWidth, kHeight, kWhite));
  if (with_rects) s.rects->draw(frame, s.camera.bind_group);
  s.backend.end_texture_frame(std::move(frame));
}

// Each frame's pixels are taken once the ring is full, so the GPU copies one frame while the
// next one draws; the ring is drained before the timing stops.
void kept(benchmark::State& state, bool with_rects) {
  Scene& s = scene();
  varkel_gpu::ReadbackRing ring(*s.gpu);
  varkel_gpu::TexelImage image;
  for (auto _ : state) {
    draw(s, with_rects);
    or_exit(ring.submit(s.target));
    if (ring.full()) or_exit(ring.take(image));
  }
  while (ring.pending() != 0) or_exit(ring.take(image));
  benchmark::DoNotOptimize(image.bytes.data());
}

// As the frame was before resources were kept: a new depth texture and a new staging
// buffer, waited on, every frame.
void fresh(benchmark::State& state, bool with_rects) {
  Scene& s = scene();
  for (auto _ : state) {
    s.backend.release_kept_depth();
    draw(s, with_rects);
    auto image = or_exit(varkel_gpu::read_texture(*s.gpu, s.target));
    benchmark::DoNotOptimize(image.bytes.data());
  }
}

struct Case {
  const char* name;
  bool with_rects;
};
constexpr Case kCases[] = {{"clear_readback_1280x720", false}, {"rects10k_1280x720", true}};

// Keeps the median real time of each benchmark, by name, as the console table goes by.
class Medians : public benchmark::ConsoleReporter {
 public:
  // Plain text: the summary lines follow the table and are read by scripts.
  Medians() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> ms;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        ms[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : kCases) {
    for (const bool keep : {true, false}) {
      const std::string name = std::string(c.name) + (keep ? "/kept" : "/fresh");
      benchmark::RegisterBenchmark(name.c_str(), [keep, with_rects = c.with_rects](benchmark::State& state) {
        keep ? kept(state, with_rects) : fresh(state, with_rects);
      })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinWarmUpTime(0.2)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    }
  }
  benchmark::Initialize(&argc, argv);
  Medians medians;
  benchmark::RunSpecifiedBenchmarks(&medians);
  for (const Case& c : kCases) {
    const std::string name = c.name;
    if (!medians.ms.contains(name + "/kept") || !medians.ms.contains(name + "/fresh")) continue;
    std::printf("gpu %s kept_ms=%.2f fresh_ms=%.2f\n", c.name, medians.ms[name + "/kept"],
                medians.ms[name + "/fresh"]);
  }
  benchmark::Shutdown();
  return 0;
}
