// Pen strokes drawn by the render plugin into an offscreen target, through storage buffers
// and through data textures: a degenerate segment is a disc, a stroke flipped on both axes
// is still drawn, and an unchanged board uploads nothing; strokes share one draw call and
// keep their order through edits, removals and growth; the live stroke is drawn over them;
// a 250,000-point record stays within its memory bound.
#include <varkel_plugin_pen_element/render_plugin.hpp>

#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_pen_element/testing/spiral.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>

namespace varkel_plugin_pen_element::plugin {
namespace {

namespace test_scene = varkel_renderer::test_scene;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using Pixel = std::array<int, 4>;

// Draws pen strokes into a 100 x 100 offscreen target and reads pixels back to check coverage,
// colour and paint order. add puts a stroke into the world, draw takes the listed entities through
// begin_frame, prepare and the batch drawing, and at looks up one pixel by its board coordinates.
// The world, the entity list and the plugin live across the draws of one test, so a second draw
// sees the edits made since the first. SetUp has to initialise the plugin on the backend given as
// the test parameter before anything is drawn.
struct PenGpu : ::testing::TestWithParam<varkel_renderer::gpu::Backend> {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::backend::WgpuBackend backend;
  PenElementPlugin plugin;
  runtime::VoskWorld world;
  std::vector<EntityId> entities;
  std::uint32_t size = 100;
  // Board origin in the middle of the view, one pixel to a unit: at relies on both. The viewport
  // has to match size.
  varkel_renderer::camera::Camera camera{100, 100, 0.0f, 0.0f, 1.0f};
  std::vector<runtime::RenderPlugin*> plugins{&plugin};
  runtime::PreviewState preview;
  std::uint32_t draws = 0;

  void SetUp() override {
    auto shared = varkel_gpu::shared_gpu();
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    auto context = varkel_renderer::gpu::GpuContext::for_board(*gpu);
    // The path is chosen before the context is handed over, so that init already sees it.
    context.backend = GetParam();
    backend.set_gpu_context(context);
    plugin.init(*backend.gpu_context());
    ASSERT_TRUE(gpu->take_errors().empty());
  }

  EntityId add(std::vector<components::Vec2> points, float thickness, Transform transform = {},
              components::StrokeColor color = {0, 0, 0, 1}) {
    const EntityId entity = world.spawn_empty();
    components::PenGeometry stroke;
    stroke.points = std::move(points);
    stroke.thickness = thickness;
    stroke.color = color;
    EXPECT_TRUE(world.insert(entity, stroke));
    EXPECT_TRUE(world.insert(entity, transform));
    // These tests bypass the record factory, so the box has to be stored by hand.
    EXPECT_TRUE(world.insert(entity, stroke.bounds()));
    // Entities are painted in the order they were added.
    entities.push_back(entity);
    return entity;
  }

  varkel_gpu::RgbaImage draw() {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.camera = camera;
    std::vector<runtime::RenderItem> items;
    plugin.begin_frame();
    plugin.prepare(world, entities, context, items);
    // prepare has read the changes by now. Left in place, they would look like new edits to the
    // next draw, and a still board could not be told from an edited one.
    world.dirty.clear();
    varkel_gpu::harness::OffscreenTarget target(*gpu, size, size);
    // The target is new for each draw and starts white, so a white pixel means no ink from this
    // frame.
    const auto drawn = test_scene::draw_batches(backend, {&target.colour(), size, size, {1, 1, 1, 1}}, camera, preview,
                                                plugins, test_scene::batches_of(items), true);
    EXPECT_TRUE(drawn);
    // A failed draw counts as zero draws, so a stale count from an earlier frame cannot satisfy a
    // test.
    draws = drawn ? *drawn : 0;
    auto image = target.read();
    EXPECT_TRUE(image) << image.error();
    EXPECT_TRUE(gpu->take_errors().empty());
    return image ? *image : varkel_gpu::RgbaImage{};
  }

