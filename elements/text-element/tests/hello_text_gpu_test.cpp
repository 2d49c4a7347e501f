// "Hello, мир" from the generated Roboto atlases, black and mid-tone on white: small sizes
// through the signed-distance renderer against a stored reference, large sizes through the
// vector renderer against the CPU coverage reference blended and encoded as the sRGB target
// does; the data-texture path gives the same images.
#include <varkel_plugin_text_element/sdf_renderer.hpp>
#include <varkel_plugin_text_element/vector_renderer.hpp>

#include <cmath>

#include <gtest/gtest.h>

#include <varkel_base/testing/paths.hpp>
#include <varkel_gpu/harness/reference.hpp>

#include "generated_atlases.hpp"
#include "text_gpu_pass.hpp"
#include "vector_coverage.hpp"

namespace varkel_plugin_text_element {
namespace {

using font_config::FontKey;
using font_config::FontVariant;
using varkel_renderer::gpu::Backend;

const FontKey kRoboto{"roboto", FontVariant::Regular};
constexpr std::u32string_view kHello = U"Hello, мир";
constexpr std::array<float, 4> kBlack{0.0f, 0.0f, 0.0f, 1.0f};
// Byte 128 is 128 / 255 = 0.50196 encoded, and ((0.50196 + 0.055) / 1.055) ^ 2.4 = 0.21586 in
// linear light.
constexpr std::array<float, 4> kMidTone{0.2158605f, 0.2158605f, 0.2158605f, 1.0f};  // #808080, linear

sdf_atlas::SdfAtlas roboto_sdf() { return testing::generated_sdf("roboto-regular"); }
vector_atlas::VectorAtlas roboto_vector() { return testing::generated_vector("roboto-regular"); }

struct Line {
  float size;
  std::array<float, 4> color;
  float y;  // baseline, in pixels from the top
};

text_tables::TextElement hello(std::uint64_t key, float size, std::array<float, 4> color) {
  text_tables::TextElement run;
  run.key = key;
  run.text = std::u32string(kHello);
  run.font_size = size;
  run.color = color;
  return run;
}

// The sRGB transfer curve, linear near black and a power above it, rounded to the byte an sRGB
// target stores. kMidTone's 0.2158605 comes back as 128; values outside 0 to 1 are clamped first.
float srgb_byte(float linear) {
  const float encoded = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return std::round(255.0f * std::clamp(encoded, 0.0f, 1.0f));
}

// The camera puts world (0, 0) at the target's top-left corner.
varkel_renderer::camera::Camera top_left_camera(std::uint32_t width, std::uint32_t height) {
  return {static_cast<float>(width), static_cast<float>(height), width / 2.0f, height / 2.0f, 1.0f};
}

constexpr std::uint32_t kSdfWidth = 240, kSdfHeight = 160;

// Draws six runs, each size in black and then in mid-tone. The order matters: the face is
// installed and the elements set, sync() takes them in, the offsets are written to the slots and
// uploaded, and only then is the pass drawn. If no renderer can be created, the image returned is
// empty.
varkel_gpu::RgbaImage sdf_frame(Backend backend) {
  const Line lines[] = {{12, kBlack, 16}, {12, kMidTone, 34}, {16, kBlack, 56},
                        {16, kMidTone, 78}, {32, kBlack, 110}, {32, kMidTone, 150}};
  testing::TextGpuPass frame(backend, top_left_camera(kSdfWidth, kSdfHeight));
  auto renderer = sdf_renderer::SdfTextRenderer::create(frame.context, frame.camera.layout);
  EXPECT_TRUE(renderer);
  if (!renderer) return {};
  renderer->install_face(frame.context, kRoboto, roboto_sdf());
  for (std::uint64_t i = 0; i < std::size(lines); ++i) {
    // Element i carries key i + 1, and the slot lookup below uses that key, not the index.
    renderer->tables().set_element(i, hello(i + 1, lines[i].size, lines[i].color));
  }
  renderer->sync(frame.context);
  for (std::uint64_t i = 0; i < std::size(lines); ++i) {
    text_tables::ElementTransform placed;
    // The quarter pixel in x starts the text off the pixel grid, so the reference also covers
    // fractional placement.
    placed.offset = {4.25f, lines[i].y};
    EXPECT_TRUE(renderer->tables().slots().set(i + 1, placed));
  }
  renderer->upload_transforms(frame.context);
  return frame.draw(kSdfWidth, kSdfHeight, [&](WGPURenderPassEncoder pass) {
    renderer->draw_all(pass, frame.camera.bind_group, sdf_renderer::Stencil::Ignore);
  });
}

TEST(HelloTextGpu, SignedDistanceAt12To32Pixels) {
  const auto image = sdf_frame(Backend::WebGPU);
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(
      image, varkel_base::testing::source_path("elements/text-element/tests/references/sdf_hello.png")));
  // WebGL2 must match the WebGPU image exactly, with no tolerance, so the stored reference holds
  // for both.
  EXPECT_EQ(sdf_frame(Backend::WebGL2), image);
}

constexpr std::uint32_t kVectorWidth = 860, kVectorHeight = 520;

// Besides the pixels, it keeps the instances and transforms that produced them, so the CPU
// reference can place the same glyph boxes without doing its own layout.
struct VectorFrame {
  varkel_gpu::RgbaImage image;
  std::vector<vector_text::GlyphInstance> instances;
  std::vector<text_tables::ElementTransform> table;
};

VectorFrame vector_frame(Backend backend, const vector_atlas::VectorAtlas& atlas) {
  const Line lines[] = {{64, kBlack, 64}, {64, kMidTone, 140}, {160, kBlack, 310}, {160, kMidTone, 480}};
  testing::TextGpuPass frame(backend, top_left_camera(kVectorWidth, kVectorHeight));
  auto renderer = vector_renderer::VectorTextRenderer::create(frame.context, frame.camera.layout);
  EXPECT_TRUE(renderer);
  if (!renderer) return {};
  EXPECT_TRUE(renderer->install_face(frame.context, kRoboto, atlas));
  for (std::uint64_t i = 0; i < std::size(lines); ++i) {
    renderer->tables().set_element(i, hello(i + 1, lines[i].size, lines[i].color));
  }
  renderer->sync(frame.context);
  for (std::uint64_t i = 0; i < std::size(lines); ++i) {
    text_tables::ElementTransform placed;
    placed.offset = {6.0f, lines[i].y};
    EXPECT_TRUE(renderer->tables().slots().set(i + 1, placed));
  }
  renderer->upload_transforms(frame.context);
  VectorFrame result;
  result.image = frame.draw(kVectorWidth, kVectorHeight, [&](WGPURenderPassEncoder pass) {
    renderer->draw_all(pass, frame.camera.bind_group, vector_renderer::Stencil::Ignore);
  });
  // Instances and transforms are copied out because the renderer that owns them is destroyed when
  // this function returns.
  result.instances = renderer->tables().faces().at(kRoboto).instances;
  const auto table = renderer->tables().slots().table();
  result.table.assign(table.begin(), table.end());
  return result;
}

TEST(HelloTextGpu, VectorAt64And160PixelsAgreesWithTheCpuReference) {
  const auto atlas = roboto_vector();
  const auto frame = vector_frame(Backend::WebGPU, atlas);
  // Fatal, because the loops below read pixels at fixed dimensions and a failed renderer gives an
  // empty frame.
  ASSERT_EQ(frame.image.width, kVectorWidth);
  // Linear white, each glyph box blended over it in drawing order (premultiplied).
  std::vector<float> expected(std::size_t{kVectorWidth} * kVectorHeight, 1.0f);
  // Later instances blend over earlier ones, so the instances are walked in their stored order.
  for (const auto& instance : frame.instances) {
    const auto& offset = frame.table[instance.element_id].offset;
    // The glyph offset is the centre of the box, relative to its element, so half the size is
    // taken off to get the edge.
    const float left = instance.glyph_offset[0] + offset[0] - instance.glyph_size[0] / 2.0f;
    const float top = instance.glyph_offset[1] + offset[1] - instance.glyph_size[1] / 2.0f;
    const auto glyph = static_cast<std::uint32_t>(instance.glyph_index);
    for (auto y = static_cast<std::int64_t>(std::floor(top)); y < top + instance.glyph_size[1]; ++y) {
      for (auto x = static_cast<std::int64_t>(std::floor(left)); x < left + instance.glyph_size[0]; ++x) {
        // The coordinates are signed so that a box reaching past the top or left edge is skipped
        // here and does not wrap round to a huge index.
        if (x < 0 || y < 0 || x >= kVectorWidth || y >= kVectorHeight) continue;
        // Coverage is sampled at the pixel's centre, as a fraction of the box. With left at 6.3,
        // pixel 6 gives (6.5 - 6.3) / width; pixel 5 would give a negative u, which the test below
        // drops.
        const float u = (static_cast<float>(x) + 0.5f - left) / instance.glyph_size[0];
        const float v = (static_cast<float>(y) + 0.5f - top) / instance.glyph_size[1];
        if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) continue;
        const float c = testing::vector_coverage(atlas, glyph, u, v, instance.glyph_size[0], instance.glyph_size[1]);
        float& dst = expected[static_cast<std::size_t>(y) * kVectorWidth + static_cast<std::size_t>(x)];
        // One channel is enough because both colours are grey. The blend is in linear light:
        // mid-tone at half coverage over white gives 0.2159 * 0.5 + 1 * 0.5 = 0.608, which is
        // encoded only after all glyphs are blended.
        dst = instance.color[0] * c + dst * (1.0f - c);
      }
    }
  }
  double total = 0.0;
  std::uint32_t inked = 0;
  for (std::uint32_t y = 0; y < kVectorHeight; ++y) {
    for (std::uint32_t x = 0; x < kVectorWidth; ++x) {
      const float want = srgb_byte(expected[std::size_t{y} * kVectorWidth + x]);
      total += std::abs(want - static_cast<float>(frame.image.pixel(x, y)[0]));
      // Solid mid-tone encodes to 128, so only the black runs can fall below 64, and only where
      // they cover about 95% of a pixel or more.
      if (frame.image.pixel(x, y)[0] < 64) ++inked;
    }
  }
  // White background dominates the mean below, so this separate floor makes sure that real ink was
  // drawn.
  EXPECT_GT(inked, 10000u);
  // The mean is taken over all 447200 pixels, in byte steps, which leaves room for small
  // differences along glyph edges.
  EXPECT_LE(total / (double{kVectorWidth} * kVectorHeight), 2.0);
  EXPECT_EQ(vector_frame(Backend::WebGL2, atlas).image, frame.image);
}

}  // namespace
}  // namespace varkel_plugin_text_element
