// The readback ring: frames go in, their texels come out in order, from buffers that are
// kept and reused.
#include <varkel_gpu/readback.hpp>

#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>

namespace varkel_gpu {
namespace {

using varkel_gpu::harness::test_gpu;

Texture target(std::uint32_t width, std::uint32_t height) {
  return harness::make_texture(test_gpu(), width, height, WGPUTextureFormat_RGBA8Unorm,
                               WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "ring_target");
}

// Clears the whole texture to one grey level.
void clear(const Texture& texture, std::uint8_t grey) {
  const TextureView view = TextureView::adopt(wgpuTextureCreateView(texture.get(), nullptr));
  const CommandEncoder encoder = CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(test_gpu().device().get(), nullptr));
  const double level = grey / 255.0;
  const WGPURenderPassColorAttachment colour{nullptr, view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                             WGPULoadOp_Clear, WGPUStoreOp_Store, {level, level, level, 1.0}};
  const WGPURenderPassDescriptor pass{nullptr, string_view("ring_clear"), 1, &colour, nullptr, nullptr, nullptr};
  wgpuRenderPassEncoderEnd(RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass)).get());
  submit(test_gpu(), CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr)));
}

TEST(ReadbackRing, FramesComeOutInOrderWhileLaterOnesAreDrawn) {
  ReadbackRing ring(test_gpu(), 3);
  EXPECT_EQ(ring.capacity(), 3u);
  TexelImage image;
  EXPECT_EQ(ring.try_take(image).value(), std::nullopt);  // nothing pending

  // One texture drawn over frame after frame: each readback holds its own frame.
  const Texture texture = target(70, 3);
  for (std::uint8_t grey : {10, 20, 30}) {
    clear(texture, grey);
    ASSERT_TRUE(ring.submit(texture));
  }
  EXPECT_TRUE(ring.full());
  clear(texture, 40);
  const auto refused = ring.submit(texture);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, GpuErrorKind::ReadbackRingFull);

  for (std::uint64_t frame = 0; frame < 3; ++frame) {
    const auto taken = ring.take(image);
    ASSERT_TRUE(taken) << to_string(taken.error());
    EXPECT_EQ(*taken, frame);
    ASSERT_EQ(image.bytes.size(), 70u * 3u * 4u);
    EXPECT_EQ(image.texel(69, 2)[0], 10 * (frame + 1));
  }

  // Buffers are reused, and one grows for a larger texture; frame numbers go on.
  const std::uint8_t* storage = image.bytes.data();
  ASSERT_TRUE(ring.submit(texture));
  EXPECT_EQ(ring.take(image).value(), 3u);
  EXPECT_EQ(image.bytes.data(), storage);  // the caller's storage too
  EXPECT_EQ(image.texel(0, 0)[0], 40);
  const Texture larger = target(300, 7);
  clear(larger, 50);
  ASSERT_TRUE(ring.submit(larger));
  std::optional<std::uint64_t> polled;
  while (!polled) polled = ring.try_take(image).value();  // completes without a blocking wait
  EXPECT_EQ(*polled, 4u);
  EXPECT_EQ(image.width, 300u);
  EXPECT_EQ(image.texel(299, 6)[2], 50);
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(ReadbackRing, RefusesFormatsWithoutAFixedTexelSizeAndFreesNoSlot) {
  ReadbackRing ring(test_gpu(), 1);
  const Texture depth = harness::make_texture(test_gpu(), 4, 4, WGPUTextureFormat_Depth24PlusStencil8,
                                              WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "depth");
  const auto refused = ring.submit(depth);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, GpuErrorKind::UnsupportedFormat);
  EXPECT_EQ(ring.pending(), 0u);
  // A texture made without copy-source usage could not be copied.
  const Texture sealed =
      harness::make_texture(test_gpu(), 4, 4, WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_RenderAttachment, "sealed");
  const auto invalid = ring.submit(sealed);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind, GpuErrorKind::Validation);
  EXPECT_EQ(ring.pending(), 0u);
}

TEST(ReadbackRing, DestroyedWithFramesPendingWaitsForThem) {
  const Texture texture = target(8, 8);
  {
    ReadbackRing ring(test_gpu(), 2);
    ASSERT_TRUE(ring.submit(texture));
    ASSERT_TRUE(ring.submit(texture));
  }
  // The mappings' callbacks ran while the ring still existed: a later wait on the device
  // runs nothing that points into it.
  EXPECT_TRUE(read_texture(test_gpu(), texture));
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

}  // namespace
}  // namespace varkel_gpu
