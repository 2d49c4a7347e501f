// Glyphs drawn by the coverage pass on both back ends into an offscreen target, measured by
// their coverage (white on transparent: the alpha channel is the coverage).
#include <gtest/gtest.h>

#include <memory>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_plugin_pdf/renderer/vector_renderer.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_objects.hpp>

namespace {

using namespace varkel_plugin_pdf;
using namespace varkel_plugin_pdf::renderer::vector;
using varkel_gpu::harness::test_gpu;
using varkel_renderer::gpu::Backend;
using varkel_renderer::gpu::GpuContext;
namespace gpu_objects = varkel_renderer::gpu_objects;

constexpr std::uint32_t kSize = 64;

struct Camera {
  varkel_gpu::BindGroupLayout layout;
  varkel_gpu::Buffer buffer;
  varkel_gpu::BindGroup group;
};

// World (0, 0)–(64, 64) onto the target at one pixel per unit.
Camera camera(const GpuContext& context) {
  Camera c;
  const WGPUBindGroupLayoutEntry entry = gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  c.layout = gpu_objects::create_bind_group_layout(context.device, "pdf-test-camera-layout", {&entry, 1});
  const auto uniform = varkel_renderer::camera::CameraUniform::from_camera({kSize, kSize, kSize / 2.0F, kSize / 2.0F, 1.0F});
  c.buffer = gpu_objects::create_buffer_init(context.device, context.queue, "pdf-test-camera", WGPUBufferUsage_Uniform,
                                             std::as_bytes(std::span(&uniform, 1)));
  WGPUBindGroupEntry binding{};
  binding.binding = 0;
  binding.buffer = c.buffer.get();
  binding.size = sizeof uniform;
  c.group = gpu_objects::create_bind_group(context.device, "pdf-test-camera-group", c.layout, {&binding, 1});
  return c;
}

// As the page parser stores a straight segment: the control point on the end.
document::Curve line(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y1, x1, y1}; }

document::DocGlyph rectangle(float w, float h) {
  std::vector<document::Curve> edges{line(0, 0, w, 0), line(w, 0, w, h), line(w, h, 0, h), line(0, h, 0, 0)};
  return {std::make_shared<const document::CurveSet>(document::CurveSet{std::move(edges), {0, 0, w, h}})};
}

document::DocInstance placed(std::uint32_t glyph, document::Affine32 affine) {
  document::DocInstance instance;
  instance.color = {1, 1, 1};
  instance.affine = affine;
  instance.glyph = glyph;
  return instance;
}

struct Drawn {
  bool drew = false;
  varkel_gpu::TexelImage image;
  [[nodiscard]] float alpha(std::uint32_t x, std::uint32_t y) const { return image.texel(x, y)[3] / 255.0F; }
  [[nodiscard]] float total() const {
    float sum = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) sum += alpha(x, y);
    }
    return sum;
  }
};

Drawn draw(Backend back_end, const document::SvgDocument& page) {
  GpuContext context = GpuContext::for_board(test_gpu());
  context.backend = back_end;
  const Camera cam = camera(context);
  auto renderer = PdfVectorRenderer::create(context, cam.layout);
  EXPECT_TRUE(renderer) << (renderer ? "" : varkel_gpu::to_string(renderer.error()));
  if (!renderer) return {};
  auto gpu_page = renderer->build_page(context, page);
  EXPECT_TRUE(gpu_page);
  if (!gpu_page) return {};
  renderer->upload_instances(context, *gpu_page, {1, 0, 0, 1, 0, 0}, page.instances);

  varkel_renderer::backend::WgpuBackend backend;
  backend.set_gpu_context(context);
  const auto target = varkel_gpu::harness::make_texture(test_gpu(), kSize, kSize, context.config.format,
                                                        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
                                                        "pdf-test-target");
  auto frame = backend.begin_texture_frame_clear(target, kSize, kSize, {0, 0, 0, 0});
  EXPECT_TRUE(frame);
  if (!frame) return {};
  const WGPURenderPassColorAttachment colour{nullptr, frame->target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                             WGPULoadOp_Load, WGPUStoreOp_Store, {}};
  const WGPURenderPassDepthStencilAttachment depth{nullptr, frame->depth.view.get(), WGPULoadOp_Load, WGPUStoreOp_Store,
                                                   0.0F, 0, WGPULoadOp_Load, WGPUStoreOp_Store, 0, 0};
  const WGPURenderPassDescriptor descriptor{nullptr, varkel_gpu::string_view("pdf-test-pass"), 1, &colour, &depth,
                                            nullptr, nullptr};
  const auto pass =
      varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(frame->encoder.get(), &descriptor));
  Drawn drawn;
  drawn.drew = renderer->draw(*gpu_page, cam.group, pass.get());
  wgpuRenderPassEncoderEnd(pass.get());
  backend.end_texture_frame(std::move(*frame));
  auto image = varkel_gpu::read_texture(test_gpu(), target);
  EXPECT_TRUE(image);
  if (image) drawn.image = std::move(*image);
  EXPECT_TRUE(test_gpu().take_errors().empty());
  return drawn;
}

