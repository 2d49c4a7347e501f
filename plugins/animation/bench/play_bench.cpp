// Twenty visible elements showing five compositions, prepared and drawn at 1280 × 720 and read
// back: paused (a hidden tab) against all playing, where every frame index changes each frame.
// Playing should cost little more: only the instances' upload differs. Prints
//   animation play elements=20 static_us=<t> playing_us=<t> ratio=<playing/static>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_plugin_animation/lottie/parser.hpp>
#include <varkel_plugin_animation/render_plugin.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace {

namespace runtime = varkel_renderer::runtime;
using namespace varkel_plugin_animation;
using plugin::EntityId;
using plugin::VoskWorld;
using varkel_renderer::test_scene::or_exit;

// The GPU context, the target and the camera share this size and must agree.
constexpr std::uint32_t kWidth = 1280, kHeight = 720;
// Twenty elements over five compositions: each composition is shown four times.
constexpr int kCompositions = 5, kElements = 20;

// A turning square, a pulsing ellipse and a stroked wave in one colour per composition.
std::string composition(int i) {
  // Runs from 0 to 0.6 for the five compositions, inside the 0 to 1 range of a colour channel, and
  // makes each file's text differ.
  const double hue = 0.15 * i;
  return fmt::format(
      R"({{"v":"5.7.0","fr":30,"ip":0,"op":60,"w":100,"h":100,"layers":[{{"ty":4,"ip":0,"op":60,)"
      R"("ks":{{"a":{{"k":[50,50]}},"p":{{"k":[50,50]}},"r":{{"a":1,"k":[{{"t":0,"s":[0]}},{{"t":60,"s":[360]}}]}}}},)"
      R"("shapes":[{{"ty":"gr","it":[{{"ty":"rc","p":{{"k":[50,50]}},"s":{{"k":[60,60]}},"r":{{"k":8}}}},)"
      R"({{"ty":"fl","c":{{"k":[{},0.4,0.7,1]}},"o":{{"k":100}}}}]}},)"
      R"({{"ty":"gr","it":[{{"ty":"el","p":{{"k":[50,50]}},"s":{{"a":1,"k":[{{"t":0,"s":[20,20]}},{{"t":60,"s":[50,50]}}]}}}},)"
      R"({{"ty":"fl","c":{{"k":[0.9,{},0.2,1]}},"o":{{"k":80}}}}]}},)"
      R"({{"ty":"gr","it":[{{"ty":"sh","ks":{{"k":{{"i":[[0,0],[-10,0],[0,0]],"o":[[10,0],[0,0],[0,0]],)"
      R"("v":[[10,85],[50,70],[90,85]],"c":false}}}}}},{{"ty":"st","c":{{"k":[0.1,0.1,0.1,1]}},"o":{{"k":100}},)"
      R"("w":{{"k":4}},"lc":2,"lj":2}}]}}]}}]}})",
      hue, hue);
}

// Everything one frame needs, kept between frames so that only the first ones load and bake.
// Members are built in order: the clock and the files come before the plugin, whose constructor
// takes the clock and whose loader reads the files. The loader captures this, so a Scene must stay
// where it was built.
struct Scene {
  varkel_base::clock::ManualClock clock{1000.0};
  std::map<std::string, std::string, std::less<>> files;
  plugin::AnimationPlugin plugin{clock, [this](std::string path, fetch::PendingQueue pending, fetch::FailedQueue) {
                                   // Parses from memory during the request itself, so no disk or
                                   // network time enters. A path not in files makes at() throw.
                                   pending->push_back({path, lottie::LottieParser::load(files.at(path))});
                                 }};
  std::shared_ptr<varkel_gpu::Gpu> gpu = or_exit(varkel_gpu::shared_gpu());
  varkel_renderer::backend::WgpuBackend backend;
  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  varkel_gpu::Texture target;
  VoskWorld world;
  std::vector<EntityId> entities;
  runtime::PreviewState preview;
  varkel_renderer::camera::Camera camera{kWidth, kHeight, 0, 0, 1};

