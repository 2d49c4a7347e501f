// Text frames against the rectangle frame of the gpu benchmark, drawn by the text plugin from
// the generated Roboto faces into a board-sized target read back through the staging ring:
//   gpu text_sdf10k_1280x720 kept_ms=<t> rects_ratio=<r>
// (10,000 signed-distance glyphs in 100 runs at 12 px: the rectangle grid's quad count) and
//   gpu text_vector_1280x720 glyphs=<n> kept_ms=<t> rects_ratio=<r>
// (a screenful of 64 px text drawn from the outlines). The text and rectangle frames are
// timed in alternating rounds by this one binary, so that both see the same load on the
// machine; r is the text frame's median over the rectangles'.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_plugin_text_element/render_plugin.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_renderer/test_scene/frame_rounds.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>
#include <varkel_renderer/test_scene/rect_scene.hpp>
#include <varkel_utils/net/local_tasks.hpp>

#include "../tests/generated_atlases.hpp"

namespace {

using namespace varkel_renderer;
using varkel_core::components::Transform;
using varkel_plugin_text_element::components::TextContent;
using varkel_plugin_text_element::font_config::FontVariant;
using varkel_plugin_text_element::text_plugin::TextElementPlugin;
using varkel_renderer::test_scene::or_exit;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr WGPUColor kWhite{1.0, 1.0, 1.0, 1.0};

struct Run {
  std::string text;
  float size;
  float x, y;  // the run's position on the board, the view being centred on the origin
};

// 100 runs of 100 letters at 12 px, two columns of 50 lines: every letter is a quad.
std::vector<Run> small_runs() {
  std::string letters;
  for (int i = 0; i < 100; ++i) letters.push_back(static_cast<char>('a' + i % 26));
  std::vector<Run> runs;
  for (int i = 0; i < 100; ++i) {
    runs.push_back({letters, 12.0f, i < 50 ? -630.0f : 10.0f, -355.0f + static_cast<float>(i % 50) * 14.2f});
  }
  return runs;
}

// Nine lines of 64 px prose across the view.
std::vector<Run> large_runs() {
  const std::string line = "Sphinx of black quartz, judge my vow; the five boxing wizards";
  std::vector<Run> runs;
  for (int i = 0; i < 9; ++i) runs.push_back({line.substr(i % 5, 40), 64.0f, -630.0f, -350.0f + i * 78.0f});
  return runs;
}

struct Bench {
  std::shared_ptr<varkel_gpu::Gpu> gpu = or_exit(varkel_gpu::shared_gpu());
  backend::WgpuBackend backend;
  camera::Camera view{kWidth, kHeight, 0.0f, 0.0f, 1.0f};
  runtime::SharedCameraResources shared_camera;
  std::optional<test_scene::RectScene> rects;
  varkel_gpu::Texture target;

  Bench() : shared_camera(runtime::SharedCameraResources::create(gpu->device(), gpu->queue())) {
    backend.set_gpu_context(gpu::GpuContext::for_board(*gpu));
    shared_camera.update(gpu->queue(), view);
    rects = or_exit(test_scene::RectScene::create(*backend.gpu_context(), shared_camera.layout));
    or_exit(rects->set_rects(test_scene::board_grid()));
    target = varkel_gpu::harness::make_texture(*gpu, kWidth, kHeight,
                                               varkel_gpu::harness::OffscreenTarget::kColourFormat,
                                               WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
                                               "bench_target");
  }

