// The signed-distance text renderer drawn into an offscreen sRGB target, from a distance
// field of a square made here: ink where the distance says inside, the per-run transform
// moving it, and the data-texture path giving the storage path's image.
#include <varkel_plugin_text_element/sdf_renderer.hpp>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "text_gpu_pass.hpp"

namespace varkel_plugin_text_element::sdf_renderer {
namespace {

using font_config::FontVariant;
namespace camera = varkel_renderer::camera;

constexpr std::uint32_t kSide = 64;
constexpr std::uint32_t kWidth = 200;
constexpr std::uint32_t kHeight = 120;

// A square from texel 16 to 48 on each axis; 0.5 on its edge, rising inwards over 8 texels.
sdf_atlas::SdfAtlas square_face() {
  sdf_atlas::SdfAtlas atlas;
  atlas.width = kSide;
  atlas.height = kSide;
  atlas.texture.resize(std::size_t{kSide} * kSide);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const float cx = static_cast<float>(x) + 0.5f;
      const float cy = static_cast<float>(y) + 0.5f;
      const float inside = std::min({cx - 16.0f, 48.0f - cx, cy - 16.0f, 48.0f - cy});
      const float value = std::clamp(0.5f + inside / 16.0f, 0.0f, 1.0f);
      atlas.texture[std::size_t{y} * kSide + x] = static_cast<std::uint8_t>(std::lround(value * 255.0f));
    }
  }
  auto& meta = atlas.meta;
  meta.iy = 8.0f;  // the field's spread: 0.5 over 8 texels
  meta.ix = 0.0f;
  meta.aspect = 1.0f;
  meta.row_height = 64.0f;
  meta.ascent = 64.0f;
  meta.cap_height = 64.0f;
  meta.chars[U'a'] = {U'a', {0.0f, 0.0f, 64.0f, 64.0f}, 0.0f, 64.0f, 0};
  return atlas;
}

struct Ink {
  std::uint32_t left = kWidth, top = kHeight, right = 0, bottom = 0;
  std::uint8_t darkest = 255;
};

Ink ink_of(const varkel_gpu::RgbaImage& image) {
  Ink ink;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t red = image.pixel(x, y)[0];
      ink.darkest = std::min(ink.darkest, red);
      if (red > 128) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x + 1);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  }
  return ink;
}

varkel_gpu::RgbaImage draw(varkel_renderer::gpu::Backend backend, const text_tables::ElementTransform& moved) {
  // World (0, 0) at the target's centre, one pixel per unit.
  testing::TextGpuPass frame(backend, camera::Camera{kWidth, kHeight, 0.0f, 0.0f, 1.0f});
  auto renderer = SdfTextRenderer::create(frame.context, frame.camera.layout);
  EXPECT_TRUE(renderer) << (renderer ? "" : to_string(renderer.error()));
  if (!renderer) return {};
  renderer->install_face(frame.context, {"roboto", FontVariant::Regular}, square_face());
  text_tables::TextElement run;
  run.key = 5;
  run.text = U"a";
  run.font_size = 64.0f;
  renderer->tables().set_element(1, run);
  renderer->sync(frame.context);
  EXPECT_TRUE(renderer->tables().slots().set(5, moved));
  renderer->upload_transforms(frame.context);
  return frame.draw(kWidth, kHeight, [&](WGPURenderPassEncoder pass) {
    EXPECT_EQ(renderer->draw_all(pass, frame.camera.bind_group, Stencil::Ignore), 1u);
    // The stencil is 0 everywhere: the stencil-test pipeline at reference 1 draws nothing.
    wgpuRenderPassEncoderSetStencilReference(pass, 1);
    const std::uint64_t entities[] = {1};
    EXPECT_EQ(renderer->draw_runs(pass, frame.camera.bind_group, entities, Stencil::Test), 1u);
  });
}

TEST(SdfRendererGpu, DrawsTheInsideOfTheFieldWhereTheTransformPutsIt) {
  using varkel_renderer::gpu::Backend;
  const text_tables::ElementTransform identity;
  const auto still = draw(Backend::WebGPU, identity);
  const Ink ink = ink_of(still);
  // The square spans world x 16..48 and y -56..-24 (the row starts iy above the ascent),
  // the target's centre being (100, 60).
  EXPECT_LT(ink.darkest, 10);
  EXPECT_NEAR(ink.left, 116, 1);
  EXPECT_NEAR(ink.right, 148, 1);
  EXPECT_NEAR(ink.top, 4, 1);
  EXPECT_NEAR(ink.bottom, 36, 1);
  EXPECT_EQ(still.pixel(5, 5)[0], 255);

  text_tables::ElementTransform moved;
  moved.offset = {-80.0f, 40.0f};  // world y grows downwards
  const Ink shifted = ink_of(draw(Backend::WebGPU, moved));
  EXPECT_EQ(shifted.left + 80, ink.left);
  EXPECT_EQ(shifted.top, ink.top + 40);

  EXPECT_EQ(draw(Backend::WebGL2, identity), still);
  EXPECT_EQ(draw(Backend::WebGL2, moved), draw(Backend::WebGPU, moved));
}

}  // namespace
}  // namespace varkel_plugin_text_element::sdf_renderer
