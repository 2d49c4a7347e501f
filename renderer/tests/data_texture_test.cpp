// Data textures read back through the WGSL prelude, as the plugins' data-texture shader
// variants read them.
#include <varkel_renderer/data_texture.hpp>

#include <cstring>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_gpu/readback.hpp>

namespace varkel_renderer::data_texture {
namespace {

using varkel_gpu::harness::test_gpu;

using varkel_gpu::string_view;

// Draws texel n of the data texture into pixel (n, 0) of an RGBA32Uint target, float texels
// by their bit patterns, and reads the target back.
std::vector<std::array<std::uint32_t, 4>> read_through_prelude(const DataTexture& data,
                                                                bool float_texels) {
  varkel_gpu::Gpu& gpu = test_gpu();
  // The target is one pixel high and has a pixel for each texel, padding included. Three rows make
  // it 6144 pixels wide, so the row count that can be tested is bounded by the device's largest
  // texture width.
  const std::uint32_t texels = kDataTexWidth * wgpuTextureGetHeight(data.texture.get());
  // The prelude supplies data_coord, the mapping from index to column and row that is under test.
  // Pixel centres are at n + 0.5, which u32 cuts down to n. The declared texture type has to suit
  // the packed format, and floats leave as bit patterns because the target holds integers.
  const std::string shader = std::string(kPrelude) +
                             (float_texels ? "@group(0) @binding(0) var data: texture_2d<f32>;\n"
                                           : "@group(0) @binding(0) var data: texture_2d<u32>;\n") +
                             R"(
@vertex
fn vs_main(@builtin(vertex_index) vertex: u32) -> @builtin(position) vec4<f32> {
  var corners = array<vec2<f32>, 3>(vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
  return vec4(corners[vertex], 0.0, 1.0);
}

@fragment
fn fs_main(@builtin(position) position: vec4<f32>) -> @location(0) vec4<u32> {
  let texel = textureLoad(data, data_coord(u32(position.x)), 0);
  return )" + (float_texels ? "bitcast<vec4<u32>>(texel)" : "texel") + ";\n}\n";
  auto module = varkel_gpu::create_shader_module(gpu, "data_texture_probe", shader);
  EXPECT_TRUE(module) << to_string(module.error());
  // The failure above does not stop the test, so an empty result is returned here and the caller's
  // size check fails in turn.
  if (!module) return {};

  // Must agree with the shader's declaration. Floats are declared unfilterable because 32-bit
  // float textures can't be filtered without an extra device feature, and textureLoad needs no
  // filtering.
  const WGPUBindGroupLayoutEntry entry{
      .nextInChain = nullptr,
      .binding = 0,
      .visibility = WGPUShaderStage_Fragment,
      .bindingArraySize = 0,
      .buffer = {},
      .sampler = {},
      .texture = {nullptr,
                  float_texels ? WGPUTextureSampleType_UnfilterableFloat : WGPUTextureSampleType_Uint,
                  WGPUTextureViewDimension_2D, 0},
      .storageTexture = {},
  };
  const WGPUBindGroupLayoutDescriptor layout_descriptor{nullptr, string_view("probe_layout"), 1, &entry};
  const auto bind_layout = varkel_gpu::BindGroupLayout::adopt(
      wgpuDeviceCreateBindGroupLayout(gpu.device().get(), &layout_descriptor));
  // The descriptor stores a pointer to the handle, so it needs a variable that outlives the call.
  const WGPUBindGroupLayout raw_layout = bind_layout.get();
  const WGPUPipelineLayoutDescriptor pipeline_layout_descriptor{nullptr, string_view("probe_pipeline_layout"),
                                                                1, &raw_layout, 0};
  const auto pipeline_layout = varkel_gpu::PipelineLayout::adopt(
      wgpuDeviceCreatePipelineLayout(gpu.device().get(), &pipeline_layout_descriptor));
  // An integer target can't be blended, hence no blend state; the shader's four words arrive
  // unchanged.
  const WGPUColorTargetState target_state{nullptr, WGPUTextureFormat_RGBA32Uint, nullptr,
                                          WGPUColorWriteMask_All};
  const WGPUFragmentState fragment{nullptr, module->get(), string_view("fs_main"), 0, nullptr, 1,
                                   &target_state};
  const WGPURenderPipelineDescriptor pipeline_descriptor{
      .nextInChain = nullptr,
      .label = string_view("probe_pipeline"),
      .layout = pipeline_layout.get(),
      .vertex = {nullptr, module->get(), string_view("vs_main"), 0, nullptr, 0, nullptr},
      .primitive = {nullptr, WGPUPrimitiveTopology_TriangleList, WGPUIndexFormat_Undefined,
                    WGPUFrontFace_CCW, WGPUCullMode_None, 0},
      .depthStencil = nullptr,
      .multisample = {nullptr, 1, 0xFFFFFFFF, 0},
      .fragment = &fragment,
  };
  auto pipeline = varkel_gpu::create_render_pipeline(gpu, pipeline_descriptor);
  EXPECT_TRUE(pipeline) << to_string(pipeline.error());
  if (!pipeline) return {};

  const WGPUBindGroupEntry bind_entry{nullptr, 0, nullptr, 0, 0, nullptr, data.view.get()};
  const WGPUBindGroupDescriptor bind_descriptor{nullptr, string_view("probe_bind_group"),
                                                bind_layout.get(), 1, &bind_entry};
  const auto bind_group =
      varkel_gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(gpu.device().get(), &bind_descriptor));

