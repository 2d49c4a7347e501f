// Highlighter strokes drawn by the render plugin, through storage buffers and through data
// textures: a translucent stroke crossing itself is no darker at the crossing and shows no
// seam at its joins; strokes beyond the 255th reference of a frame, and strokes of a second
// batch, still blend over the earlier strokes they overlap; strokes that overlap none of
// their run share its reference and draw, with the pixels of one reference per stroke; the
// live stroke blends over the strokes and not over itself; a 250,000-point record stays
// within its memory bound.
#include <varkel_plugin_highlighter/render_plugin.hpp>

#include <cmath>

#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_pen_element/testing/spiral.hpp>
#include <varkel_plugin_highlighter/components.hpp>
#include <varkel_plugin_highlighter/tool.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>

namespace varkel_plugin_highlighter::plugin {
namespace {

namespace test_scene = varkel_renderer::test_scene;
using varkel_core::components::Transform;
using varkel_core::Vec2;
using Pixel = std::array<int, 4>;

struct HighlighterGpu : ::testing::TestWithParam<varkel_renderer::gpu::Backend> {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::backend::WgpuBackend backend;
  HighlighterElementPlugin plugin;
  runtime::VoskWorld world;
  std::vector<EntityId> entities;
  std::uint32_t size = 200;
  varkel_renderer::camera::Camera camera{200, 200, 0.0f, 0.0f, 1.0f};
  std::vector<runtime::RenderPlugin*> plugins{&plugin};
  runtime::PreviewState preview;
  std::uint32_t draw_calls = 0;  // of the last frame

  void SetUp() override {
    auto shared = varkel_gpu::shared_gpu();
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    auto context = varkel_renderer::gpu::GpuContext::for_board(*gpu);
    context.backend = GetParam();
    backend.set_gpu_context(context);
    plugin.init(*backend.gpu_context());
    ASSERT_TRUE(gpu->take_errors().empty());
  }

  void add(std::vector<Vec2> points, float thickness, std::array<float, 4> color) {
    const EntityId entity = world.spawn_empty();
    components::HighlighterGeometry stroke;
    stroke.points = std::move(points);
    stroke.thickness = thickness;
    stroke.color = color;
    ASSERT_TRUE(world.insert(entity, stroke));
    ASSERT_TRUE(world.insert(entity, Transform{}));
    ASSERT_TRUE(world.insert(entity, stroke.bounds()));
    entities.push_back(entity);
  }

  // Each group of entities is drawn as a batch of its own, in order, in one frame.
  varkel_gpu::RgbaImage draw(const std::vector<std::size_t>& batch_sizes = {}) {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.camera = camera;
    std::vector<runtime::RenderItem> items;
    plugin.begin_frame();
    plugin.prepare(world, entities, context, items);
    std::vector<runtime::RenderBatch> batches;
    if (batch_sizes.empty()) {
      batches = test_scene::batches_of(items);
    } else {
      std::size_t first = 0;
      for (const std::size_t n : batch_sizes) {
        batches.push_back({{items.begin() + static_cast<std::ptrdiff_t>(first),
                            items.begin() + static_cast<std::ptrdiff_t>(first + n)},
                           plugin.id(), 0, 0, 0, 0, 1});
        first += n;
      }
    }
    varkel_gpu::harness::OffscreenTarget target(*gpu, size, size);
    const auto drawn = test_scene::draw_batches(backend, {&target.colour(), size, size, {1, 1, 1, 1}}, camera, preview,
                                                plugins, batches, true);
    EXPECT_TRUE(drawn);
    draw_calls = drawn ? *drawn : 0;
    auto image = target.read();
    EXPECT_TRUE(image) << image.error();
    EXPECT_TRUE(gpu->take_errors().empty());
    return image ? *image : varkel_gpu::RgbaImage{};
  }

