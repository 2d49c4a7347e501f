/*
 * Checks the tools other GPU tests lean on: PNG files written and read back, comparison of an
 * image with a stored reference, sRGB decoding, and drawing to an offscreen target. The comparison
 * tests write their own reference through stored(), then compare altered copies with it and look
 * at the files a failed comparison leaves in output_dir(). The last test instead clears a real
 * target on the shared GPU and reads its pixels.
 */
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_gpu/gpu.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/image.hpp>
#include <varkel_gpu/harness/reference.hpp>

namespace varkel_gpu::harness {
namespace {

// Red follows x and green follows y, so swapped axes or a wrong row length show up. The cast wraps
// from x = 13 (260 becomes 4) and y = 9; the sizes used here stay below that.
RgbaImage gradient(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      auto* p = &image.rgba[(std::size_t{y} * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 20), p[1] = static_cast<std::uint8_t>(y * 30), p[2] = 7,
      p[3] = 255;
    }
  return image;
}

// A reference written by the test itself, under a name of its own.
std::filesystem::path stored(const RgbaImage& image, const std::string& name) {
  // Tests that pass the same name overwrite each other's file. The write is checked with EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  const auto path = output_dir() / "harness" / (name + ".png");
  EXPECT_TRUE(write_png(path, image));
  return path;
}

TEST(Harness, PngRoundTripKeepsEveryByte) {
  const RgbaImage image = gradient(9, 5);
  const auto back = read_png(stored(image, "roundtrip"));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, image);
}

TEST(Harness, ReferenceComparison) {
  const RgbaImage reference = gradient(6, 4);
  const auto path = stored(reference, "reference_compare");
  // Red of pixel (0, 0) goes from 0 to 2: a difference equal to the tolerance still matches.
  RgbaImage close = reference;
  close.rgba[0] += 2;
  EXPECT_TRUE(matches_reference(close, path, 2));

  RgbaImage off = reference;
  // Byte (1 * 6 + 2) * 4 + 1 = 33 goes from 30 to 33, one more than the tolerance allows.
  off.rgba[(1 * 6 + 2) * 4 + 1] += 3;  // pixel (2, 1), green
  const auto result = matches_reference(off, path, 2);
  ASSERT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("1 pixels differ"), std::string::npos) << result.message();
  // The output takes the reference's file name but lands directly in output_dir(), not in its
  // harness folder.
  const auto diff = read_png(output_dir() / "reference_compare.diff.png");
  ASSERT_TRUE(diff) << diff.error();
  // The differing pixel is marked with full red and no green; a matching one keeps a quarter of
  // the reference's value.
  EXPECT_EQ(diff->pixel(2, 1)[0], 255);
  EXPECT_EQ(diff->pixel(2, 1)[1], 0);
  EXPECT_EQ(diff->pixel(0, 0)[0], reference.pixel(0, 0)[0] / 4);
  const auto kept = read_png(output_dir() / "reference_compare.actual.png");
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(*kept, off);

  // Five rows against four fail on size, whatever the pixels hold.
  EXPECT_FALSE(matches_reference(gradient(6, 5), path));
  // Without a reference the comparison fails but still saves the actual image.
  const auto missing = matches_reference(reference, output_dir() / "harness" / "no_such_reference.png");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::filesystem::exists(output_dir() / "no_such_reference.actual.png"));
}

