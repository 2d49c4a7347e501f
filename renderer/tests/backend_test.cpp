/*
 * Checks GpuContext and WgpuBackend by clearing offscreen targets and reading their pixels back. A
 * frame follows one path: a begin call returns it or an error, the caller moves it into the
 * matching end call, and the target is read after that. Texture frames draw into a texture passed
 * in, while surface frames take theirs from the context's surface, played here by FakeSurface.
 * Many tests end by checking that the shared test GPU has collected no errors, which catches
 * invalid GPU use that leaves the pixels right.
 */
#include <varkel_renderer/backend.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>

namespace varkel_renderer::backend {
namespace {

using varkel_gpu::harness::test_gpu;

using gpu::GpuContext;
using varkel_gpu::harness::OffscreenTarget;

// Gives a backend with a board context and so no surface: texture frames work, but begin_frame
// fails.
WgpuBackend backend_with_context() {
  WgpuBackend backend;
  backend.set_gpu_context(GpuContext::for_board(test_gpu()));
  return backend;
}

// Reads the whole target back and returns one RGBA pixel. A failed read is reported and gives four
// zeros, so the caller's comparison still runs.
std::array<std::uint8_t, 4> pixel(const OffscreenTarget& target, std::uint32_t x, std::uint32_t y) {
  const auto image = target.read();
  EXPECT_TRUE(image) << image.error();
  if (!image) return {};
  const std::uint8_t* p = image->pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// Pins the defaults that later tests lean on: no surface, 1280 x 720, one sample and an sRGB
// format.
TEST(GpuContext, BoardContextValues) {
  const GpuContext context = GpuContext::for_board(test_gpu());
  EXPECT_FALSE(context.surface);
  EXPECT_EQ(context.device, test_gpu().device());
  EXPECT_EQ(context.queue, test_gpu().queue());
  EXPECT_EQ(context.config.usage, WGPUTextureUsage_RenderAttachment);
  EXPECT_EQ(context.config.format, WGPUTextureFormat_RGBA8UnormSrgb);
  EXPECT_EQ(context.config.width, 1280u);
  EXPECT_EQ(context.config.height, 720u);
  EXPECT_TRUE(context.config.view_formats.empty());
  EXPECT_EQ(context.sample_count, 1u);
  EXPECT_EQ(context.backend, gpu::Backend::WebGPU);
  EXPECT_EQ(gpu::to_string(gpu::Backend::WebGPU), "WebGPU");
  EXPECT_EQ(gpu::to_string(gpu::Backend::WebGL2), "WebGL2");
}

TEST(GpuContext, ResizeWithAZeroSideChangesNothing) {
  GpuContext context = GpuContext::for_board(test_gpu());
  // Covers a zero width, a zero height and both. The size must stay whole: taking just the valid
  // side of 0 x 500 would leave 1280 x 500.
  for (const auto& [w, h] : {std::pair{0u, 500u}, std::pair{500u, 0u}, std::pair{0u, 0u}}) {
    context.resize(w, h);
    EXPECT_EQ(context.config.width, 1280u);
    EXPECT_EQ(context.config.height, 720u);
  }
  // Shows that the calls above were ignored because of their zero side and that resizing does
  // work.
  context.resize(300, 200);
  EXPECT_EQ(context.config.width, 300u);
  EXPECT_EQ(context.config.height, 200u);
}

TEST(WgpuBackend, DepthTexturesAreDepthStencilOfAtLeastOnePixel) {
  const auto& device = test_gpu().device();
  // The arguments after the device are sample count, width and height. A width of 0 is raised to 1
  // while the height of 7 stays, because a GPU texture can't have an empty side.
  const DepthTexture depth = WgpuBackend::create_depth_with_size(device, 4, 0, 7);
  EXPECT_EQ(wgpuTextureGetFormat(depth.texture.get()), WGPUTextureFormat_Depth24PlusStencil8);
  EXPECT_EQ(wgpuTextureGetUsage(depth.texture.get()), WGPUTextureUsage_RenderAttachment);
  EXPECT_EQ(wgpuTextureGetWidth(depth.texture.get()), 1u);
  EXPECT_EQ(wgpuTextureGetHeight(depth.texture.get()), 7u);
  EXPECT_EQ(wgpuTextureGetSampleCount(depth.texture.get()), 4u);
  // The recorded size must be the raised one, matching the texture rather than the request.
  EXPECT_EQ(depth.width, 1u);
  EXPECT_EQ(depth.height, 7u);
  EXPECT_TRUE(depth.view);
  // A sample count of 0 is raised to 1; the export maker always uses one sample.
  EXPECT_EQ(wgpuTextureGetSampleCount(WgpuBackend::create_depth_with_size(device, 0, 2, 2).texture.get()), 1u);
  EXPECT_EQ(wgpuTextureGetSampleCount(
                WgpuBackend::create_depth_with_size_sample1(device, 3, 3).texture.get()),
            1u);
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(WgpuBackend, ContextSetAndResizedRemakesTheDepthTexture) {
  WgpuBackend backend;
  EXPECT_EQ(backend.gpu_context(), nullptr);
  EXPECT_EQ(backend.gpu_context_mut(), nullptr);
  EXPECT_FALSE(backend.depth());
  backend.resize(300, 200);  // no context: nothing happens
  EXPECT_FALSE(backend.depth());

  GpuContext context = GpuContext::for_board(test_gpu());
  // Differs from the WebGPU value that for_board gives, so the check below proves that the backend
  // reports what its context holds.
  context.backend = gpu::Backend::WebGL2;
  backend.set_gpu_context(std::move(context));
  ASSERT_NE(backend.gpu_context(), nullptr);
  EXPECT_EQ(backend.backend(), gpu::Backend::WebGL2);
  // Setting the context makes the depth texture at once, at the context's 1280 x 720, without
  // waiting for a frame.
  ASSERT_TRUE(backend.depth());
  EXPECT_EQ(backend.depth()->width, 1280u);
  EXPECT_EQ(backend.depth()->height, 720u);

  backend.resize(300, 200);
  EXPECT_EQ(backend.gpu_context()->config.width, 300u);
  EXPECT_EQ(backend.depth()->width, 300u);
  EXPECT_EQ(backend.depth()->height, 200u);
  // A zero side leaves both the configuration and the depth texture at 300 x 200.
  backend.resize(0, 100);
  EXPECT_EQ(backend.gpu_context()->config.width, 300u);
  EXPECT_EQ(backend.depth()->height, 200u);
}

TEST(WgpuBackend, TextureFrameClearsTheTarget) {
  WgpuBackend backend = backend_with_context();
  OffscreenTarget target(test_gpu(), 6, 4);
  auto frame = backend.begin_texture_frame_clear(target.colour(), 6, 4, {1.0, 0.0, 0.0, 1.0});
  // Asserted rather than expected, since the lines below dereference the frame.
  ASSERT_TRUE(frame) << to_string(frame.error());
  EXPECT_EQ(frame->width, 6u);
  EXPECT_EQ(frame->height, 4u);
  EXPECT_EQ(frame->draw_calls, 0u);
  EXPECT_TRUE(frame->target_view);
  EXPECT_EQ(wgpuTextureGetWidth(frame->depth.texture.get()), 6u);
  // The pass has one sample per pixel, and the depth attachment must agree with the colour target
  // in size and sample count.
  EXPECT_EQ(wgpuTextureGetSampleCount(frame->depth.texture.get()), 1u);
  backend.end_texture_frame(std::move(*frame));
  // Pixel (5, 3) is the last of the 6 x 4 target, so the clear must have reached the far corner.
  // Red at 1.0 is 255 with or without sRGB encoding.
  EXPECT_EQ(pixel(target, 5, 3), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));

  // The stored clear colour, sRGB-encoded by the target.
  backend.set_clear_color({0.0, 0.5, 0.0, 1.0});
  auto second = backend.begin_texture_frame(target.colour(), 6, 4);
  ASSERT_TRUE(second);
  backend.end_texture_frame(std::move(*second));
  // Linear 0.5 encodes to about 0.735 in sRGB, and 0.735 x 255 rounds to 188. A value of 128 would
  // mean that the encoding was lost.
  EXPECT_EQ(pixel(target, 0, 0), (std::array<std::uint8_t, 4>{0, 188, 0, 255}));
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(WgpuBackend, ZeroSizedTextureFrameStillGetsADepthTexture) {
  WgpuBackend backend = backend_with_context();
  OffscreenTarget target(test_gpu(), 1, 1);
  // A frame of 0 x 0 is accepted here because its sides are raised to 1, which is just the size of
  // the target.
  auto frame = backend.begin_texture_frame(target.colour(), 0, 0);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->depth.width, 1u);
  EXPECT_EQ(frame->depth.height, 1u);
  EXPECT_EQ(wgpuTextureGetWidth(frame->depth.texture.get()), 1u);
  EXPECT_EQ(wgpuTextureGetHeight(frame->depth.texture.get()), 1u);
  backend.end_texture_frame(std::move(*frame));
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(WgpuBackend, TextureFrameOfAnotherSizeThanItsTargetIsRefused) {
  WgpuBackend backend = backend_with_context();
  OffscreenTarget target(test_gpu(), 6, 4);
  // One side too small, one too large, a zero side that is still wrong once raised to 1, and the
  // board size. A mismatch must be refused up front, as the depth texture takes the frame's size
  // and attachments of one pass have to be equally large.
  for (const auto& [w, h] : {std::pair{5u, 4u}, std::pair{6u, 5u}, std::pair{0u, 4u}, std::pair{1280u, 720u}}) {
    const auto frame = backend.begin_texture_frame(target.colour(), w, h);
    ASSERT_FALSE(frame) << w << " x " << h;
    // The message repeats the size as requested, so a width of 0 is shown as 0 and not as the
    // raised 1.
    EXPECT_EQ(frame.error().message, fmt::format("a texture frame of {} x {} does not fit its target of 6 x 4", w, h));
  }
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(WgpuBackend, TextureFramesKeepTheirDepthTextureBySize) {
  WgpuBackend backend = backend_with_context();
  OffscreenTarget big(test_gpu(), 8, 6), small(test_gpu(), 3, 2);
  // Runs one empty frame and returns its depth texture, so comparing two results tells whether the
  // backend reused it. The handle is copied out first because ending the frame consumes it.
  auto depth_of = [&](const OffscreenTarget& target) {
    auto frame = backend.begin_texture_frame(target.colour(), target.width(), target.height());
    EXPECT_TRUE(frame);
    if (!frame) return varkel_gpu::Texture{};
    auto texture = frame->depth.texture;
    backend.end_texture_frame(std::move(*frame));
    return texture;
  };
  const auto first = depth_of(big);
  // Two frames of the same size in a row share a depth texture; the next line shows that another
  // size does not.
  EXPECT_EQ(depth_of(small), depth_of(small));
  EXPECT_NE(depth_of(small), first);
  EXPECT_EQ(depth_of(big), first);  // interleaved sizes each keep theirs

  // Past the kept number of sizes the least recently used one goes.
  std::vector<OffscreenTarget> others;
  // The widths 10, 11 and so on all differ, so each target takes a place of its own. Together they
  // fill the limit and push out the texture kept for big.
  for (std::uint32_t i = 0; i < WgpuBackend::kKeptDepthTextures; ++i) others.emplace_back(test_gpu(), 10 + i, 2);
  for (const auto& other : others) (void)depth_of(other);
  EXPECT_NE(depth_of(big), first);

  const auto kept = depth_of(small);
  // Releasing drops the textures themselves, so the next frame of a known size gets a new one.
  backend.release_kept_depth();
  EXPECT_NE(depth_of(small), kept);
  backend.set_gpu_context(GpuContext::for_board(test_gpu()));
  EXPECT_NE(depth_of(small), kept);
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(WgpuBackend, WithoutAContextFramesFailAndNothingIsSubmitted) {
  WgpuBackend empty;
  OffscreenTarget target(test_gpu(), 2, 2);
  // Both kinds of frame need a context and report the same error value without one.
  EXPECT_EQ(empty.begin_texture_frame(target.colour(), 2, 2).error(), BackendError::no_gpu_context());
  EXPECT_EQ(empty.begin_frame().error(), BackendError::no_gpu_context());
  EXPECT_EQ(to_string(BackendError::no_gpu_context()), "no GPU context has been set");

  // A frame begun elsewhere and ended here is dropped: the target keeps its old contents.
  WgpuBackend with_context = backend_with_context();
  // Red is submitted first so that the target has known contents. If the later green frame were
  // submitted after all, the pixel would change.
  auto clear_red = with_context.begin_texture_frame_clear(target.colour(), 2, 2, {1.0, 0.0, 0.0, 1.0});
  ASSERT_TRUE(clear_red);
  with_context.end_texture_frame(std::move(*clear_red));
  auto clear_green = with_context.begin_texture_frame_clear(target.colour(), 2, 2, {0.0, 1.0, 0.0, 1.0});
  ASSERT_TRUE(clear_green);
  // The frame comes from a backend with a context but ends in one without, which has no queue to
  // submit it to.
  empty.end_texture_frame(std::move(*clear_green));
  EXPECT_EQ(pixel(target, 1, 1), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

// Having a context is not enough for begin_frame; a missing surface gets its own error, distinct
// from the missing context above.
TEST(WgpuBackend, HeadlessContextHasNoSurface) {
  WgpuBackend backend = backend_with_context();
  const auto frame = backend.begin_frame();
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error(), BackendError::text("headless context has no surface"));
}

// A window surface that hands out a texture of its own.
class FakeSurface final : public gpu::Surface {
 public:
  FakeSurface(varkel_gpu::Gpu& gpu, std::uint32_t width, std::uint32_t height)
      : target_(gpu, width, height) {}
  void configure(const varkel_gpu::Device&, const gpu::SurfaceConfiguration& config) override {
    configured.push_back({config.width, config.height});
  }
  // Hands out the same texture on each call, so a test can read the frame back after it was
  // presented. The status comes from the public field, which lets a test choose the outcome of the
  // next acquisition.
  gpu::SurfaceTexture current_texture() override { return {target_.colour(), status}; }
  void present() override { ++presented; }

  const OffscreenTarget& target() const { return target_; }
  gpu::SurfaceTextureStatus status = gpu::SurfaceTextureStatus::SuccessOptimal;
  // One entry for each configure call, in order, so unwanted reconfigurations show up as well as
  // missing ones.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> configured;
  int presented = 0;

 private:
  OffscreenTarget target_;
};

TEST(WgpuBackend, SurfaceFrameClearsPresentsAndReusesItsDepth) {
  auto surface = std::make_shared<FakeSurface>(test_gpu(), 5, 3);
  GpuContext context = GpuContext::for_board(test_gpu());
  context.surface = surface;
  WgpuBackend backend;
  backend.set_gpu_context(std::move(context));
  backend.set_clear_color({0.0, 0.0, 1.0, 1.0});

  auto frame = backend.begin_frame();
  ASSERT_TRUE(frame) << to_string(frame.error());
  // The context still says 1280 x 720, so a frame of 5 x 3 proves that the size is read from the
  // acquired texture. The depth texture is remade to match it.
  EXPECT_EQ(frame->width, 5u);
  EXPECT_EQ(frame->height, 3u);
  // With a sample count of 1 the pass draws straight into the surface texture, and no multisampled
  // texture is needed.
  EXPECT_FALSE(frame->multisample_view);
  ASSERT_TRUE(backend.depth());
  EXPECT_EQ(backend.depth()->width, 5u);
  EXPECT_EQ(frame->depth_view, backend.depth()->view);
  backend.end_frame(std::move(*frame));
  // Ending a surface frame also presents it, exactly once.
  EXPECT_EQ(surface->presented, 1);
  EXPECT_EQ(pixel(surface->target(), 4, 2), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));

  // Keeping this view alive while comparing means that a new one can't turn up under the same
  // handle.
  const auto depth_view = backend.depth()->view;
  auto again = backend.begin_frame();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->depth_view, depth_view);  // same size: kept
  backend.end_frame(std::move(*again));
  EXPECT_EQ(surface->presented, 2);

  // A resize reconfigures the surface; a zero side does not.
  backend.resize(8, 6);
  backend.resize(0, 6);
  // The single entry also shows that neither setting the context nor beginning a frame configures
  // the surface.
  EXPECT_EQ(surface->configured, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{8, 6}}));
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(WgpuBackend, FailedAcquisitionReportsTheStatus) {
  auto surface = std::make_shared<FakeSurface>(test_gpu(), 2, 2);
  GpuContext context = GpuContext::for_board(test_gpu());
  context.surface = surface;
  WgpuBackend backend;
  backend.set_gpu_context(std::move(context));
  // Each failing status must come through as its own text, so that a caller can tell a lost
  // surface from a timeout.
  for (const auto& [status, text] : {std::pair{gpu::SurfaceTextureStatus::Timeout, "Timeout"},
                                    std::pair{gpu::SurfaceTextureStatus::Outdated, "Outdated"},
                                    std::pair{gpu::SurfaceTextureStatus::Lost, "Lost"},
                                    std::pair{gpu::SurfaceTextureStatus::Error, "Error"}}) {
    surface->status = status;
    EXPECT_EQ(backend.begin_frame().error(), BackendError::text(text));
  }
  // A suboptimal texture can still be drawn to, so it counts as a success and yields a frame.
  surface->status = gpu::SurfaceTextureStatus::SuccessSuboptimal;
  auto frame = backend.begin_frame();
  EXPECT_TRUE(frame);
  backend.end_frame(std::move(*frame));
}

}  // namespace
}  // namespace varkel_renderer::backend
