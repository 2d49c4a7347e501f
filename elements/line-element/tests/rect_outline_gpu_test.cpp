// A shape's plain rectangle outline drawn by the shape itself once thinner than a pixel on
// screen, against the same outline drawn by its own line.
#include <varkel_plugin_line_element/render_plugin.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_shape_element/render_plugin.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>

namespace varkel_plugin_line_element::plugin {
namespace {

using components::PolylineGeometry;
using varkel_core::components::Transform;
namespace runtime = varkel_renderer::runtime;
namespace shapes = varkel_plugin_shape_element;
namespace test_scene = varkel_renderer::test_scene;

// Rectangles as the shape kind writes them: a fill and an outline pulled in by half its
// thickness. Thicknesses, colours (one translucent), scales and turns vary over the grid.
void add_board(VoskWorld& world, std::vector<EntityId>& entities) {
  const shapes::components::ShapeColor fills[] = {shapes::components::ShapeColor::from_rgb_hex(0xFFD966),
                                                  shapes::components::ShapeColor::from_rgb_hex(0x9DC3E6),
                                                  shapes::components::ShapeColor::from_rgba_hex(0xA9D18E00)};
  const components::Color strokes[] = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.2f, 0.25f, 0.35f, 0.6f}};
  const float thicknesses[] = {1.0f, 2.0f, 3.0f, 4.0f};
  for (int i = 0; i < 60; ++i) {
    const float w = 100.0f + static_cast<float>(i % 3) * 20.0f, h = 60.0f;
    const float scale = i % 7 == 3 ? 1.5f : 1.0f;
    const float t = thicknesses[i % 4];
    const Transform at{{-900.0f + static_cast<float>(i % 10) * 180.0f, -500.0f + static_cast<float>(i / 10) * 170.0f},
                       {scale, scale},
                       i % 5 == 2 ? 0.3f : 0.0f,
                       0};
    const EntityId e = world.spawn(at, shapes::components::Geometry::sized(shapes::components::ShapeKind::Rect, w, h),
                                   shapes::components::Fill::solid(fills[i % 3]));
    const float x = (w * scale - t) / (2.0f * scale), y = (h * scale - t) / (2.0f * scale);
    PolylineGeometry outline;
    outline.points = {{-x, -y}, {x, -y}, {x, y}, {-x, y}, {-x, -y}};
    outline.color = strokes[i % 2];
    outline.thickness = t;
    outline.closed = true;
    outline.shape_outline = true;
    world.put(e, std::move(outline));
    entities.push_back(e);
  }
}

struct Drawn {
  varkel_gpu::RgbaImage image;
  std::uint32_t draws = 0;
};

struct RectOutlineFixture : ::testing::Test {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::backend::WgpuBackend backend;
  VoskWorld world;
  std::vector<EntityId> entities;
  std::uint32_t width = 480, height = 300;

  void SetUp() override {
    auto shared = varkel_gpu::shared_gpu();
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(*gpu));
    add_board(world, entities);
  }

  // With the outlines handed to the shapes or left to their lines.
  Drawn draw(float zoom, bool handed) {
    shapes::renderer::ShapeElementPlugin shape_plugin;
    LineElementPlugin line_plugin;
    shape_plugin.init(*backend.gpu_context());
    line_plugin.init(*backend.gpu_context());
    if (handed) shape_plugin.take_outlines_from(line_plugin);
    const varkel_renderer::camera::Camera camera{static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f,
                                                 zoom};
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.camera = camera;
    const runtime::PreviewState preview;
    context.preview = &preview;
    std::vector<runtime::RenderItem> items;
    shape_plugin.prepare(world, entities, context, items);
    line_plugin.prepare(world, entities, context, items);
    varkel_gpu::harness::OffscreenTarget target(*gpu, width, height);
    runtime::RenderPlugin* const plugins[] = {&shape_plugin, &line_plugin};
    const auto drawn = test_scene::draw_batches(backend, {&target.colour(), width, height, {1, 1, 1, 1}}, camera,
                                                preview, plugins, test_scene::batches_of(items));
    EXPECT_TRUE(drawn);
    auto image = target.read();
    EXPECT_TRUE(image) << image.error();
    EXPECT_TRUE(gpu->take_errors().empty());
    return {image ? *image : varkel_gpu::RgbaImage{}, drawn ? *drawn : 0};
  }
};

