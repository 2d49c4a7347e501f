// A page's base layer and text layer drawn on both back ends: hairlines widened, images
// confined to their page and their clip, the skeleton's boxes in place of images.
#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_plugin_pdf/renderer/page_content.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/gpu_objects.hpp>

namespace {

using namespace varkel_plugin_pdf;
namespace page_content = renderer::page_content;
using varkel_gpu::harness::test_gpu;
using varkel_renderer::gpu::Backend;

constexpr std::uint32_t kSize = 64;

struct Drawn {
  varkel_gpu::TexelImage image;
  std::uint32_t draws = 0;
  [[nodiscard]] std::array<float, 4> rgba(std::uint32_t x, std::uint32_t y) const {
    const auto t = image.texel(x, y);
    return {t[0] / 255.0F, t[1] / 255.0F, t[2] / 255.0F, t[3] / 255.0F};
  }
};

// The page at world (0, 0) one unit per pixel, its content built, placed and drawn as the
// plugin draws it: base layer, then text; `skeleton` as the mode switch would set it.
Drawn draw(Backend back_end, const document::SvgDocument& document, bool skeleton = false) {
  namespace gpu_objects = varkel_renderer::gpu_objects;
  auto context = varkel_renderer::gpu::GpuContext::for_board(test_gpu());
  context.backend = back_end;
  context.config.format = WGPUTextureFormat_RGBA8Unorm;
  const WGPUBindGroupLayoutEntry entry = gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  const auto camera_layout = gpu_objects::create_bind_group_layout(context.device, "pdf-test-camera-layout", {&entry, 1});
  const varkel_renderer::camera::Camera camera{kSize, kSize, kSize / 2.0F, kSize / 2.0F, 1.0F};
  const auto uniform = varkel_renderer::camera::CameraUniform::from_camera(camera);
  const auto camera_buffer = gpu_objects::create_buffer_init(context.device, context.queue, "pdf-test-camera",
                                                             WGPUBufferUsage_Uniform, std::as_bytes(std::span(&uniform, 1)));
  WGPUBindGroupEntry binding{};
  binding.binding = 0;
  binding.buffer = camera_buffer.get();
  binding.size = sizeof uniform;
  const auto camera_group = gpu_objects::create_bind_group(context.device, "pdf-test-camera-group", camera_layout, {&binding, 1});

  auto vector = renderer::vector::PdfVectorRenderer::create(context, camera_layout);
  auto image = renderer::image_pass::PdfImageRenderer::create(context, camera_layout);
  auto mesh = renderer::mesh_pass::PdfMeshRenderer::create(context, camera_layout);
  EXPECT_TRUE(vector && image && mesh);
  if (!vector || !image || !mesh) return {};
  const page_content::Renderers renderers{*vector, *image, *mesh};
  auto page = page_content::build(context, renderers, document);
  EXPECT_TRUE(page);
  if (!page) return {};
  const auto [vx, vy, vw, vh] = document.view_box;
  page_content::place(context, renderers, *page,
                      page_content::page_to_world({vx + vw / 2.0F, vy + vh / 2.0F, 1, 1, 0, vw, vh}, document.view_box));
  page->skeleton = skeleton;

  varkel_renderer::backend::WgpuBackend backend;
  backend.set_gpu_context(context);
  const auto target = varkel_gpu::harness::make_texture(test_gpu(), kSize, kSize, WGPUTextureFormat_RGBA8Unorm,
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
  const page_content::View view{camera, kSize, kSize, 1.0F};
  Drawn drawn;
  drawn.draws = page_content::draw_base_layer(pass.get(), renderers, camera_group, *page, view) +
                page_content::draw_text_layer(pass.get(), renderers, camera_group, *page, view);
  wgpuRenderPassEncoderEnd(pass.get());
  backend.end_texture_frame(std::move(*frame));
  auto read = varkel_gpu::read_texture(test_gpu(), target);
  EXPECT_TRUE(read);
  if (read) drawn.image = std::move(*read);
  EXPECT_TRUE(test_gpu().take_errors().empty());
  return drawn;
}

document::DocImage red_image(std::array<float, 2> at, std::optional<document::ClipQuad> clip) {
  document::DocImage image;
  image.image = {2, 2, std::vector<std::uint8_t>(16, 255)};
  for (std::size_t i = 0; i < 16; i += 4) image.image.pixels[i + 1] = image.image.pixels[i + 2] = 0;
  image.size = {20, 20};
  image.affine = {1, 0, 0, 1, at[0], at[1]};
  image.clip = std::move(clip);
  return image;
}

document::ClipQuad box(float x0, float y0, float x1, float y1) { return {{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}}; }

class PdfPageGpu : public ::testing::TestWithParam<Backend> {};

TEST_P(PdfPageGpu, HairlinesAreDrawnAtLeastOnePointTwoPixelsWideAtTheirShareOfAlpha) {
  // A rule along y = 20 of half-width 0.3: without widening it covers no pixel centre.
  document::SvgDocument page;
  page.view_box = {0, 0, 40, 40};
  const std::array<float, 4> black{0, 0, 0, 1};
  const auto vertex = [&](float x, float oy) { return document::DocMeshVertex{black, {x, 20}, {0, oy}}; };
  page.mesh_vertices = {vertex(4, -0.3F), vertex(36, -0.3F), vertex(36, 0.3F),
                        vertex(4, -0.3F), vertex(36, 0.3F),  vertex(4, 0.3F)};
  page.ops = {{document::PaintOp::Tag::Mesh, 0, 6}};
  const Drawn drawn = draw(GetParam(), page);
  // Black at half alpha over the white background.
  for (const std::uint32_t y : {19U, 20U}) EXPECT_NEAR(drawn.rgba(20, y)[0], 0.5F, 0.02F) << y;
  EXPECT_FLOAT_EQ(drawn.rgba(20, 18)[0], 1.0F);
  EXPECT_FLOAT_EQ(drawn.rgba(20, 21)[0], 1.0F);
}

TEST_P(PdfPageGpu, ImagesStayInsideTheirPageAndTheirClip) {
  document::SvgDocument page;
  page.view_box = {0, 0, 40, 40};
  // The first is clipped to a square reaching past the page; the second's clip lies wholly
  // outside it.
  page.images = {red_image({10, 10}, box(20, 20, 60, 60)), red_image({0, 0}, box(45, 45, 60, 60))};
  page.ops = {{document::PaintOp::Tag::Image, 0, 0}, {document::PaintOp::Tag::Image, 1, 0}};
  const Drawn drawn = draw(GetParam(), page);
  EXPECT_EQ(drawn.rgba(25, 25), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(drawn.rgba(15, 15), (std::array<float, 4>{1, 1, 1, 1}));  // clipped away
  EXPECT_EQ(drawn.rgba(5, 5), (std::array<float, 4>{1, 1, 1, 1}));    // the second image
  EXPECT_EQ(drawn.rgba(45, 25)[3], 0.0F);                              // beyond the page
  EXPECT_EQ(drawn.draws, 2U);  // the background and the first image
}

TEST_P(PdfPageGpu, SkeletonDrawsGreyBoxesForImagesAndBarsForText) {
  document::SvgDocument page;
  page.view_box = {0, 0, 40, 40};
  page.images = {red_image({10, 10}, box(20, 20, 60, 60))};
  page.ops = {{document::PaintOp::Tag::Image, 0, 0}};
  auto outline = std::make_shared<const document::CurveSet>(
      document::CurveSet{{{0, 0, 10, 0, 10, 0}, {10, 0, 10, 10, 10, 10}, {10, 10, 0, 10, 0, 10}, {0, 10, 0, 0, 0, 0}},
                         {0, 0, 10, 10}});
  page.glyphs = {{outline}};
  document::DocInstance glyph;
  glyph.color = {0, 0, 1};
  glyph.affine = {0.5F, 0, 0, -0.5F, 4, 40};  // 5 × 5 at (4, 35)
  glyph.glyph = 0;
  page.instances = {glyph};
  const Drawn drawn = draw(GetParam(), page, true);
  // The image's box, clipped like the image: rgba(184, 189, 199, 209) over white.
  const float a = 209.0F / 255.0F;
  EXPECT_NEAR(drawn.rgba(25, 25)[0], (184.0F * a / 255.0F * 255.0F / 255.0F) + (1 - a), 0.02F);
  EXPECT_EQ(drawn.rgba(15, 15), (std::array<float, 4>{1, 1, 1, 1}));
  // A grey bar where the glyph was, not blue.
  const auto bar = drawn.rgba(6, 37);
  EXPECT_LT(bar[0], 0.9F);
  EXPECT_NEAR(bar[0], bar[2], 0.1F);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, PdfPageGpu, ::testing::Values(Backend::WebGPU, Backend::WebGL2));

}  // namespace
