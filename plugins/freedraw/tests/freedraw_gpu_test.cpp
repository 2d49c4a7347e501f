// Freehand strokes drawn through the render plugin into an offscreen sRGB target: the
// non-zero fill, one blend per pixel, strokes kept in their order where their boxes overlap,
// the ribbon's width, and buffers kept while nothing changes.
#include <varkel_plugin_freedraw/render_plugin.hpp>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_freedraw/factory.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>

namespace varkel_plugin_freedraw::plugin {
namespace {

namespace test_scene = varkel_renderer::test_scene;
using varkel_base::json::Json;
using Pixel = std::array<int, 4>;

struct FreedrawFixture : ::testing::Test {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::backend::WgpuBackend backend;
  FreedrawRenderPlugin plugin;
  runtime::VoskWorld world;
  std::vector<EntityId> entities;
  std::uint32_t width = 200, height = 200;
  varkel_renderer::camera::Camera camera{200, 200, 0.0f, 0.0f, 1.0f};
  std::vector<runtime::RenderPlugin*> plugins{&plugin};

  void SetUp() override {
    auto shared = varkel_gpu::shared_gpu();
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(*gpu));
    plugin.init(*backend.gpu_context());
    ASSERT_TRUE(gpu->take_errors().empty());
  }

  void add(const std::vector<components::Vec2>& outline, components::FreedrawColor color) {
    const EntityId entity = world.spawn_empty();
    ASSERT_TRUE(factory::FreedrawGeometryFactory{}.add_to_entity(world, entity, factory::write_geometry({outline, color})));
    entities.push_back(entity);
  }

  varkel_gpu::RgbaImage draw() {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.camera = camera;
    std::vector<runtime::RenderItem> items;
    plugin.begin_frame();
    plugin.prepare(world, entities, context, items);
    varkel_gpu::harness::OffscreenTarget target(*gpu, width, height);
    const runtime::PreviewState preview;
    const auto drawn = test_scene::draw_batches(backend, {&target.colour(), width, height, {1, 1, 1, 1}}, camera,
                                                preview, plugins, test_scene::batches_of(items));
    EXPECT_TRUE(drawn);
    auto image = target.read();
    EXPECT_TRUE(image) << image.error();
    EXPECT_TRUE(gpu->take_errors().empty());
    return image ? *image : varkel_gpu::RgbaImage{};
  }

  // The stored bytes at a world point, the view centred on the origin at zoom 1.
  Pixel at(const varkel_gpu::RgbaImage& image, int x, int y) const {
    const std::uint8_t* p = image.pixel(static_cast<std::uint32_t>(x + static_cast<int>(width) / 2),
                                        static_cast<std::uint32_t>(y + static_cast<int>(height) / 2));
    return {p[0], p[1], p[2], p[3]};
  }
};

std::vector<components::Vec2> square(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST_F(FreedrawFixture, AStarIsFilledByTheNonZeroRule) {
  // A pentagram walked in one go: its centre is wound twice, which even-odd would leave empty.
  std::vector<components::Vec2> star;
  for (int i = 0; i < 5; ++i) {
    const float a = static_cast<float>(i * 2) * 2.0f * std::numbers::pi_v<float> / 5.0f - std::numbers::pi_v<float> / 2;
    star.push_back({80 * std::cos(a), 80 * std::sin(a)});
  }
  add(star, {0, 0, 1, 1});
  const auto image = draw();
  EXPECT_EQ(at(image, 0, 0), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(at(image, 0, -60), (Pixel{0, 0, 255, 255}));  // a point of the star, wound once
  EXPECT_EQ(at(image, 95, 95), (Pixel{255, 255, 255, 255}));
}

TEST_F(FreedrawFixture, HalfAlphaIsBlendedOnce) {
  // A concave outline whose fan triangles overlap near its inner corner.
  add({{-80, -80}, {80, -80}, {80, 80}, {40, 80}, {40, -40}, {-80, -40}}, {1, 0, 0, 0.5f});
  const auto image = draw();
  // Half red over white: linear (1, 0.5, 0.5), stored as sRGB.
  for (const auto& [x, y] : {std::pair{60, 0}, std::pair{60, 60}, std::pair{0, -60}}) {
    const Pixel p = at(image, x, y);
    EXPECT_EQ(p[0], 255) << x << "," << y;
    EXPECT_NEAR(p[1], 188, 2) << x << "," << y;
    EXPECT_NEAR(p[2], 188, 2) << x << "," << y;
  }
}

TEST_F(FreedrawFixture, ALaterStrokeInsideAnEarlierBoxKeepsItsColour) {
  // A blue frame around the centre, then a red square in its hole and over its side.
  add({{-90, -90}, {90, -90}, {90, 90}, {-90, 90}, {-90, -90}, {-60, -60}, {-60, 60}, {60, 60}, {60, -60}, {-60, -60}},
      {0, 0, 1, 1});
  add(square(-20, -20, 75, 20), {1, 0, 0, 1});
  const auto image = draw();
  EXPECT_EQ(at(image, 0, 0), (Pixel{255, 0, 0, 255}));     // in the frame's hole
  EXPECT_EQ(at(image, 70, 0), (Pixel{255, 0, 0, 255}));    // over the frame: red on top
  EXPECT_EQ(at(image, 70, 40), (Pixel{0, 0, 255, 255}));   // the frame
  EXPECT_EQ(at(image, 0, 40), (Pixel{255, 255, 255, 255}));  // the hole, outside the square
}

TEST_F(FreedrawFixture, BuffersStandWhileNothingChanges) {
  EXPECT_EQ(ribbon_half_width(1), 2);
  EXPECT_EQ(ribbon_half_width(2), 1);
  EXPECT_EQ(ribbon_half_width(0.05f), 20);
  add(square(-50, -50, 50, 50), {0, 1, 0, 1});
  (void)draw();
  const std::uint32_t first = plugin.uploads();
  EXPECT_EQ(first, 1u);
  (void)draw();
  EXPECT_EQ(plugin.uploads(), first);
  // A zoom changes the ribbon's width: built again.
  camera.zoom = 2;
  (void)draw();
  EXPECT_EQ(plugin.uploads(), first + 1);
  EXPECT_EQ(plugin.stats()[1], 1u);
}

}  // namespace
}  // namespace varkel_plugin_freedraw::plugin