// The screen corners of every outline's centre line.
std::vector<Vec2> outline_corners(const VoskWorld& world, std::span<const EntityId> entities,
                                  const varkel_renderer::camera::Camera& camera) {
  std::vector<Vec2> corners;
  for (const EntityId e : entities) {
    const Transform& at = *world.get<Transform>(e);
    const PolylineGeometry& outline = *world.get<PolylineGeometry>(e);
    for (const Vec2 p : outline.points) {
      const float x = p.x * at.scale.x, y = p.y * at.scale.y;
      const float c = std::cos(at.rotation), s = std::sin(at.rotation);
      const Vec2 board{at.position.x + x * c - y * s, at.position.y + x * s + y * c};
      corners.push_back({(board.x - camera.centre_x) * camera.zoom + camera.viewport_width / 2.0f,
                         (board.y - camera.centre_y) * camera.zoom + camera.viewport_height / 2.0f});
    }
  }
  return corners;
}

// The pixels over two pixels from every corner that differ by more than `steps`.
std::vector<std::pair<std::uint32_t, std::uint32_t>> differ_off_corners(const varkel_gpu::RgbaImage& a,
                                                                        const varkel_gpu::RgbaImage& b,
                                                                        std::span<const Vec2> corners, int steps) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (std::uint32_t y = 0; y < a.height; ++y) {
    for (std::uint32_t x = 0; x < a.width; ++x) {
      int most = 0;
      for (int c = 0; c < 4; ++c) most = std::max(most, std::abs(int{a.pixel(x, y)[c]} - int{b.pixel(x, y)[c]}));
      if (most <= steps) continue;
      const Vec2 centre{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      const bool near = std::ranges::any_of(corners, [&](Vec2 corner) {
        return std::hypot(corner.x - centre.x, corner.y - centre.y) <= 2.0f;
      });
      if (!near) out.emplace_back(x, y);
    }
  }
  return out;
}

// Zoomed out, the shapes draw the outlines under a pixel in their own draw and the lines
// leave them (one draw where two were); the picture is the lines' own but at the corners,
// which the shape closes where the line's two clipped ends may leave a pixel open or
// covered twice, and a few steps where a translucent outline is blended once in the shader
// rather than over the fill the target already rounded. At a pixel and wider the lines draw
// them, pixel for pixel as before.
TEST_F(RectOutlineFixture, ThinOutlinesAreTheShapesAndLookAsTheirLines) {
  // At 0.25 and 0.3 the thickest outlines are a pixel wide or more and stay the lines'.
  for (const float zoom : {0.1f, 0.25f, 0.3f}) {
    SCOPED_TRACE(zoom);
    const Drawn lines = draw(zoom, false), shapes = draw(zoom, true);
    const varkel_renderer::camera::Camera camera{static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f,
                                                 zoom};
    EXPECT_EQ(differ_off_corners(lines.image, shapes.image, outline_corners(world, entities, camera), 6).size(), 0u);
    if (zoom == 0.1f) {
      EXPECT_EQ(lines.draws, 2u);
      EXPECT_EQ(shapes.draws, 1u);
    }
  }
  const Drawn lines = draw(1.0f, false), shapes = draw(1.0f, true);
  EXPECT_EQ(shapes.image, lines.image);
  EXPECT_EQ(shapes.draws, lines.draws);
}

}  // namespace
}  // namespace varkel_plugin_line_element::plugin