  // Board (0, 0) is pixel (50, 50), so (-40, -40) reads pixel (10, 10). x and y must lie from -50
  // to 49 to fall inside the image.
  Pixel at(const varkel_gpu::RgbaImage& image, int x, int y) const {
    const std::uint8_t* p = image.pixel(static_cast<std::uint32_t>(x + 50), static_cast<std::uint32_t>(y + 50));
    return {p[0], p[1], p[2], p[3]};
  }
};

TEST_P(PenGpu, ADegenerateSegmentIsADisc) {
  // Two equal points give a segment of no length, with a radius of 20. The samples keep about
  // three pixels from the edge, where blending would give greys: (12, 12) is 17 from the centre.
  add({{0, 0}, {0, 0}}, 40);
  const auto image = draw();
  const Pixel black{0, 0, 0, 255}, white{255, 255, 255, 255};
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{17, 0}, std::pair{0, -17}, std::pair{12, 12}}) {
    EXPECT_EQ(at(image, x, y), black) << x << "," << y;
  }
  // (16, 16) is 22.6 from the centre but inside a square of half-width 20, so it tells a disc from
  // its box.
  for (const auto& [x, y] : {std::pair{23, 0}, std::pair{0, 23}, std::pair{16, 16}, std::pair{-40, -40}}) {
    EXPECT_EQ(at(image, x, y), white) << x << "," << y;
  }
}