  // CopySrc is needed for the readback at the end, beside the use as an attachment.
  const WGPUTextureDescriptor target_descriptor{
      nullptr, string_view("probe_target"), WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
      WGPUTextureDimension_2D, {texels, 1, 1}, WGPUTextureFormat_RGBA32Uint, 1, 1, 0, nullptr};
  const auto target =
      varkel_gpu::Texture::adopt(wgpuDeviceCreateTexture(gpu.device().get(), &target_descriptor));
  const auto view = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(target.get(), nullptr));
  const auto encoder =
      varkel_gpu::CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(gpu.device().get(), nullptr));
  // The depth slice has to be left undefined for a 2D view; a number there is valid for 3D
  // textures alone.
  const WGPURenderPassColorAttachment attachment{nullptr, view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                                 WGPULoadOp_Clear, WGPUStoreOp_Store, {0, 0, 0, 0}};
  const WGPURenderPassDescriptor pass_descriptor{nullptr, string_view("probe_pass"), 1, &attachment,
                                                 nullptr, nullptr, nullptr};
  const auto pass = varkel_gpu::RenderPassEncoder::adopt(
      wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline->get());
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, bind_group.get(), 0, nullptr);
  // One triangle with corners at -1 and 3 covers the whole target, so each pixel is shaded once
  // with no seam.
  wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
  // The pass has to end before the encoder can be finished, and the submission has to come before
  // the readback.
  wgpuRenderPassEncoderEnd(pass.get());
  varkel_gpu::submit(gpu, varkel_gpu::CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr)));

  const auto image = varkel_gpu::read_texture(gpu, target);
  EXPECT_TRUE(image) << to_string(image.error());
  if (!image) return {};
  std::vector<std::array<std::uint32_t, 4>> result(texels);
  // Each pixel is 16 bytes, the size of one array element, so the image of 2048 texels fills the
  // result with 32768 bytes. The copy relies on rows without padding.
  std::memcpy(result.data(), image->bytes.data(), image->bytes.size());
  EXPECT_TRUE(gpu.take_errors().empty());
  return result;
}

// Unwraps a packing that should succeed. On failure it records the error and returns an empty
// texture.
DataTexture packed_or_fail(PackResult result) {
  EXPECT_TRUE(result) << to_string(result.error());
  return result ? std::move(*result) : DataTexture{};
}