  // Texels of a frame read back that are not the white background.
  [[nodiscard]] static std::size_t inked(const varkel_gpu::TexelImage& image) {
    std::size_t count = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) count += image.texel(x, y)[0] < 250 ? 1 : 0;
    }
    return count;
  }

  // The text frame's median and its ratio to the rectangles'; `check` sees the plugin after
  // its frame build.
  std::pair<double, double> measure(const std::vector<Run>& runs,
                                    const std::function<void(const TextElementPlugin&)>& check) {
    varkel_utils::net::local_tasks::LocalTaskSet tasks;
    const auto entered = tasks.enter();
    const varkel_base::clock::SteadyClock clock;
    TextElementPlugin plugin(clock);
    plugin.init(*backend.gpu_context());
    auto& fonts = *plugin.font_loading().font_manager;
    namespace generated = varkel_plugin_text_element::testing;
    fonts.config = generated::generated_catalogue();
    fonts.store_sdf("roboto", FontVariant::Regular, generated::generated_sdf("roboto-regular"));
    fonts.store_vector("roboto", FontVariant::Regular, generated::generated_vector("roboto-regular"));

    runtime::VoskWorld world;
    plugin.init_world(world);
    std::vector<runtime::EntityId> entities;
    for (const Run& run : runs) {
      Transform t;
      t.position = {run.x, run.y};
      entities.push_back(world.spawn(std::move(t), TextContent::make(run.text, run.size)));
    }
    plugin.update_world(world, entities, 0.0);
    runtime::EntitySet visible(entities.begin(), entities.end());
    runtime::PrepareContext prepare;
    prepare.gpu = backend.gpu_context();
    prepare.camera = view;
    prepare.visible = &visible;
    prepare.full_regather = true;
    std::vector<runtime::RenderItem> items;
    plugin.prepare(world, entities, prepare, items);
    if (items.size() != runs.size()) {
      std::fprintf(stderr, "expected %zu text items, got %zu\n", runs.size(), items.size());
      std::exit(1);
    }
    check(plugin);
    const auto batches = test_scene::batches_of(std::move(items));
    runtime::RenderPlugin* const plugins[] = {&plugin};
    const runtime::PreviewState preview;

    const std::function<void()> draw_rects = [&] {
      auto frame = or_exit(backend.begin_texture_frame_clear(target, kWidth, kHeight, kWhite));
      rects->draw(frame, shared_camera.bind_group);
      backend.end_texture_frame(std::move(frame));
    };
    const std::function<void()> draw_text = [&] {
      plugin.begin_frame();
      if (or_exit(test_scene::draw_batches(backend, {&target, kWidth, kHeight, kWhite}, view, preview, plugins,
                                           batches)) == 0) {
        std::fprintf(stderr, "the text drew nothing\n");
        std::exit(1);
      }
    };
    test_scene::FrameRounds rounds(*gpu, target);
    // A frame whose glyphs fell outside the view would time as a cheap one.
    const auto medians = rounds.alternate(draw_text, draw_rects, [](const varkel_gpu::TexelImage& image) {
      if (inked(image) < std::size_t{kWidth} * kHeight / 20) {
        std::fprintf(stderr, "the text covers only %zu texels\n", inked(image));
        std::exit(1);
      }
    });
    return {medians.board_ms, medians.ratio()};
  }
};

}  // namespace

int main() {
  Bench bench;
  const auto [sdf_ms, sdf_ratio] = bench.measure(small_runs(), [](const TextElementPlugin& plugin) {
    std::size_t quads = 0;
    for (const auto& [key, face] : plugin.sdf_renderer()->tables().faces()) quads += face.vertices.size() / 6;
    if (quads != 10000) {
      std::fprintf(stderr, "expected 10000 signed-distance quads, got %zu\n", quads);
      std::exit(1);
    }
  });
  std::printf("gpu text_sdf10k_1280x720 kept_ms=%.2f rects_ratio=%.2f\n", sdf_ms, sdf_ratio);

  std::size_t glyphs = 0;
  const auto [vector_ms, vector_ratio] = bench.measure(large_runs(), [&](const TextElementPlugin& plugin) {
    for (const auto& [key, face] : plugin.vector_renderer()->tables().faces()) glyphs += face.instances.size();
    if (glyphs == 0) {
      std::fprintf(stderr, "no vector glyphs\n");
      std::exit(1);
    }
  });
  std::printf("gpu text_vector_1280x720 glyphs=%zu kept_ms=%.2f rects_ratio=%.2f\n", glyphs, vector_ms, vector_ratio);
  return 0;
}
