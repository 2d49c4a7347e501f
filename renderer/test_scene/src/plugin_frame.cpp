/*
 * Turns loose render items into ordered batches and plays them through plugins in a single render
 * pass. batches_of sorts and cuts the items; draw_batches opens a texture frame, hands each batch
 * to the plugins whose id matches, optionally lets every plugin draw overlays on top, and closes
 * the frame. Batches are drawn in the order given, so the sort decides what covers what.
 */
#include <varkel_renderer/test_scene/plugin_frame.hpp>

#include <algorithm>

namespace varkel_renderer::test_scene {

std::vector<runtime::RenderBatch> batches_of(std::vector<runtime::RenderItem> items) {
  // Items equal in layer and z keep the order they came in, which is also their paint order.
  std::stable_sort(items.begin(), items.end(), [](const runtime::RenderItem& a, const runtime::RenderItem& b) {
    return a.layer != b.layer ? a.layer < b.layer : a.z < b.z;
  });
  std::vector<runtime::RenderBatch> batches;
  for (const runtime::RenderItem& item : items) {
    // Only the latest batch is compared, so keys A, B, A make three batches; joining the two A
    // runs would move items across B. Layer and z are not compared, so one batch may span several
    // of them.
    if (batches.empty() || batches.back().plugin_id != item.plugin_id ||
        batches.back().batch_key != item.batch_key || batches.back().pass != item.pass) {
      // The z, sub_order and layer of a batch are those of its first item.
      batches.push_back({{}, item.plugin_id, item.z, item.batch_key, item.pass, item.sub_order, item.layer});
    }
    batches.back().items.push_back(item);
  }
  return batches;
}

std::expected<std::uint32_t, backend::BackendError> draw_batches(backend::WgpuBackend& backend,
                                                                 const FrameTarget& target,
                                                                 const camera::Camera& camera,
                                                                 const runtime::PreviewState& preview,
                                                                 std::span<runtime::RenderPlugin* const> plugins,
                                                                 std::span<const runtime::RenderBatch> batches,
                                                                 bool overlays,
                                                                 const runtime::ChildIndex* children) {
  auto frame = backend.begin_texture_frame_clear(*target.colour, target.width, target.height, target.clear);
  if (!frame) return std::unexpected(std::move(frame.error()));
  // Colour, depth and stencil are loaded because the frame was already cleared when it was opened.
  // The depth slice stays undefined, as WebGPU requires for a view that is not 3D.
  const WGPURenderPassColorAttachment colour{nullptr, frame->target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED,
                                             nullptr, WGPULoadOp_Load, WGPUStoreOp_Store,
                                             {0.0, 0.0, 0.0, 0.0}};
  const WGPURenderPassDepthStencilAttachment depth{nullptr, frame->depth.view.get(), WGPULoadOp_Load,
                                                   WGPUStoreOp_Store, 0.0f, 0, WGPULoadOp_Load,
                                                   WGPUStoreOp_Store, 0, 0};
  const WGPURenderPassDescriptor descriptor{nullptr, varkel_gpu::string_view("test_plugin_pass"), 1, &colour,
                                            &depth, nullptr, nullptr};
  runtime::RenderContext context{
      .pass = varkel_gpu::RenderPassEncoder::adopt(
          wgpuCommandEncoderBeginRenderPass(frame->encoder.get(), &descriptor)),
      .camera = camera,
      .draw_calls = frame->draw_calls,
      .width = target.width,
      .height = target.height,
      .preview = preview,
      .camera_bind_group = {},
      .scale_factor = 1.0f,
      .children = children,
  };
  for (const runtime::RenderBatch& batch : batches) {
    for (runtime::RenderPlugin* plugin : plugins) {
      // A batch that matches no plugin draws nothing, and plugins sharing an id would each render
      // it.
      if (plugin->id() == batch.plugin_id) plugin->render(backend, batch, context);
    }
  }
  if (overlays) {
    // As the runtime does: a batch may leave a scissor behind.
    for (runtime::RenderPlugin* plugin : plugins) {
      wgpuRenderPassEncoderSetScissorRect(context.pass.get(), 0, 0, target.width, target.height);
      plugin->render_overlays(backend, context);
    }
  }
  // WebGPU does not let a command encoder finish while a pass on it is still open, so the pass
  // ends before the frame does.
  wgpuRenderPassEncoderEnd(context.pass.get());
  // Read the count now, since the frame is moved away on the next line.
  const std::uint32_t draws = frame->draw_calls;
  backend.end_texture_frame(std::move(*frame));
  return draws;
}

}  // namespace varkel_renderer::test_scene