TEST(DataTexture, RowsFollowTheTexelCount) {
  struct Case {
    std::size_t count;
    std::uint32_t texels_per_record;
    std::uint32_t rows;
  };
  // The row count is count times texels per record, divided by 2048 and rounded up, but at least
  // 1. So 1025 records of two texels need 2050 texels and two rows, while no records still get
  // one.
  for (const Case c : {Case{0, 1, 1}, Case{1, 1, 1}, Case{2048, 1, 1}, Case{2049, 1, 2},
                       Case{1024, 2, 1}, Case{1025, 2, 2}, Case{5001, 1, 3}, Case{0, 4, 1}})
    EXPECT_EQ(rows_for(c.count, c.texels_per_record), c.rows) << c.count << " x " << c.texels_per_record;
}

TEST(DataTexture, PackedValuesReadBackThroughThePrelude) {
  // 5001 values put value 5000 at column 904, row 2.
  for (const std::size_t count : {1u, 2048u, 2049u, 5001u}) {
    std::vector<std::uint32_t> values(count);
    // No value is zero, so a texel that was never written can't pass for a packed one.
    for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<std::uint32_t>(i * 7 + 3);
    const DataTexture packed = packed_or_fail(pack_u32(test_gpu().device(), test_gpu().queue(), "values", values));
    EXPECT_EQ(packed.count, count);
    EXPECT_EQ(wgpuTextureGetWidth(packed.texture.get()), kDataTexWidth);
    EXPECT_EQ(wgpuTextureGetHeight(packed.texture.get()), rows_for(count, 1));
    EXPECT_EQ(wgpuTextureGetFormat(packed.texture.get()), WGPUTextureFormat_R32Uint);
    EXPECT_EQ(wgpuTextureGetUsage(packed.texture.get()),
              WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);

    const auto texels = read_through_prelude(packed, false);
    ASSERT_EQ(texels.size(), rows_for(count, 1) * kDataTexWidth);
    std::size_t wrong = 0;
    // Goes over the padding too. Just the first channel is compared, because a one-channel format
    // has no packed data in the others.
    for (std::size_t n = 0; n < texels.size(); ++n) {
      const std::uint32_t expected = n < count ? values[n] : 0;  // the rest of the row is zero
      // The counter rises for each mismatch, but only the first three are printed, so a broken
      // mapping does not flood the log with thousands of lines.
      if (texels[n][0] != expected && ++wrong <= 3)
        ADD_FAILURE() << count << " values: texel " << n << " is " << texels[n][0] << ", not " << expected;
    }
    EXPECT_EQ(wrong, 0u) << count << " values";
  }
}

// A texture can't have zero height, so an empty array still gets a row that shaders can bind and
// read. The count stays 0, which is what tells it from real zeros.
TEST(DataTexture, EmptyArrayIsOneRowOfZeros) {
  const DataTexture packed = packed_or_fail(pack_u32(test_gpu().device(), test_gpu().queue(), "empty", {}));
  EXPECT_EQ(packed.count, 0u);
  EXPECT_EQ(wgpuTextureGetHeight(packed.texture.get()), 1u);
  for (const auto& texel : read_through_prelude(packed, false)) ASSERT_EQ(texel[0], 0u);
}

TEST(DataTexture, TwoTexelRecordsSitSideBySide) {
  struct Transform {
    std::array<std::uint32_t, 8> words;  // 32 bytes: two RGBA32Uint texels
  };
  // With two texels each, 1024 records fill one row of 2048 exactly. Every word gets a different
  // value, so swapped texels or channels are noticed.
  std::vector<Transform> records(1024);
  for (std::uint32_t i = 0; i < records.size(); ++i)
    for (std::uint32_t w = 0; w < 8; ++w) records[i].words[w] = i * 8 + w + 1;
  const DataTexture packed = packed_or_fail(pack(test_gpu().device(), test_gpu().queue(), "transforms", std::span<const Transform>(records),
           WGPUTextureFormat_RGBA32Uint));
  EXPECT_EQ(packed.count, 1024u);
  EXPECT_EQ(wgpuTextureGetHeight(packed.texture.get()), 1u);
  const auto texels = read_through_prelude(packed, false);
  ASSERT_EQ(texels.size(), 2048u);
  // Record 1023's second texel is the last of row 0.
  EXPECT_EQ(texels[2047], (std::array<std::uint32_t, 4>{1023 * 8 + 5, 1023 * 8 + 6, 1023 * 8 + 7, 1023 * 8 + 8}));
  // Record i starts at texel 2i, and word w sits in texel w / 4, channel w % 4. Word 6 of record
  // 3, for example, is channel 2 of texel 7.
  for (std::uint32_t i = 0; i < records.size(); ++i)
    for (std::uint32_t j = 0; j < 2; ++j)
      for (std::uint32_t c = 0; c < 4; ++c) ASSERT_EQ(texels[i * 2 + j][c], records[i].words[j * 4 + c]);
}

