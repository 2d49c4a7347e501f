// The signed-distance text renderer drawn into an offscreen sRGB target, from a distance
// field of a square made here: ink where the distance says inside, the per-run transform
// moving it, and the data-texture path giving the storage path's image.
#include <varkel_plugin_text_element/sdf_renderer.hpp>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>

#include "text_gpu_pass.hpp"

namespace varkel_plugin_text_element::sdf_renderer {
namespace {

using font_config::FontVariant;
namespace camera = varkel_renderer::camera;

constexpr std::uint32_t kSide = 64;
constexpr std::uint32_t kWidth = 200;
constexpr std::uint32_t kHeight = 120;

// A square over the middle half of a `side` atlas; its distance is 0.5 on the edge and
// changes by 15/255 per texel, so the texels on either side hold exact bytes (120 and 135) and
// the filtered field is linear across the edge. The spread, iy, is the 8.5 texels over which
// the distance goes from 0.5 to 0 or 1. The cap height is the side: at a font size of 64 the
// square is 32 units wide whatever the atlas size.
sdf_atlas::SdfAtlas square_face(std::uint32_t side = kSide) {
  sdf_atlas::SdfAtlas atlas;
  atlas.width = side;
  atlas.height = side;
  atlas.texture.resize(std::size_t{side} * side);
  const float low = side / 4.0f, high = 3.0f * side / 4.0f;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const float cx = static_cast<float>(x) + 0.5f;
      const float cy = static_cast<float>(y) + 0.5f;
      const float inside = std::min({cx - low, high - cx, cy - low, high - cy});
      atlas.texture[std::size_t{y} * side + x] =
          static_cast<std::uint8_t>(std::lround(std::clamp(127.5f + 15.0f * inside, 0.0f, 255.0f)));
    }
  }
  auto& meta = atlas.meta;
  const auto extent = static_cast<float>(side);
  meta.iy = 8.5f;
  meta.ix = 0.0f;
  meta.aspect = 1.0f;
  meta.row_height = extent;
  meta.ascent = extent;
  meta.cap_height = extent;
  meta.chars[U'a'] = {U'a', {0.0f, 0.0f, extent, extent}, 0.0f, extent, 0};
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

// Two faces of different atlas sizes, each drawing the same 32-unit square: a regular run
// from the 64-texel atlas at y 0 and a bold run from the 128-texel atlas at y 50, both a
// quarter pixel right of the pixel grid so that the edges cut pixels unevenly.
varkel_gpu::RgbaImage two_atlas_sizes(varkel_renderer::gpu::Backend backend) {
  testing::TextGpuPass frame(backend, camera::Camera{kWidth, kHeight, 0.0f, 0.0f, 1.0f});
  auto renderer = SdfTextRenderer::create(frame.context, frame.camera.layout);
  EXPECT_TRUE(renderer);
  if (!renderer) return {};
  renderer->install_face(frame.context, {"roboto", FontVariant::Regular}, square_face(64));
  renderer->install_face(frame.context, {"roboto", FontVariant::Bold}, square_face(128));
  text_tables::TextElement run;
  run.text = U"a";
  run.font_size = 64.0f;
  for (const std::uint64_t key : {5u, 6u}) {
    run.key = key;
    run.bold = key == 6;
    renderer->tables().set_element(key, run);
  }
  renderer->sync(frame.context);
  for (const auto& [key, y] : {std::pair<std::uint64_t, float>{5, 0.0f}, {6, 50.0f}}) {
    text_tables::ElementTransform placed;
    placed.offset = {0.25f, y};
    EXPECT_TRUE(renderer->tables().slots().set(key, placed));
  }
  renderer->upload_transforms(frame.context);
  return frame.draw(kWidth, kHeight, [&](WGPURenderPassEncoder pass) {
    EXPECT_EQ(renderer->draw_all(pass, frame.camera.bind_group, Stencil::Ignore), 2u);
  });
}

float smoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Both faces give one pixel of distance per pixel of ramp, so across a straight vertical edge
// the coverage of a pixel whose centre lies `inside` pixels within the edge is the mean of
// three samples a third of a pixel apart, each rising from 0 to 1 over one pixel centred on
// the edge. Black on white, the pixel's linear value is 1 minus that coverage.
float edge_coverage(float inside) {
  float sum = 0.0f;
  for (const float offset : {-0.3333f, 0.0f, 0.3333f}) sum += smoothstep(-0.5f, 0.5f, inside + offset);
  return sum / 3.0f;
}

float linear_of(std::uint8_t byte) {
  const float c = byte / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Each face scales the atlas by its own texture size, and the edge sits where the distance
// crosses one half, averaged over the three horizontal samples: a shifted threshold moves
// both edges by most of a pixel and a single sample sharpens the cut pixels.
TEST(SdfRendererGpu, EdgesOfEachAtlasSizeFallWhereTheDistanceCrossesOneHalf) {
  using varkel_renderer::gpu::Backend;
  const auto image = two_atlas_sizes(Backend::WebGPU);
  ASSERT_EQ(image.width, kWidth);
  // Middle rows of the two squares: world y -40.5 and 13.75, the view's centre at row 60.
  for (const std::uint32_t row : {19u, 73u}) {
    for (std::uint32_t x = 108; x < 158; ++x) {
      const float centre = static_cast<float>(x) + 0.5f;
      const float inside = std::min(centre - 116.25f, 148.25f - centre);
      EXPECT_NEAR(1.0f - linear_of(image.pixel(x, row)[0]), edge_coverage(inside), 0.03f)
          << "pixel " << x << " of row " << row;
    }
  }
  EXPECT_EQ(two_atlas_sizes(Backend::WebGL2), image);
}

// A run longer than the device's largest buffer (lowered here to two glyphs of vertices)
// draws its first glyphs, names the rest once and leaves the device without an error.
Ink run_of_six(std::uint64_t max_buffer_size) {
  testing::TextGpuPass frame(varkel_renderer::gpu::Backend::WebGPU, camera::Camera{kWidth, kHeight, 0.0f, 0.0f, 1.0f});
  frame.context.limits.max_buffer_size = max_buffer_size;
  auto renderer = SdfTextRenderer::create(frame.context, frame.camera.layout);
  EXPECT_TRUE(renderer);
  if (!renderer) return {};
  renderer->install_face(frame.context, {"roboto", FontVariant::Regular}, square_face());
  // Squares 16 units wide every 32 units, from x = -88.
  text_tables::TextElement run;
  run.key = 5;
  run.text = U"aaaaaa";
  run.font_size = 32.0f;
  renderer->tables().set_element(1, run);
  renderer->sync(frame.context);
  // Rebuilt with the same cut: not named again.
  run.color = {0.0f, 0.0f, 0.0f, 0.99f};
  renderer->tables().set_element(1, run);
  renderer->sync(frame.context);
  text_tables::ElementTransform moved;
  moved.offset = {-96.0f, 40.0f};
  EXPECT_TRUE(renderer->tables().slots().set(5, moved));
  renderer->upload_transforms(frame.context);
  return ink_of(frame.draw(kWidth, kHeight, [&](WGPURenderPassEncoder pass) {
    EXPECT_EQ(renderer->draw_all(pass, frame.camera.bind_group, Stencil::Ignore), 1u);
  }));
}

TEST(SdfRendererGpu, ARunBeyondTheLargestBufferDrawsWhatFitsAndNamesTheRestOnce) {
  varkel_base::testing::CapturedLog log("varkel_plugin_text_element::sdf_renderer", spdlog::level::warn);
  const std::uint64_t two_glyphs = 2 * sdf_text::kVerticesPerGlyph * sizeof(sdf_text::SdfVertex);
  const Ink cut = run_of_six(two_glyphs + 55);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"4 glyphs of 1 text runs left out: \"sdf-vertex-buffer\" holds at "
                                                    "most 727 bytes on this device (entities 1)"}));
  const Ink whole = run_of_six(varkel_gpu::harness::test_gpu().limits().max_buffer_size);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(cut.left, whole.left);
  EXPECT_NEAR(cut.right - cut.left, 48, 1);
  EXPECT_NEAR(whole.right - whole.left, 176, 1);
}

}  // namespace
}  // namespace varkel_plugin_text_element::sdf_renderer