  Pixel at(const varkel_gpu::RgbaImage& image, int x, int y) const {
    const std::uint8_t* p = image.pixel(static_cast<std::uint32_t>(x + 100), static_cast<std::uint32_t>(y + 100));
    return {p[0], p[1], p[2], p[3]};
  }
};

TEST_P(HighlighterGpu, CrossingItselfIsNoDarkerAndJoinsShowNoSeam) {
  // A loop that crosses itself at (0, 0), with joins along its legs.
  add({{-80, -40}, {-40, -20}, {0, 0}, {40, 20}, {80, 40}, {80, -40}, {40, -20}, {0, 0}, {-40, 20}, {-80, 40}}, 16,
      {1, 0, 0, 0.5f});
  const auto image = draw();
  const Pixel single = at(image, -60, -30);  // one pass of the stroke, mid-segment
  EXPECT_EQ(single[0], 255);
  EXPECT_LT(single[1], 230);
  EXPECT_EQ(at(image, 0, 0), single);      // the crossing
  EXPECT_EQ(at(image, -40, -20), single);  // a join
  EXPECT_EQ(at(image, 40, 20), single);
  EXPECT_EQ(at(image, 0, 60), (Pixel{255, 255, 255, 255}));
}

TEST_P(HighlighterGpu, LaterStrokesOfTheFrameBlendOverEarlierOnes) {
  // Stroke 1 along y = 0; 254 small strokes, each over the one before (the first over
  // stroke 1's top edge), so each takes a reference of its own; the 256th over stroke 1's
  // left end and the small ones; then a second batch with one stroke over its right end.
  add({{-90, 0}, {-10, 0}}, 20, {0, 0, 1, 0.5f});
  for (int i = 0; i < 254; ++i) add({{-75, -10}, {-74, -10}}, 2, {0, 1, 0, 0.2f});
  add({{-90, 0}, {-70, 0}}, 20, {0, 0, 1, 0.5f});
  add({{-30, 0}, {-10, 0}}, 20, {0, 0, 1, 0.5f});
  const auto image = draw({256, 1});
  const Pixel once = at(image, -50, 0);
  EXPECT_LT(at(image, -80, 0)[0], once[0]);
  EXPECT_EQ(at(image, -80, 0), at(image, -20, 0));
  const auto& drawn = plugin.drawn_references();
  ASSERT_EQ(drawn.size(), 257u);
  EXPECT_EQ(drawn[0].second, 1u);
  EXPECT_EQ(drawn[254].second, 255u);
  EXPECT_EQ(drawn[255].second, 1u);  // after the stencil was cleared
  EXPECT_EQ(drawn[256].second, 2u);  // the second batch runs on
}

TEST_P(HighlighterGpu, StrokesApartShareAReferenceWithThePixelsOfOneEach) {
  // A and B apart; C over A's middle; D apart from C; E apart from C and D, over B (an
  // earlier run's), crossing itself; F, long enough for several chunks, over C and E.
  add({{-90, -60}, {-10, -60}}, 16, {0, 0, 1, 0.5f});                  // A
  add({{20, -60}, {90, -60}}, 16, {1, 0, 0, 0.4f});                    // B
  add({{-50, -80}, {-50, -40}}, 12, {0, 0.8f, 0, 0.5f});               // C
  add({{-90, 20}, {-40, 40}, {-10, 20}}, 10, {0.6f, 0, 0.6f, 0.5f});   // D
  add({{40, -80}, {80, -40}, {80, -80}, {40, -40}}, 8, {1, 1, 0, 0.5f});  // E
  std::vector<Vec2> wave;
  for (int i = 0; i <= 40; ++i) {
    wave.push_back({-80.0f + static_cast<float>(i) * 4.0f, -60.0f + 50.0f * std::sin(static_cast<float>(i) * 0.3f)});
  }
  add(std::move(wave), 6, {0, 0.5f, 1, 0.45f});  // F
  const auto shared = draw();
  const std::uint32_t shared_draws = draw_calls;
  std::vector<std::pair<EntityId, std::uint32_t>> references = plugin.drawn_references();
  const auto one_each = draw({1, 1, 1, 1, 1, 1});
  ASSERT_EQ(shared.width, size);
  EXPECT_TRUE(shared == one_each);
  EXPECT_GT(plugin.stroke(entities[5])->data.chunks.size(), 1u);
  const std::vector<std::uint32_t> expected{1, 1, 2, 2, 2, 3};
  ASSERT_EQ(references.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(references[k].second, expected[k]) << k;
  EXPECT_EQ(shared_draws, 3u);
  EXPECT_EQ(draw_calls, 6u);
  EXPECT_LT(at(shared, -50, -60)[0], at(shared, -50, -75)[0]);  // C over A: blended on it
  EXPECT_LT(at(shared, 60, -60)[2], 255);  // E over B
}

TEST_P(HighlighterGpu, TheLiveStrokeBlendsOverTheStrokesAndNotOverItself) {
  add({{-90, 30}, {90, 30}}, 10, {0, 0, 1, 0.5f});
  components::HighlighterPreview live;
  live.points = {{-40, -40}, {40, 40}, {40, -40}, {-40, 40}};  // crosses itself at the origin
  live.thickness = 12;
  live.color = {1, 1, 0, 0.4f};
  preview.set_custom(tool::kHighlighterPreviewKey, live);
  const auto image = draw();
  const Pixel alone = at(image, -20, -20);
  EXPECT_LT(alone[2], 255);
  EXPECT_EQ(at(image, 0, 0), alone);  // where it crosses itself: no darker
  EXPECT_EQ(at(image, 40, -20), alone);
  EXPECT_NE(at(image, 30, 30), at(image, -70, 30));  // over the stroke: blended on it
  EXPECT_NE(at(image, 30, 30), alone);
  EXPECT_EQ(plugin.drawn_references().size(), 1u);
}

// The large record, seen whole.
TEST_P(HighlighterGpu, ALargeRecordStaysWithinItsMemoryBound) {
  auto points = varkel_plugin_pen_element::testing::spiral(250'000);
  const float extent = points.back().x * 2.2f;
  add(std::move(points), 4, {1, 1, 0, 0.4f});
  camera = varkel_renderer::camera::Camera{200, 200, 0.0f, 0.0f, 200.0f / std::fabs(extent)};
  const auto image = draw();
  EXPECT_LT(plugin.gpu_bytes(), 64u << 20);
  EXPECT_LT(at(image, 0, 0)[2], 255);  // the dense middle is inked
}

INSTANTIATE_TEST_SUITE_P(Paths, HighlighterGpu,
                         ::testing::Values(varkel_renderer::gpu::Backend::WebGPU, varkel_renderer::gpu::Backend::WebGL2),
                         [](const auto& info) {
                           return info.param == varkel_renderer::gpu::Backend::WebGPU ? "StorageBuffers" : "DataTextures";
                         });

}  // namespace
}  // namespace varkel_plugin_highlighter::plugin