class PdfVectorGpu : public ::testing::TestWithParam<Backend> {};

TEST_P(PdfVectorGpu, LargeGlyphIsFullInsideAndEmptyOutside) {
  document::SvgDocument page;
  page.glyphs = {rectangle(40, 40)};
  page.instances = {placed(0, {1, 0, 0, 1, 12, 12})};
  const Drawn drawn = draw(GetParam(), page);
  ASSERT_TRUE(drawn.drew);
  EXPECT_FLOAT_EQ(drawn.alpha(32, 32), 1.0F);  // a cell without curves inside
  EXPECT_FLOAT_EQ(drawn.alpha(14, 30), 1.0F);  // near an edge, inside
  EXPECT_FLOAT_EQ(drawn.alpha(9, 30), 0.0F);    // in the quad's margin
  EXPECT_FLOAT_EQ(drawn.alpha(30, 55), 0.0F);
  // The edge at x = 12 lies between pixel centres 11.5 and 12.5: one pixel's worth between them.
  EXPECT_NEAR(drawn.alpha(11, 30) + drawn.alpha(12, 30), 1.0F, 0.1F);
  EXPECT_NEAR(drawn.total(), 1600.0F, 1600.0F * 0.01F);
}

TEST_P(PdfVectorGpu, TinyGlyphKeepsItsCoverage) {
  // 2.5 × 2.5 pixels, off the pixel grid.
  document::SvgDocument page;
  page.glyphs = {rectangle(25, 25)};
  page.instances = {placed(0, {0.1F, 0, 0, 0.1F, 20.3F, 20.6F})};
  const Drawn drawn = draw(GetParam(), page);
  ASSERT_TRUE(drawn.drew);
  EXPECT_NEAR(drawn.total(), 6.25F, 6.25F * 0.1F);
  // In place: nothing beyond two pixels of the glyph.
  EXPECT_FLOAT_EQ(drawn.alpha(17, 21), 0.0F);
  EXPECT_FLOAT_EQ(drawn.alpha(21, 26), 0.0F);
}

TEST_P(PdfVectorGpu, ThinRuleIsAtLeastThreeQuartersOfAPixel) {
  // 30 × 0.2 pixels: a flat glyph.
  document::SvgDocument page;
  page.glyphs = {rectangle(300, 2)};
  page.instances = {placed(0, {0.1F, 0, 0, 0.1F, 10, 30.4F})};
  const Drawn drawn = draw(GetParam(), page);
  ASSERT_TRUE(drawn.drew);
  // Its middle row samples cells without curves inside the outline: fully covered; the rows
  // beside it take the window's spread. Nothing reaches further.
  for (const std::uint32_t x : {15U, 25U, 35U}) {
    float column = 0;
    for (std::uint32_t y = 25; y < 36; ++y) column += drawn.alpha(x, y);
    EXPECT_GE(column, 0.75F) << x;
    EXPECT_FLOAT_EQ(drawn.alpha(x, 27), 0.0F);
    EXPECT_FLOAT_EQ(drawn.alpha(x, 33), 0.0F);
  }
}

TEST_P(PdfVectorGpu, PageWithoutInstancesIssuesNoDraw) {
  document::SvgDocument page;
  page.glyphs = {rectangle(40, 40)};
  const Drawn drawn = draw(GetParam(), page);
  EXPECT_FALSE(drawn.drew);
  EXPECT_FLOAT_EQ(drawn.total(), 0.0F);
  // Not even a glyph: one empty glyph in the atlas.
  EXPECT_FALSE(draw(GetParam(), {}).drew);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, PdfVectorGpu, ::testing::Values(Backend::WebGPU, Backend::WebGL2));

}  // namespace
