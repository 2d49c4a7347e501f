// Ink against rectangles on the GPU, and the pen plugin's prepare. Prints
//   gpu ink10k_1280x720 kept_ms=<t> rects_ratio=<pen/rects>
//   gpu highlighter10k_1280x720 kept_ms=<t> rects_ratio=<highlighter/rects>
//   ink prepare strokes=10000 a_us=<one stroke changed> b_us=<full prepare> ratio=<a/b>
//   ink large points=250000 pen_first_ms=<t> pen_kept_ms=<t> pen_bytes=<n> highlighter_first_ms=<t>
//       highlighter_kept_ms=<t> highlighter_bytes=<n>
// 10,000 strokes of 8 curved points, one in each cell of the gpu benchmark's 100 x 100
// rectangle grid, drawn by the render plugins in frames where nothing changed (their
// buffers kept), against the rectangles' frame in alternating rounds. The prepare line: the
// pen plugin handed all 10,000 strokes after one of them changed, against its first
// prepare building and uploading all of them (the median of 9 changes, against the one first prepare). Goals: 4, 6 and 0.05.
// The large line: a 250,000-point spiral record of each kind seen whole, its first frame
// (build, upload, draw and read back) and its median kept frame, and the GPU memory its
// plugin's table holds. Goals: a first frame under 2 s on the software driver, under 64 MB.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_highlighter/components.hpp>
#include <varkel_plugin_highlighter/render_plugin.hpp>
#include <varkel_plugin_pen_element/render_plugin.hpp>
#include <varkel_plugin_pen_element/stroke_points.hpp>
#include <varkel_plugin_pen_element/testing/spiral.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_renderer/test_scene/frame_rounds.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>
#include <varkel_renderer/test_scene/rect_scene.hpp>