// Decoded images count the target's steps: near white one step is two or three bytes, in the
// dark a byte is several steps; alpha is never decoded.
TEST(Harness, DecodedReferenceComparisonCountsStepsOfTheTarget) {
  struct Case {
    std::uint8_t expected, actual;  // a decoded colour channel
    bool matches;
  };
  // Comparing plain bytes with tolerance 2 would turn two rows around: 239 and 244 are five bytes
  // apart yet match, while 1 and 3 are two apart yet do not.
  const Case cases[] = {
      {decoded_srgb(248), decoded_srgb(250), true},   // bytes 239 and 244: two steps
      {decoded_srgb(248), decoded_srgb(251), false},  // three steps
      {decoded_srgb(6), decoded_srgb(7), true},       // bytes 0 and 1: one step
      {decoded_srgb(17), decoded_srgb(26), false},    // bytes 1 and 3, nine steps apart
      {75, 76, true},                                 // 75 is no decoded byte: it sits beside 76
  };
  for (const Case& c : cases) {
    RgbaImage reference{1, 1, {c.expected, 0, 0, 255}};
    RgbaImage actual{1, 1, {c.actual, 0, 0, 255}};
    // Each case overwrites the same reference, so it has to be compared before the next is stored.
    const auto path = stored(reference, "decoded_compare");
    EXPECT_EQ(bool(matches_reference(actual, path, 2, Bytes::DecodedSrgb)), c.matches)
        << int{c.expected} << " against " << int{c.actual};
  }
  // Alpha 252 is three bytes from 255 and must fail. Near white three bytes are at most two steps,
  // so alpha counted in steps would pass.
  const auto path = stored(RgbaImage{1, 1, {0, 0, 0, 255}}, "decoded_alpha");
  EXPECT_FALSE(matches_reference(RgbaImage{1, 1, {0, 0, 0, 252}}, path, 2, Bytes::DecodedSrgb));
}

TEST(Harness, DecodingATargetsBytesLeavesAlphaAndDecodesATrailingPartialPixel) {
  // Two whole pixels and the red and green of a third. Only 77 and 200, at indices 3 and 7, are
  // alpha and stay as they are.
  std::vector<std::uint8_t> bytes{10, 128, 250, 77, 0, 255, 64, 200, 128, 250};
  varkel_gpu::decode_srgb(bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{varkel_gpu::decoded_srgb(10), varkel_gpu::decoded_srgb(128),
                                              varkel_gpu::decoded_srgb(250), 77, 0, 255, varkel_gpu::decoded_srgb(64),
                                              200, varkel_gpu::decoded_srgb(128), varkel_gpu::decoded_srgb(250)}));
}

TEST(Harness, OffscreenTargetIsSrgbWithDepthStencil) {
  auto gpu = shared_gpu();
  ASSERT_TRUE(gpu) << to_string(gpu.error());
  OffscreenTarget target(**gpu, 4, 3);
  EXPECT_EQ(wgpuTextureGetFormat(target.colour().get()), WGPUTextureFormat_RGBA8UnormSrgb);
  EXPECT_EQ(wgpuTextureGetFormat(target.depth().get()), WGPUTextureFormat_Depth24PlusStencil8);
  EXPECT_EQ(wgpuTextureGetWidth(target.depth().get()), 4u);
  EXPECT_EQ(wgpuTextureGetHeight(target.depth().get()), 3u);

  const CommandEncoder encoder =
      CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder((*gpu)->device().get(), nullptr));
  const WGPURenderPassColorAttachment colour{nullptr, target.colour_view().get(),
                                             WGPU_DEPTH_SLICE_UNDEFINED, nullptr, WGPULoadOp_Clear,
                                             WGPUStoreOp_Store, {0.5, 0.0, 1.0, 1.0}};
  // The format has both depth and stencil, so the pass must give load and store operations for
  // each.
  const WGPURenderPassDepthStencilAttachment depth{nullptr, target.depth_view().get(),
                                                   WGPULoadOp_Clear, WGPUStoreOp_Store, 1.0f, 0,
                                                   WGPULoadOp_Clear, WGPUStoreOp_Store, 0, 0};
  const WGPURenderPassDescriptor pass{nullptr, string_view("harness_clear"), 1, &colour, &depth,
                                      nullptr, nullptr};
  // The temporary encoder lives until the end of this statement, so its handle is valid during the
  // call. The pass must end before the command encoder is finished.
  wgpuRenderPassEncoderEnd(
      RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass)).get());
  submit(**gpu, CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr)));

  const auto image = target.read();
  ASSERT_TRUE(image) << image.error();
  // Linear 0.5 is stored sRGB-encoded as 188.
  EXPECT_EQ(image->pixel(3, 2)[0], 188);
  // Blue 1.0 is 255 with or without encoding; (3, 2) is the last pixel of the 4 by 3 target.
  EXPECT_EQ(image->pixel(3, 2)[2], 255);
  EXPECT_TRUE((*gpu)->take_errors().empty());
}

}  // namespace
}  // namespace varkel_gpu::harness
