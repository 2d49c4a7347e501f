/*
 * Runs a test's draw callback inside a single render pass and returns the pixels as an image. The
 * constructor settles the backend and the view; a test then builds its renderer from the context
 * and the camera's layout and finishes its uploads before calling draw, which opens the pass,
 * records, submits and reads back in one go. Each draw makes its own target, so nothing carries
 * over from an earlier image.
 */
#pragma once
// One render pass of the text GPU tests: an offscreen sRGB target cleared to white, a shared
// camera at one pixel per unit, and the draws the test records; read back after submit.
#include <functional>

#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>

namespace varkel_plugin_text_element::testing {

struct TextGpuPass {
  // Members are built in this order: the context needs the board, and the camera needs the
  // context's device and queue.
  varkel_gpu::Gpu& gpu = varkel_gpu::harness::test_gpu();
  varkel_renderer::gpu::GpuContext context;
  varkel_renderer::runtime::SharedCameraResources camera;

  TextGpuPass(varkel_renderer::gpu::Backend backend, const varkel_renderer::camera::Camera& view)
      : context(varkel_renderer::gpu::GpuContext::for_board(gpu)),
        camera(varkel_renderer::runtime::SharedCameraResources::create(context.device, context.queue)) {
    context.backend = backend;
    camera.update(context.queue, view);
  }

  varkel_gpu::RgbaImage draw(std::uint32_t width, std::uint32_t height,
                             const std::function<void(WGPURenderPassEncoder)>& record) {
    varkel_gpu::harness::OffscreenTarget target(gpu, width, height);
    const auto encoder =
        varkel_gpu::CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(context.device.get(), nullptr));
    const WGPURenderPassColorAttachment colour{nullptr, target.colour_view().get(), WGPU_DEPTH_SLICE_UNDEFINED,
                                               nullptr, WGPULoadOp_Clear, WGPUStoreOp_Store, {1, 1, 1, 1}};
    // Depth starts at 1 and stencil at 0, so a pipeline that tests the stencil for equality with 1
    // draws nothing.
    const WGPURenderPassDepthStencilAttachment depth{nullptr, target.depth_view().get(), WGPULoadOp_Clear,
                                                     WGPUStoreOp_Store, 1.0f, 0, WGPULoadOp_Clear, WGPUStoreOp_Store,
                                                     0, 0};
    const WGPURenderPassDescriptor descriptor{nullptr, {nullptr, WGPU_STRLEN}, 1, &colour, &depth, nullptr, nullptr};
    const auto pass =
        varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    record(pass.get());
    wgpuRenderPassEncoderEnd(pass.get());
    varkel_gpu::submit(gpu, varkel_gpu::CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr)));
    auto image = target.read();
    // These checks fail the test without stopping it; after a failed read the caller gets an empty
    // image.
    EXPECT_TRUE(image);
    EXPECT_TRUE(gpu.take_errors().empty());
    return image ? *image : varkel_gpu::RgbaImage{};
  }
};

}  // namespace varkel_plugin_text_element::testing
