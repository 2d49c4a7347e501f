// The vector text renderer drawn into an offscreen sRGB target against the CPU coverage
// reference, on a square glyph made here, on both back ends.
#include <varkel_plugin_text_element/vector_renderer.hpp>

#include <cmath>

#include <gtest/gtest.h>

#include "text_gpu_pass.hpp"
#include "vector_coverage.hpp"

namespace varkel_plugin_text_element::vector_renderer {
namespace {

using font_config::FontVariant;

constexpr std::uint32_t kWidth = 240;
constexpr std::uint32_t kHeight = 160;
constexpr float kBoxLeft = 70.0f;  // the glyph box on screen, 100 pixels a side
constexpr float kBoxTop = 30.0f;

// One glyph: a square from 0.2 to 0.8 of its expanded box, as four straight curves, in a
// grid of one cell that lists all four and holds the centre inside.
vector_atlas::VectorAtlas square_face() {
  vector_atlas::VectorAtlas atlas;
  atlas.meta.units_per_em = 1000;
  atlas.meta.line_metrics.units_per_em = 1000.0f;
  const std::array<std::array<float, 2>, 4> corners{{{0.2f, 0.2f}, {0.2f, 0.8f}, {0.8f, 0.8f}, {0.8f, 0.2f}}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto a = corners[i];
    const auto b = corners[(i + 1) % 4];
    atlas.curves.insert(atlas.curves.end(), {a[0], a[1], (a[0] + b[0]) / 2, (a[1] + b[1]) / 2 + 0.001f, b[0], b[1]});
  }
  atlas.glyphs = {{0, 4, 0, 0}};
  atlas.grid_infos = {{0, 0, 1, 0}};
  atlas.grid = {2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  atlas.grid_texture_width = 4;
  atlas.grid_texture_height = 1;
  atlas.char_to_index = {{U'a', 0}};
  atlas.advances = {1000.0f};
  atlas.bounds = {{0.0f, 0.0f, 1000.0f, 1000.0f}};
  return atlas;
}

float srgb_encode(float linear) {
  return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

varkel_gpu::RgbaImage draw(varkel_renderer::gpu::Backend backend) {
  testing::TextGpuPass frame(backend, varkel_renderer::camera::Camera{kWidth, kHeight, 50.0f, -50.0f, 1.0f});
  auto renderer = VectorTextRenderer::create(frame.context, frame.camera.layout);
  EXPECT_TRUE(renderer) << (renderer ? "" : to_string(renderer.error()));
  if (!renderer) return {};
  EXPECT_TRUE(renderer->install_face(frame.context, {"roboto", FontVariant::Regular}, square_face()));
  text_tables::TextElement run;
  run.text = U"a";
  run.font_size = 100.0f;
  renderer->tables().set_element(1, run);
  renderer->sync(frame.context);
  renderer->upload_transforms(frame.context);
  return frame.draw(kWidth, kHeight, [&](WGPURenderPassEncoder pass) {
    EXPECT_EQ(renderer->draw_all(pass, frame.camera.bind_group, Stencil::Ignore), 1u);
  });
}

TEST(VectorRendererGpu, CoverageAgreesWithTheCpuReference) {
  const auto atlas = square_face();
  ASSERT_NEAR(testing::vector_coverage(atlas, 0, 0.5f, 0.5f, 100.0f, 100.0f), 1.0f, 1e-4f);
  ASSERT_NEAR(testing::vector_coverage(atlas, 0, 0.02f, 0.5f, 100.0f, 100.0f), 0.0f, 1e-4f);

  const auto image = draw(varkel_renderer::gpu::Backend::WebGPU);
  ASSERT_EQ(image.width, kWidth);
  double total = 0.0;
  std::uint32_t count = 0;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const float u = (static_cast<float>(x) + 0.5f - kBoxLeft) / 100.0f;
      const float v = (static_cast<float>(y) + 0.5f - kBoxTop) / 100.0f;
      const bool in_box = u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
      const float coverage = in_box ? testing::vector_coverage(atlas, 0, u, v, 100.0f, 100.0f) : 0.0f;
      const float expected = std::round(255.0f * srgb_encode(1.0f - coverage));
      total += std::abs(expected - static_cast<float>(image.pixel(x, y)[0]));
      ++count;
    }
  }
  // Black ink on white: the square's inside, between 82 and 142 across.
  EXPECT_LT(image.pixel(120, 80)[0], 5);
  EXPECT_EQ(image.pixel(90, 80)[0], 255);
  EXPECT_LE(total / count, 2.0);
  EXPECT_EQ(draw(varkel_renderer::gpu::Backend::WebGL2), image);
}

}  // namespace
}  // namespace varkel_plugin_text_element::vector_renderer