TEST(DataTexture, PointsPackAsTwoFloatsPerTexel) {
  const std::vector<std::array<float, 2>> points{{1.5f, -2.25f}, {1e6f, 0.1f}, {-0.0f, 3.0f}};
  const DataTexture packed = packed_or_fail(pack_vec2(test_gpu().device(), test_gpu().queue(), "points", points));
  EXPECT_EQ(wgpuTextureGetFormat(packed.texture.get()), WGPUTextureFormat_RG32Float);
  const auto texels = read_through_prelude(packed, true);
  ASSERT_EQ(texels.size(), 2048u);
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::array<std::uint32_t, 2> bits;
    std::memcpy(bits.data(), points[i].data(), 8);
    EXPECT_EQ(texels[i][0], bits[0]);
    EXPECT_EQ(texels[i][1], bits[1]);
  }
  // Texel 3 is the first after the three points and belongs to the zeroed rest of the row.
  EXPECT_EQ(texels[3][0], 0u);
}

TEST(DataTexture, FormatOutsideTheKnownListIsAnError) {
  const std::vector<std::uint32_t> values{1, 2};
  const auto packed = pack(test_gpu().device(), test_gpu().queue(), "depth", std::span<const std::uint32_t>(values),
                           WGPUTextureFormat_Depth24PlusStencil8);
  // Refused with an error value instead of a texture of guessed texel size, and the detail quotes
  // the label so that the failing packing can be found.
  ASSERT_FALSE(packed);
  EXPECT_EQ(packed.error().kind, varkel_gpu::GpuErrorKind::UnsupportedFormat);
  EXPECT_NE(packed.error().detail.find("\"depth\""), std::string::npos) << packed.error().detail;
}

TEST(DataTexture, PackingTallerThanTheDeviceAllowsIsRefused) {
  // One byte per texel, so that the fullest and the first refused packing stay small.
  const std::uint32_t max_rows = test_gpu().limits().max_texture_dimension_2d;
  ASSERT_GT(max_rows, 0u);
  // One byte more than max_rows full rows, which calls for one row too many. With a limit of 8192
  // that is 16777217 bytes.
  std::vector<std::uint8_t> bytes(std::size_t{kDataTexWidth} * max_rows + 1, 7);
  const auto too_tall = pack(test_gpu().device(), test_gpu().queue(), "too_tall",
                             std::span<const std::uint8_t>(bytes), WGPUTextureFormat_R8Unorm);
  ASSERT_FALSE(too_tall);
  EXPECT_EQ(too_tall.error().kind, varkel_gpu::GpuErrorKind::TooLarge);
  // The message has to name the limit of this device, so the expected text is built from it.
  EXPECT_NE(too_tall.error().detail.find(fmt::format("allows {} rows", max_rows)), std::string::npos)
      << too_tall.error().detail;

  // Without the extra byte the data fills the last allowed row exactly, which shows that the limit
  // itself is still accepted.
  bytes.pop_back();
  const DataTexture fullest = packed_or_fail(pack(test_gpu().device(), test_gpu().queue(), "fullest",
                                                  std::span<const std::uint8_t>(bytes), WGPUTextureFormat_R8Unorm));
  EXPECT_EQ(wgpuTextureGetHeight(fullest.texture.get()), max_rows);
  // No device error was collected, so the tall packing was turned down before an invalid texture
  // was asked for.
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

}  // namespace
}  // namespace varkel_renderer::data_texture
