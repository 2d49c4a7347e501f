// Pipelines from the builder draw into the context's colour format, blend as asked, and test
// and write stencil as the shapes will.
#include <varkel_renderer/pipeline.hpp>

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_renderer/backend.hpp>

namespace varkel_renderer::pipeline {
namespace {

using varkel_gpu::harness::test_gpu;

using varkel_gpu::string_view;

// The board's context with only the colour format replaced. The same context must go to both build
// and draw for a pipeline to match its target, since draw creates the target texture in this
// format.
gpu::GpuContext context_in(WGPUTextureFormat format) {
  gpu::GpuContext context = gpu::GpuContext::for_board(test_gpu());
  context.config.format = format;
  return context;
}

// A shader of one colour over the columns x0..x1 of clip space.
varkel_gpu::ShaderModule shader(std::array<float, 4> colour, float x0 = -1.0f, float x1 = 1.0f) {
  // The four corners are in triangle-strip order: bottom left, bottom right, top left, top right.
  // Doubled braces come out of fmt as single ones; {0} and {1} are the column limits and {2} to
  // {5} the colour.
  const std::string wgsl = fmt::format(R"(
@vertex
fn vs_main(@builtin(vertex_index) vertex: u32) -> @builtin(position) vec4<f32> {{
  var corners = array<vec2<f32>, 4>(vec2({0}, -1.0), vec2({1}, -1.0), vec2({0}, 1.0), vec2({1}, 1.0));
  return vec4(corners[vertex], 0.0, 1.0);
}}
@fragment fn fs_main() -> @location(0) vec4<f32> {{ return vec4({2}, {3}, {4}, {5}); }}
)",
                                       x0, x1, colour[0], colour[1], colour[2], colour[3]);
  auto module = varkel_gpu::create_shader_module(test_gpu(), "builder_shader", wgsl);
  EXPECT_TRUE(module) << to_string(module.error());
  // A failed build is recorded above and yields an empty handle, so the error is never
  // dereferenced as a module. The expectation does not stop the calling test.
  return module ? std::move(*module) : varkel_gpu::ShaderModule{};
}

varkel_gpu::RenderPipeline build(const gpu::GpuContext& context, const varkel_gpu::ShaderModule& module,
                                 Blend blend, DepthStencil depth_stencil = {}, std::uint32_t samples = 1) {
  // Holds a pointer to the caller's module, which must stay alive until create_pipeline returns.
  // The strip topology has to agree with the corner order of the shader and the four vertices
  // drawn later.
  const PipelineDescription description{.label = "builder_pipeline",
                          .shader = &module,
                          .topology = WGPUPrimitiveTopology_TriangleStrip,
                          .blend = blend,
                          .depth_stencil = depth_stencil,
                          .sample_count = samples};
  auto pipeline = create_pipeline(context, description);
  EXPECT_TRUE(pipeline) << to_string(pipeline.error());
  return pipeline ? std::move(*pipeline) : varkel_gpu::RenderPipeline{};
}

// Borrows its pipeline, so the pipeline must outlive the call to draw that receives it.
struct Draw {
  const varkel_gpu::RenderPipeline* pipeline;
  std::uint32_t stencil_reference = 0;
};

// A texture frame of the back end, cleared to `clear`, with the draws in one pass.
varkel_gpu::TexelImage draw(const gpu::GpuContext& context, WGPUColor clear, std::initializer_list<Draw> draws) {
  backend::WgpuBackend backend;
  backend.set_gpu_context(context);
  // Four by two texels of four bytes make the 32 bytes the tests check for. CopySrc is needed to
  // read the texture back after rendering.
  const auto target = varkel_gpu::harness::make_texture(
      test_gpu(), 4, 2, context.config.format, WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
      "builder_target");
  auto frame = backend.begin_texture_frame_clear(target, 4, 2, clear);
  EXPECT_TRUE(frame);
  if (!frame) return {};
  // Load, because begin_texture_frame_clear has already been given the clear colour; another clear
  // here would hide what it did.
  const WGPURenderPassColorAttachment colour{nullptr, frame->target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                             WGPULoadOp_Load, WGPUStoreOp_Store, {}};
  // Depth and stencil are loaded from the frame and stored too. The attachment is present even for
  // tests that use neither, so every pipeline needs a matching depth-stencil format.
  const WGPURenderPassDepthStencilAttachment depth{nullptr, frame->depth.view.get(), WGPULoadOp_Load,
                                                   WGPUStoreOp_Store, 0.0f, 0, WGPULoadOp_Load,
                                                   WGPUStoreOp_Store, 0, 0};
  const WGPURenderPassDescriptor descriptor{nullptr, string_view("builder_pass"), 1, &colour, &depth, nullptr,
                                            nullptr};
  const auto pass =
      varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(frame->encoder.get(), &descriptor));
  for (const Draw& d : draws) {
    wgpuRenderPassEncoderSetPipeline(pass.get(), d.pipeline->get());
    // The reference is state of the pass and not of the pipeline, so it is set anew for each draw;
    // otherwise a draw would inherit the value of the one before it.
    wgpuRenderPassEncoderSetStencilReference(pass.get(), d.stencil_reference);
    wgpuRenderPassEncoderDraw(pass.get(), 4, 1, 0, 0);
  }
  // The pass has to end before the frame is handed over, because an encoder with an open pass
  // cannot be finished. The frame is moved from after the next call, and the texture is read only
  // then.
  wgpuRenderPassEncoderEnd(pass.get());
  backend.end_texture_frame(std::move(*frame));
  auto image = varkel_gpu::read_texture(test_gpu(), target);
  EXPECT_TRUE(image) << to_string(image.error());
  return image ? std::move(*image) : varkel_gpu::TexelImage{};
}

