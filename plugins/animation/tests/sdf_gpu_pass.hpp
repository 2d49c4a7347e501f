/*
 * Turns lists of curve points and paint settings into a BakedComposition, draws it with
 * SdfPipeline and hands back the texels for a test to inspect. Shapes are given in the unit
 * square, which the single instance stretches over the whole target. The composition is built on
 * the CPU first; a pass object then keeps the camera and pipeline for repeated draws, while each
 * draw makes its own textures and GPU copy of the composition.
 */
#pragma once
// Baked frames drawn by the animation pipeline alone: hand-made records in one frame, one
// instance over a small RGBA8 target read back unchanged (no sRGB step), on either back end.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_plugin_animation/renderer_sdf/pipeline.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>

namespace varkel_plugin_animation::renderer_sdf::testing {

// A record and the points of its quadratic curves (three a curve).
struct Record {
  // The size must be a multiple of three, since curve offsets are found by dividing point counts
  // by 3.
  std::vector<Vec2> points;
  // Its curve_start and curve_count are overwritten by one_frame, so callers set only the paint
  // and matte fields.
  PathGpu path;
};

// A control point halfway between the ends makes the quadratic curve a straight segment.
inline std::vector<Vec2> line(Vec2 a, Vec2 b) { return {a, {(a.x + b.x) / 2, (a.y + b.y) / 2}, b}; }

// A closed axis-aligned rectangle, clockwise on screen.
inline std::vector<Vec2> rectangle(float x0, float y0, float x1, float y1) {
  // Ends up with 12 points, four curves of three; each corner is stored twice, as the end of one
  // edge and the start of the next. Two nested rectangles wind the same way, so the inner area has
  // winding 2: filled under non-zero, a hole under even-odd.
  std::vector<Vec2> points;
  for (const auto& edge : {line({x0, y0}, {x1, y0}), line({x1, y0}, {x1, y1}), line({x1, y1}, {x0, y1}),
                           line({x0, y1}, {x0, y0})}) {
    points.insert(points.end(), edge.begin(), edge.end());
  }
  return points;
}

// The colour has alpha already multiplied in: half-transparent white is {0.5, 0.5, 0.5, 0.5} and
// reads back as 128 in each channel. Rule 0 is non-zero and 1 is even-odd.
inline PathGpu fill(std::array<float, 4> color, std::uint32_t fill_rule = 0) {
  PathGpu path;
  path.color = color;
  path.fill_rule = fill_rule;
  return path;
}

// The width is in units of the unit square: 0.2 on a 64-pixel target is 12.8 pixels.
inline PathGpu stroke(std::array<float, 4> color, float width, std::uint32_t cap) {
  PathGpu path;
  path.color = color;
  path.stroke_width = width;
  path.line_cap = cap;
  return path;
}

// Whether record i is listed in cell (gx, gy).
using Listed = std::function<bool(std::uint32_t record, std::uint32_t gx, std::uint32_t gy)>;

// One frame of the records, each listed in every cell unless told otherwise.
inline BakedComposition one_frame(const std::vector<Record>& records, const Listed& listed = {}) {
  BakedComposition baked;
  baked.width = 100.0f;
  baked.height = 100.0f;
  for (const Record& record : records) {
    PathGpu path = record.path;
    // Counted in curves, not points, and taken before this record's points are appended: after one
    // rectangle of 12 points the next record starts at curve 4.
    path.curve_start = static_cast<std::int32_t>(baked.curves.size() / 3);
    path.curve_count = static_cast<std::int32_t>(record.points.size() / 3);
    baked.curves.insert(baked.curves.end(), record.points.begin(), record.points.end());
    baked.paths.push_back(path);
  }
  baked.frames.push_back({0, static_cast<std::int32_t>(records.size()), 0, 0});
  // Holds one list per cell, a count followed by record indexes. Offsets in the grid's first
  // kGridCells entries count from the start of this data, not of the grid: with one record listed
  // everywhere the lists are {1, 0} and the offsets 0, 2, 4 and so on.
  std::vector<std::uint32_t> data;
  baked.grid.resize(kGridCells);
  for (std::uint32_t cell = 0; cell < kGridCells; ++cell) {
    baked.grid[cell] = static_cast<std::uint32_t>(data.size());
    // Kept as an index because the push_back calls below may move the vector's storage.
    const std::size_t count_at = data.size();
    data.push_back(0);
    for (std::uint32_t i = 0; i < records.size(); ++i) {
      // Cells run row by row, so the remainder is the column and the quotient the row. An empty
      // function lists every record everywhere.
      if (listed && !listed(i, cell % kGridSide, cell / kGridSide)) continue;
      data.push_back(i);
      ++data[count_at];
    }
  }
  baked.grid.insert(baked.grid.end(), data.begin(), data.end());
  return baked;
}

// Members are initialised in the order they are declared: the context needs gpu and the camera
// needs the context's device, so that order must stay.
struct SdfPass {
  static constexpr std::uint32_t kSide = 64;
  std::uint32_t side = kSide;
  varkel_gpu::Gpu& gpu = varkel_gpu::harness::test_gpu();
  varkel_renderer::gpu::GpuContext context;
  varkel_renderer::runtime::SharedCameraResources camera;
  // Empty when creation failed; draw then returns an empty image.
  std::optional<SdfPipeline> pipeline;