namespace {

using namespace varkel_renderer;
using varkel_renderer::test_scene::or_exit;
namespace pen = varkel_plugin_pen_element;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr WGPUColor kWhite{1.0, 1.0, 1.0, 1.0};

// A wave of 8 points across the cell at (x, y), its handles from the spline.
pen::components::Stroke wave(float x, float y, float thickness, std::array<float, 4> color) {
  pen::components::Stroke stroke;
  for (int i = 0; i < 8; ++i) {
    stroke.points.push_back({x + 1.0f + static_cast<float>(i) * 8.0f / 7.0f, y + 2.5f + 1.5f * std::sin(static_cast<float>(i))});
  }
  stroke.handles = pen::stroke_points::build_handles(stroke.points);
  stroke.thickness = thickness;
  stroke.color = color;
  return stroke;
}

template <class Geometry>
std::vector<runtime::EntityId> fill(runtime::VoskWorld& world, std::vector<test_scene::RectInstance>* grid, float thickness,
                                    float alpha) {
  std::vector<runtime::EntityId> entities;
  for (int row = 0; row < 100; ++row) {
    for (int col = 0; col < 100; ++col) {
      const float x = -640.0f + col * 12.8f, y = -360.0f + row * 7.2f;
      const std::array<float, 4> colour{col / 100.0f, row / 100.0f, 0.5f, alpha};
      if (grid != nullptr) grid->push_back({{x, y, x + 10.0f, y + 5.0f}, colour});
      Geometry stroke{wave(x, y, thickness, colour)};
      const auto entity = world.spawn_empty();
      world.put(entity, BoundingBox(stroke.bounds()));
      world.put(entity, std::move(stroke));
      world.put(entity, Transform{});
      entities.push_back(entity);
    }
  }
  return entities;
}

// The first frame of a plugin given one 250,000-point record, its kept frame and its memory.
struct Large {
  double first_ms = 0.0;
  double kept_ms = 0.0;
  std::uint64_t bytes = 0;
};

template <class Plugin, class Geometry>
Large large_record(backend::WgpuBackend& backend, test_scene::FrameRounds& rounds, const varkel_gpu::Texture& target,
                   std::array<float, 4> colour) {
  const gpu::GpuContext& context = *backend.gpu_context();
  runtime::VoskWorld world;
  Geometry stroke;
  stroke.points = pen::testing::spiral(250'000);
  stroke.thickness = 4.0f;
  stroke.color = colour;
  const float extent = 2.2f * std::fabs(stroke.points.back().x);
  const auto entity = world.spawn_empty();
  world.put(entity, BoundingBox(stroke.bounds()));
  world.put(entity, std::move(stroke));
  world.put(entity, Transform{});
  const camera::Camera view{kWidth, kHeight, 0.0f, 0.0f, static_cast<float>(kHeight) / extent};
  Plugin plugin;
  plugin.init(context);
  const runtime::PreviewState preview;
  runtime::PrepareContext prepare;
  prepare.gpu = &context;
  prepare.camera = view;
  std::vector<runtime::RenderItem> items;
  const std::function<void()> frame = [&] {
    items.clear();
    plugin.begin_frame();
    plugin.prepare(world, std::span(&entity, 1), prepare, items);
    world.dirty.clear();
    runtime::RenderPlugin* const plugins[] = {&plugin};
    const auto batches = test_scene::batches_of(items);
    if (!test_scene::draw_batches(backend, {&target, kWidth, kHeight, kWhite}, view, preview, plugins, batches)) {
      std::fprintf(stderr, "%s: no frame\n", std::string(plugin.id()).c_str());
      std::exit(1);
    }
  };
  Large large;
  large.first_ms = rounds.round_ms(frame, 1);
  std::vector<double> kept;
  for (int i = 0; i < 5; ++i) kept.push_back(rounds.round_ms(frame, 1));
  std::ranges::sort(kept);
  large.kept_ms = kept[kept.size() / 2];
  large.bytes = plugin.gpu_bytes();
  return large;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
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

  runtime::VoskWorld pens, highlighters;
  std::vector<test_scene::RectInstance> grid;
  const auto pen_entities = fill<pen::components::PenGeometry>(pens, &grid, 1.5f, 1.0f);
  const auto highlighter_entities = fill<varkel_plugin_highlighter::components::HighlighterGeometry>(highlighters, nullptr, 3.0f, 0.4f);
  or_exit(rects.set_rects(grid));

  runtime::PrepareContext prepare;
  prepare.gpu = &context;
  prepare.camera = view;
  prepare.camera_bind_group = camera.bind_group;
  const auto prepared = [&](runtime::RenderPlugin& plugin, runtime::VoskWorld& world,
                            const std::vector<runtime::EntityId>& entities) {
    std::vector<runtime::RenderItem> items;
    plugin.prepare(world, entities, prepare, items);
    world.dirty.clear();
    return items;
  };

  // The prepare line: a first prepare builds and uploads every stroke; then, nine times, one
  // stroke changes and all are handed over again. The same plugin draws the pen frames.
  pen::plugin::PenElementPlugin pen_plugin;
  pen_plugin.init(context);
  auto start = std::chrono::steady_clock::now();
  const auto pen_items = prepared(pen_plugin, pens, pen_entities);
  const double full_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  std::vector<double> one_us;
  for (int round = 0; round < 9; ++round) {
    (void)pens.patch<pen::components::PenGeometry>(pen_entities[round], [](auto& g) { g.points[0].x += 0.5f; });
    start = std::chrono::steady_clock::now();
    (void)prepared(pen_plugin, pens, pen_entities);
    one_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  if (pen_plugin.uploads() != 10009) std::fprintf(stderr, "pen: %llu uploads\n", static_cast<unsigned long long>(pen_plugin.uploads()));

  const auto target = varkel_gpu::harness::make_texture(
      *gpu, kWidth, kHeight, varkel_gpu::harness::OffscreenTarget::kColourFormat,
      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "bench_target");
  const std::function<void()> draw_rects = [&] {
    auto frame = or_exit(backend.begin_texture_frame_clear(target, kWidth, kHeight, kWhite));
    rects.draw(frame, camera.bind_group);
    backend.end_texture_frame(std::move(frame));
  };
  const runtime::PreviewState preview;
  // As the host draws: the plugin's batch in one pass; nothing changed since the first frame.
  const auto frame_of = [&](runtime::RenderPlugin& plugin, const std::vector<runtime::RenderItem>& items) {
    return [&, batch = runtime::RenderBatch{items, plugin.id(), 0, 0, 0, 0, 1}] {
      plugin.begin_frame();
      runtime::RenderPlugin* const plugins[] = {&plugin};
      const auto drawn = test_scene::draw_batches(backend, {&target, kWidth, kHeight, kWhite}, view, preview, plugins,
                                                  std::span(&batch, 1));
      // A plugin whose pipeline failed draws nothing, which would time as a fast frame.
      if (!drawn || *drawn == 0) {
        std::fprintf(stderr, "%s drew nothing\n", std::string(plugin.id()).c_str());
        std::exit(1);
      }
    };
  };
  test_scene::FrameRounds rounds(*gpu, target);

  const auto pen_medians = rounds.alternate(frame_of(pen_plugin, pen_items), draw_rects);
  std::printf("gpu ink10k_1280x720 kept_ms=%.2f rects_ratio=%.2f\n", pen_medians.board_ms, pen_medians.ratio());

  varkel_plugin_highlighter::plugin::HighlighterElementPlugin highlighter_plugin;
  highlighter_plugin.init(context);
  const auto highlighter_items = prepared(highlighter_plugin, highlighters, highlighter_entities);
  const auto highlighter_medians = rounds.alternate(frame_of(highlighter_plugin, highlighter_items), draw_rects);
  std::printf("gpu highlighter10k_1280x720 kept_ms=%.2f rects_ratio=%.2f\n", highlighter_medians.board_ms,
              highlighter_medians.ratio());

  const double a = median(one_us), b = full_us;
  std::printf("ink prepare strokes=10000 a_us=%.0f b_us=%.0f ratio=%.4f\n", a, b, a / b);

  const Large pen_large = large_record<pen::plugin::PenElementPlugin, pen::components::PenGeometry>(
      backend, rounds, target, {0.1f, 0.1f, 0.1f, 1.0f});
  const Large highlighter_large = large_record<varkel_plugin_highlighter::plugin::HighlighterElementPlugin,
                                               varkel_plugin_highlighter::components::HighlighterGeometry>(
      backend, rounds, target, {1.0f, 0.9f, 0.0f, 0.4f});
  std::printf("ink large points=250000 pen_first_ms=%.0f pen_kept_ms=%.1f pen_bytes=%llu highlighter_first_ms=%.0f "
              "highlighter_kept_ms=%.1f highlighter_bytes=%llu\n",
              pen_large.first_ms, pen_large.kept_ms, static_cast<unsigned long long>(pen_large.bytes),
              highlighter_large.first_ms, highlighter_large.kept_ms,
              static_cast<unsigned long long>(highlighter_large.bytes));
  return 0;
}