// Widens the bytes to int, so that they compare with int arrays and print as numbers when a test
// fails.
std::array<int, 4> at(const varkel_gpu::TexelImage& image, std::uint32_t x, std::uint32_t y) {
  const auto t = image.texel(x, y);
  return {t[0], t[1], t[2], t[3]};
}

TEST(PipelineBuilder, BlendModes) {
  // Half-transparent orange over opaque blue, in a linear target.
  const gpu::GpuContext context = context_in(WGPUTextureFormat_RGBA8Unorm);
  const auto module = shader({0.8f, 0.4f, 0.2f, 0.5f});
  struct Case {
    Blend blend;
    const char* name;
    std::array<double, 4> expected;
  };
  // In blue, premultiplied gives 0.2 + 1.0 * (1 - 0.5) = 0.7, while straight alpha first scales
  // the source: 0.2 * 0.5 + 1.0 * 0.5 = 0.6. Both end with alpha 1, and without blending the
  // source replaces the ground, alpha included.
  for (const Case c : {Case{Blend::Premultiplied, "premultiplied", {0.8, 0.4, 0.7, 1.0}},
                       Case{Blend::StraightAlpha, "straight alpha", {0.4, 0.2, 0.6, 1.0}},
                       Case{Blend::None, "none", {0.8, 0.4, 0.2, 0.5}}}) {
    const auto pipeline = build(context, module, c.blend);
    const auto image = draw(context, {0.0, 0.0, 1.0, 1.0}, {{&pipeline}});
    // A failed draw returns an empty image; stopping here keeps the texel reads below within
    // bounds.
    ASSERT_EQ(image.bytes.size(), 32u) << c.name;
    // A tolerance of one step covers rounding: 0.7 * 255 is 178.5, which lies between two byte
    // values.
    for (std::size_t channel = 0; channel < 4; ++channel)
      EXPECT_NEAR(at(image, 1, 1)[channel], c.expected[channel] * 255.0, 1.0) << c.name << ", channel " << channel;
  }
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(PipelineBuilder, TargetsTheContextsColourFormat) {
  // A BGRA context draws into a BGRA target (red lands in the third byte); the board's
  // context, RGBA sRGB, cannot draw there.
  const gpu::GpuContext bgra = context_in(WGPUTextureFormat_BGRA8Unorm);
  const auto module = shader({1.0f, 0.0f, 0.0f, 1.0f});
  const auto pipeline = build(bgra, module, Blend::None);
  const auto image = draw(bgra, {0, 0, 0, 1}, {{&pipeline}});
  ASSERT_EQ(image.bytes.size(), 32u);
  // The bytes are in memory order blue, green, red, alpha, so opaque red reads 0, 0, 255, 255.
  EXPECT_EQ(at(image, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_TRUE(test_gpu().take_errors().empty());

  const auto board_pipeline = build(gpu::GpuContext::for_board(test_gpu()), module, Blend::None);
  (void)draw(bgra, {0, 0, 0, 1}, {{&board_pipeline}});
  // The error list was empty just before the board pipeline was built, so its first entry comes
  // from that pipeline or its draw. The image is ignored; only the message matters, and it must
  // name the pipeline's own format.
  const auto errors = test_gpu().take_errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.errors[0].error.detail.find("RGBA8UnormSrgb"), std::string::npos) << errors.errors[0].error.detail;
}

TEST(PipelineBuilder, ShapesWriteStencilAndLaterDrawsTestIt) {
  const gpu::GpuContext context = context_in(WGPUTextureFormat_RGBA8Unorm);
  // The left half writes 1 into the stencil and draws nothing visible; then a full-screen
  // draw passes only where the stencil equals 1.
  const auto mask_shader = shader({0, 0, 0, 0}, -1.0f, 0.0f);
  const auto fill_shader = shader({0, 1, 0, 1});
  // Transparent black under premultiplied blending leaves the ground as it was: 0 + ground * (1 -
  // 0). Replace then writes the draw's stencil reference wherever the left-half quad lands.
  const auto mask = build(context, mask_shader, Blend::Premultiplied,
                          {.depth_write = false,
                           .depth_compare = WGPUCompareFunction_Always,
                           .stencil = {.pass = WGPUStencilOperation_Replace}});
  const auto fill = build(context, fill_shader, Blend::None,
                          {.depth_write = false,
                           .depth_compare = WGPUCompareFunction_Always,
                           .stencil = {.compare = WGPUCompareFunction_Equal}});
  // The mask must come first, since the fill tests what it wrote. Both use reference 1: the mask
  // as the value to write, the fill as the value to compare with.
  const auto image = draw(context, {0, 0, 0, 1}, {{&mask, 1}, {&fill, 1}});
  ASSERT_EQ(image.bytes.size(), 32u);
  // Clip-space x from -1 to 0 covers columns 0 and 1 of the four, so only those turn green; the
  // others keep the black ground.
  for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(at(image, x, 0)[1], x < 2 ? 255 : 0) << "column " << x;
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(PipelineBuilder, SampleCountIsThePipelines) {
  // A pipeline of four samples cannot draw into a frame of one.
  const gpu::GpuContext context = context_in(WGPUTextureFormat_RGBA8Unorm);
  const auto module = shader({1, 1, 1, 1});
  // The colour format and depth-stencil defaults are those used for single-sample draws, which
  // leaves the sample count as the difference.
  const auto four = build(context, module, Blend::None, {}, 4);
  (void)draw(context, {0, 0, 0, 1}, {{&four}});
  const auto errors = test_gpu().take_errors();
  ASSERT_FALSE(errors.empty());
  // The expected text spells out the whole attachment state, so it also pins the colour and depth
  // formats the builder chose, not just the four samples.
  EXPECT_NE(errors.errors[0].error.detail.find("has an attachment state of { colorTargets: [0={format:TextureFormat::RGBA8Unorm}], depthStencilFormat: TextureFormat::Depth24PlusStencil8, sampleCount: 4 }"), std::string::npos) << errors.errors[0].error.detail;
}

}  // namespace
}  // namespace varkel_renderer::pipeline