  explicit SdfPass(varkel_renderer::gpu::Backend backend, std::uint32_t side_pixels = kSide)
      : side(side_pixels),
        context(varkel_renderer::gpu::GpuContext::for_board(gpu)),
        camera(varkel_renderer::runtime::SharedCameraResources::create(context.device, context.queue)) {
    // Backend and format must be set before the pipeline is created from this context.
    context.backend = backend;
    context.config.format = WGPUTextureFormat_RGBA8Unorm;
    // World units are pixels, (0, 0) the target's top-left corner.
    const auto extent = static_cast<float>(side);
    camera.update(context.queue, {extent, extent, extent / 2.0f, extent / 2.0f, 1.0f});
    auto made = SdfPipeline::create(context, camera.layout);
    // Not an ASSERT, which returns from the function and cannot be used in a constructor.
    EXPECT_TRUE(made);
    if (made) pipeline = std::move(*made);
  }

  // A baked frame of the composition drawn over the whole target, cleared to transparent black.
  varkel_gpu::TexelImage draw(const BakedComposition& baked, std::uint32_t frame_index = 0) {
    namespace harness = varkel_gpu::harness;
    auto composition = create_composition_gpu(baked, context);
    EXPECT_TRUE(composition);
    if (!composition || !pipeline) return {};
    pipeline->bind_composition(context, *composition);
    const auto extent = static_cast<float>(side);
    const SdfAnimationInstance instance{{0, 0}, {extent, extent}, frame_index, 0.0f, {}};
    pipeline->upload_instances(context, {&instance, 1});
    // CopySrc is what allows the texels to be copied out after the pass.
    const auto colour = harness::make_texture(gpu, side, side, WGPUTextureFormat_RGBA8Unorm,
                                              WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
                                              "animation-test-colour");
    // WebGPU requires a pass to have the attachment formats its pipeline was made with, so depth
    // is attached although it is never read back.
    const auto depth = harness::make_texture(gpu, side, side, WGPUTextureFormat_Depth24PlusStencil8,
                                             WGPUTextureUsage_RenderAttachment, "animation-test-depth");
    const auto colour_view = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(colour.get(), nullptr));
    const auto depth_view = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(depth.get(), nullptr));
    const auto encoder =
        varkel_gpu::CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(context.device.get(), nullptr));
    const WGPURenderPassColorAttachment colour_attachment{nullptr,          colour_view.get(), WGPU_DEPTH_SLICE_UNDEFINED,
                                                          nullptr,          WGPULoadOp_Clear,  WGPUStoreOp_Store,
                                                          {0, 0, 0, 0}};
    const WGPURenderPassDepthStencilAttachment depth_attachment{
        nullptr, depth_view.get(), WGPULoadOp_Clear, WGPUStoreOp_Store, 1.0f, 0, WGPULoadOp_Clear,
        WGPUStoreOp_Store, 0, 0};
    const WGPURenderPassDescriptor descriptor{nullptr, {nullptr, WGPU_STRLEN}, 1, &colour_attachment,
                                              &depth_attachment, nullptr, nullptr};
    const auto pass =
        varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    pipeline->draw(pass.get(), camera.bind_group, *composition, 0, 1);
    // The pass has to end before the encoder can be finished into a command buffer.
    wgpuRenderPassEncoderEnd(pass.get());
    varkel_gpu::submit(gpu, varkel_gpu::CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr)));
    auto image = varkel_gpu::read_texture(gpu, colour);
    EXPECT_TRUE(image);
    // WebGPU reports invalid calls as device errors, not return values, so a bad draw could
    // otherwise pass for an empty picture.
    EXPECT_TRUE(gpu.take_errors().empty());
    return image ? std::move(*image) : varkel_gpu::TexelImage{};
  }
};

// The texel under a point of the unit square.
inline std::array<std::uint8_t, 4> at(const varkel_gpu::TexelImage& image, float u, float v) {
  // Truncates to a texel index: on 64 texels 0.5 gives 32, 0.96 gives 61 and 0.999 gives 63.
  // Coordinates must stay below 1, which would give 64, one past the edge.
  return varkel_gpu::harness::rgba_at(image, static_cast<std::uint32_t>(u * static_cast<float>(image.width)),
                                      static_cast<std::uint32_t>(v * static_cast<float>(image.height)));
}

}  // namespace varkel_plugin_animation::renderer_sdf::testing