  // The order matters: the context is sized and handed to the backend before the plugin is
  // initialised from it, and the files are filled in before the first frame can ask for them.
  Scene() {
    auto context = varkel_renderer::gpu::GpuContext::for_board(*gpu);
    context.resize(kWidth, kHeight);
    backend.set_gpu_context(std::move(context));
    plugin.init(*backend.gpu_context());
    // Drawing needs the render attachment usage, and reading back at the end of each frame needs
    // the copy source usage.
    target = varkel_gpu::create_texture_2d(gpu->device(),
                                           {.label = "animation-bench-target",
                                            .width = kWidth,
                                            .height = kHeight,
                                            .format = WGPUTextureFormat_RGBA8UnormSrgb,
                                            .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc});
    for (int i = 0; i < kCompositions; ++i) files[fmt::format("c{}.json", i)] = composition(i);
    for (int i = 0; i < kElements; ++i) {
      // Columns lie at -500 to 500 and rows at -240 to 240. With boxes of 140 by 140 the grid
      // reaches 570 and 310 from the origin, within half of 1280 by 720, and no two boxes overlap.
      const float x = -500.0f + 250.0f * static_cast<float>(i % 5);
      const float y = -240.0f + 160.0f * static_cast<float>(i / 5);
      const EntityId e = world.spawn(components::Animation{fmt::format("c{}.json", i % kCompositions)},
                                     varkel_core::components::Transform{{x, y}});
      world.put(e, varkel_core::components::BoundingBox{{-70, -70}, {70, 70}});
      entities.push_back(e);
    }
    // The files fetched, then baked on the workers.
    frame();
    // Runs queued tasks and draws again until the plugin reports nothing left, which keeps loading
    // and baking out of the timed frames.
    while (plugin.has_pending_work()) {
      (void)tasks.run();
      frame();
    }
  }

  void frame() {
    // Time moves by a fixed step, so the frames shown do not depend on how fast the machine runs.
    // It moves while paused too, leaving tabVisible as the only difference between the two cases.
    clock.advance(100.0);
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.preview = &preview;
    context.camera = camera;
    std::vector<runtime::RenderItem> items;
    {
      // Held for prepare alone; the inner scope releases it before drawing starts.
      const auto entered = tasks.enter();
      plugin.prepare(world, entities, context, items);
    }
    runtime::RenderPlugin* plugins[] = {&plugin};
    (void)or_exit(varkel_renderer::test_scene::draw_batches(backend, {&target, kWidth, kHeight, {1, 1, 1, 1}}, camera,
                                                            preview, plugins,
                                                            varkel_renderer::test_scene::batches_of(std::move(items))));
    (void)or_exit(varkel_gpu::read_texture(*gpu, target));
  }

  // The setting changes before the timer starts, so its own cost is not counted. The time covers
  // preparing, drawing and reading back, and the texels can only arrive once the GPU has finished
  // drawing.
  double frame_us(bool playing) {
    plugin.configure(varkel_base::json::Json{{"tabVisible", playing}});
    return varkel_base::testing::time_us([&] { frame(); });
  }
};

}  // namespace

int main() {
  Scene scene;
  (void)scene.frame_us(true);
  (void)scene.frame_us(false);
  // The two calls above are thrown away, so that the first frame in each state is not among the
  // samples.
  std::vector<double> still, playing;
  // In turns, so that both meet the machine in the same state.
  for (int i = 0; i < 15; ++i) {
    still.push_back(scene.frame_us(false));
    playing.push_back(scene.frame_us(true));
  }
  // With 15 samples the median is one of the measured times, and a single slow frame does not move
  // it far.
  const double static_us = varkel_base::testing::median(still);
  const double playing_us = varkel_base::testing::median(playing);
  // A ratio of 1 means playing costs nothing extra: 2000 us paused and 2100 us playing print
  // 1.050.
  std::printf("animation play elements=%d static_us=%.0f playing_us=%.0f ratio=%.3f\n", kElements, static_us,
              playing_us, playing_us / static_us);
  return 0;
}