TEST_P(PenGpu, AMirroredStrokeIsDrawnAndAStillBoardUploadsNothing) {
  Transform mirrored;
  // Flipping both axes maps this line onto itself, so the expected pixels are those of the
  // unflipped stroke.
  mirrored.scale = {-1, -1};
  add({{-30, 0}, {30, 0}}, 10, mirrored);
  auto image = draw();
  EXPECT_EQ(at(image, 0, 0), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(at(image, 20, 3), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(at(image, 0, 10), (Pixel{255, 255, 255, 255}));
  // Read after the first draw, which had to upload. The second has no edits, so the count must
  // stand still while the stroke is still drawn.
  const std::uint64_t uploads = plugin.uploads();
  image = draw();
  EXPECT_EQ(plugin.uploads(), uploads);
  EXPECT_EQ(at(image, 0, 0), (Pixel{0, 0, 0, 255}));
}

TEST_P(PenGpu, AStrokeWhoseBoxIsNotFiniteDrawsNothing) {
  // Each coordinate fits a float, but the width, 6e38, overflows to infinity. The second stroke
  // shows that the others are still drawn.
  add({{-3e38f, 0}, {3e38f, 0}}, 4);
  add({{-20, 20}, {20, 20}}, 4);
  const auto image = draw();
  EXPECT_EQ(at(image, 0, 0), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(at(image, 0, 20), (Pixel{0, 0, 0, 255}));
}

TEST_P(PenGpu, StrokesAreOneDrawInTheirOrderThroughEditsRemovalsAndGrowth) {
  const Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255}, white{255, 255, 255, 255};
  const EntityId across = add({{-40, 0}, {40, 0}}, 10, {}, {1, 0, 0, 1});
  add({{0, -40}, {0, 40}}, 10, {}, {0, 0, 1, 1});
  const EntityId corner = add({{30, 30}, {40, 40}}, 6, {}, {0, 1, 0, 1});
  auto image = draw();
  // Three strokes, one draw call: they share it whatever their colour or thickness.
  EXPECT_EQ(draws, 1u);
  EXPECT_EQ(at(image, 0, 0), blue);  // the later stroke over the earlier one
  EXPECT_EQ(at(image, -30, 0), red);
  EXPECT_EQ(at(image, 35, 35), green);
  // Moved in place (the same number of points), then removed.
  ASSERT_TRUE(world.patch<components::PenGeometry>(across, [](auto& g) { g.points = {{-40, 20}, {40, 20}}; }));
  image = draw();
  EXPECT_EQ(at(image, -30, 20), red);
  EXPECT_EQ(at(image, -30, 0), white);
  ASSERT_TRUE(world.despawn(corner));
  // despawn changes the world alone; the list handed to prepare is the test's own and has to drop
  // the entity too.
  std::erase(entities, corner);
  // A stroke grown past its room in the shared arrays: the table is laid out again.
  ASSERT_TRUE(world.patch<components::PenGeometry>(across, [](auto& g) {
    // From 2 points to 41, running from (-40, -20) to (40, -20).
    g.points.clear();
    for (int i = 0; i <= 40; ++i) g.points.push_back({-40.0f + 2.0f * static_cast<float>(i), -20.0f});
  }));
  image = draw();
  EXPECT_EQ(draws, 1u);
  EXPECT_EQ(at(image, -30, -20), red);
  EXPECT_EQ(at(image, 0, 0), blue);
  EXPECT_EQ(at(image, 35, 35), white);
  // The place it held before growing: white here means the old segments are no longer drawn.
  EXPECT_EQ(at(image, -30, 20), white);
}

TEST_P(PenGpu, TheLiveStrokeIsDrawnOverTheStrokes) {
  add({{-40, 0}, {40, 0}}, 10, {}, {1, 0, 0, 1});
  components::PenStrokePreview live;
  live.points = {{0, -40}, {0, 40}};
  live.thickness = 6;
  live.color = {0, 0, 1, 1};
  preview.set_custom(components::kPenStrokePreviewKey, live);
  auto image = draw();
  // One call for the stored strokes and one for the live stroke, which comes last and so covers
  // the red at (0, 0).
  EXPECT_EQ(draws, 2u);
  EXPECT_EQ(at(image, 0, 0), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(at(image, 0, 30), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(at(image, -30, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(image, 10, 30), (Pixel{255, 255, 255, 255}));
  // The next frame's stroke replaces it.
  live.points = {{-40, 30}, {40, 30}};
  preview.set_custom(components::kPenStrokePreviewKey, live);
  image = draw();
  EXPECT_EQ(at(image, 0, 30), (Pixel{0, 0, 255, 255}));
  // This pixel lay on the previous live stroke, so white shows that it was replaced and not added
  // to.
  EXPECT_EQ(at(image, 0, -30), (Pixel{255, 255, 255, 255}));
}

// The large record, seen whole.
TEST_P(PenGpu, ALargeRecordStaysWithinItsMemoryBound) {
  auto points = varkel_plugin_pen_element::testing::spiral(250'000);
  // Twice the last point's x plus a tenth is the width to show. It has to be read before the
  // points are moved away below.
  const float extent = points.back().x * 2.2f;
  add(std::move(points), 4);
  // Zoom is pixels over units: an extent of 2,200 would give 100 / 2,200, about 0.045. The
  // magnitude is taken because the last x may be negative.
  camera = varkel_renderer::camera::Camera{100, 100, 0.0f, 0.0f, 100.0f / std::fabs(extent)};
  const auto image = draw();
  // 64u << 20 is 67,108,864 bytes, or 64 MiB.
  EXPECT_LT(plugin.gpu_bytes(), 64u << 20);
  EXPECT_EQ(at(image, 0, 0)[3], 255);
  EXPECT_LT(at(image, 0, 0)[0], 255);  // the dense middle is inked
}

INSTANTIATE_TEST_SUITE_P(Paths, PenGpu,
                         ::testing::Values(varkel_renderer::gpu::Backend::WebGPU, varkel_renderer::gpu::Backend::WebGL2),
                         [](const auto& info) {
                           // The name becomes the suffix of each test, so a failure tells which
                           // path broke. gtest wants such names unique and without spaces.
                           return info.param == varkel_renderer::gpu::Backend::WebGPU ? "StorageBuffers" : "DataTextures";
                         });

}  // namespace
}  // namespace varkel_plugin_pen_element::plugin
