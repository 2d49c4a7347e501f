/*
 * Records and submits WebGPU frames for two kinds of target, the window's surface and textures
 * given by the caller. A surface frame is acquired and cleared with its depth texture, handed out
 * with an open encoder for the caller's passes, then submitted and presented. Texture frames pass
 * one common size check and borrow a depth texture from a small cache; they are either cleared at
 * once or carry a clear colour that the first opened pass uses up. Both kinds need a context set
 * first: without one, beginning a frame returns an error, and ending one submits nothing.
 */
#include <varkel_renderer/backend.hpp>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace varkel_renderer::backend {
namespace {

using varkel_gpu::string_view;

// Zero sizes and sample counts are raised to 1, because WebGPU refuses a texture without extent.
// The recorded width and height are the raised ones, so whoever looks for a matching depth texture
// must raise its own size before comparing.
DepthTexture make_depth(const varkel_gpu::Device& device, const char* label,
                        std::uint32_t sample_count, std::uint32_t width, std::uint32_t height) {
  DepthTexture depth;
  depth.width = std::max(width, 1u);
  depth.height = std::max(height, 1u);
  depth.texture = varkel_gpu::create_texture_2d(device, {.label = label,
                                                        .width = depth.width,
                                                        .height = depth.height,
                                                        .format = WGPUTextureFormat_Depth24PlusStencil8,
                                                        .usage = WGPUTextureUsage_RenderAttachment,
                                                        .sample_count = std::max(sample_count, 1u)});
  depth.view = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(depth.texture.get(), nullptr));
  return depth;
}

varkel_gpu::CommandEncoder make_encoder(const varkel_gpu::Device& device, std::string_view label) {
  const WGPUCommandEncoderDescriptor descriptor{nullptr, string_view(label)};
  return varkel_gpu::CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(device.get(), &descriptor));
}

// A pass into the target and the depth texture that stores both; with a colour it first
// clears the target to it, depth to 1 and stencil to 0, else it keeps what they hold.
varkel_gpu::RenderPassEncoder begin_pass(const varkel_gpu::CommandEncoder& encoder, std::string_view label,
                                         const varkel_gpu::TextureView& target, const varkel_gpu::TextureView& depth,
                                         std::optional<WGPUColor> clear) {
  // Colour, depth and stencil share one load operation, so a pass either starts all three afresh
  // or continues all three.
  const WGPULoadOp load = clear ? WGPULoadOp_Clear : WGPULoadOp_Load;
  const WGPURenderPassColorAttachment colour_attachment{
      .nextInChain = nullptr,
      .view = target.get(),
      .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
      .resolveTarget = nullptr,
      .loadOp = load,
      .storeOp = WGPUStoreOp_Store,
      .clearValue = clear.value_or(WGPUColor{0.0, 0.0, 0.0, 0.0}),
  };
  // Depth and stencil are stored as well as colour, because the later passes of a frame load them;
  // discarding them would lose the clear.
  const WGPURenderPassDepthStencilAttachment depth_attachment{
      .nextInChain = nullptr,
      .view = depth.get(),
      .depthLoadOp = load,
      .depthStoreOp = WGPUStoreOp_Store,
      .depthClearValue = 1.0f,
      .depthReadOnly = 0,
      .stencilLoadOp = load,
      .stencilStoreOp = WGPUStoreOp_Store,
      .stencilClearValue = 0,
      .stencilReadOnly = 0,
  };
  const WGPURenderPassDescriptor descriptor{
      .nextInChain = nullptr,
      .label = string_view(label),
      .colorAttachmentCount = 1,
      .colorAttachments = &colour_attachment,
      .depthStencilAttachment = &depth_attachment,
      .occlusionQuerySet = nullptr,
      .timestampWrites = nullptr,
  };
  return varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
}

// A pass that only clears; a debug group of its label encloses it, so that a validation
// error names it.
void clear_pass(const varkel_gpu::CommandEncoder& encoder, const char* label,
                const varkel_gpu::TextureView& target, const varkel_gpu::TextureView& depth,
                WGPUColor colour) {
  // The group is opened and closed on the encoder, so the pass must end before the pop: an encoder
  // takes no commands of its own while a pass is open.
  wgpuCommandEncoderPushDebugGroup(encoder.get(), string_view(label));
  const auto pass = begin_pass(encoder, label, target, depth, colour);
  wgpuRenderPassEncoderEnd(pass.get());
  wgpuCommandEncoderPopDebugGroup(encoder.get());
}

// Finishing the encoder closes it, so every pass must have ended before this and nothing can be
// recorded afterwards.
void submit(const gpu::GpuContext& context, const varkel_gpu::CommandEncoder& encoder) {
  const auto commands =
      varkel_gpu::CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr));
  const WGPUCommandBuffer raw = commands.get();
  wgpuQueueSubmit(context.queue.get(), 1, &raw);
}

}  // namespace

std::string to_string(const BackendError& error) {
  if (error.kind == BackendError::Kind::NoGpuContext) return "no GPU context has been set";
  return error.message;
}

DepthTexture WgpuBackend::create_depth(const gpu::GpuContext& context) {
  return create_depth_with_size(context.device, context.sample_count, context.config.width,
                                context.config.height);
}

DepthTexture WgpuBackend::create_depth_with_size(const varkel_gpu::Device& device,
                                                 std::uint32_t sample_count, std::uint32_t width,
                                                 std::uint32_t height) {
  return make_depth(device, "depth_stencil_texture", sample_count, width, height);
}

// Single-sampled whatever the context's sample count, since all attachments of a pass must agree
// on it; a texture frame's target must therefore be single-sampled too.
DepthTexture WgpuBackend::create_depth_with_size_sample1(const varkel_gpu::Device& device,
                                                         std::uint32_t width, std::uint32_t height) {
  return make_depth(device, "export_depth_texture", 1, width, height);
}

// The kept depth textures belong to the previous context's device, so they are dropped. The new
// context is moved from last, after its back end, device and configuration have been read.
void WgpuBackend::set_gpu_context(gpu::GpuContext context) {
  kind_ = context.backend;
  kept_depth_.clear();
  depth_ = create_depth(context);
  context_ = std::move(context);
}

void WgpuBackend::resize(std::uint32_t width, std::uint32_t height) {
  if (!context_) return;
  // The context goes first: the depth texture takes its size from the context's configuration, not
  // from the arguments.
  context_->resize(width, height);
  depth_ = create_depth(*context_);
}

std::expected<BackendFrame, BackendError> WgpuBackend::begin_frame() {
  if (!context_) return std::unexpected(BackendError::no_gpu_context());
  if (!context_->surface) return std::unexpected(BackendError::text("headless context has no surface"));
  gpu::SurfaceTexture acquired = context_->surface->current_texture();
  // A suboptimal surface can still be drawn to; every other status ends the frame here, before
  // anything is recorded, with the status as the error's text.
  if (acquired.status != gpu::SurfaceTextureStatus::SuccessOptimal &&
      acquired.status != gpu::SurfaceTextureStatus::SuccessSuboptimal)
    return std::unexpected(BackendError::text(std::string(gpu::to_string(acquired.status))));

  BackendFrame frame;
  frame.surface_texture = std::move(acquired.texture);
  frame.width = wgpuTextureGetWidth(frame.surface_texture.get());
  frame.height = wgpuTextureGetHeight(frame.surface_texture.get());
  frame.target_view =
      varkel_gpu::TextureView::adopt(wgpuTextureCreateView(frame.surface_texture.get(), nullptr));
  frame.encoder = make_encoder(context_->device, "render_encoder");
  // Attachments of one pass must have equal sizes, and the acquired texture decides. If it comes
  // as 1024 x 768 while the depth texture is 800 x 600, the depth texture is made anew.
  if (!depth_ || depth_->width != frame.width || depth_->height != frame.height)
    depth_ = create_depth_with_size(context_->device, context_->sample_count, frame.width, frame.height);
  frame.depth_view = depth_->view;
  clear_pass(frame.encoder, "clear_pass", frame.target_view, frame.depth_view, clear_colour_);
  return frame;
}

void WgpuBackend::end_frame(BackendFrame frame) {
  if (!context_) return;
  // The commands must be submitted before the surface is presented, or the image would be shown
  // without them.
  submit(*context_, frame.encoder);
  if (frame.surface_texture && context_->surface) context_->surface->present();
}

std::expected<TextureFrame, BackendError> WgpuBackend::begin_texture_frame(
    const varkel_gpu::Texture& target, std::uint32_t width, std::uint32_t height) {
  return begin_texture_frame_clear(target, width, height, clear_colour_);
}

// Looks up a single-sampled depth texture by size, making one on a miss. It uses the context
// unchecked, so the caller tests for one first. The reference points into the cache and may not
// outlive the next call, which can add or erase entries. A reused texture still holds an earlier
// frame's depth, so each frame has to clear it before drawing.
const DepthTexture& WgpuBackend::texture_frame_depth(std::uint32_t width, std::uint32_t height) {
  ++texture_frames_;
  const std::uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  for (KeptDepth& kept : kept_depth_) {
    if (kept.depth.width == w && kept.depth.height == h) {
      kept.last_used = texture_frames_;
      return kept.depth;
    }
  }
  // A full cache gives up the entry used longest ago: of entries stamped 4, 7 and 5, the one
  // stamped 4 goes. The stamps differ because the counter rises with each call.
  if (kept_depth_.size() == kKeptDepthTextures)
    kept_depth_.erase(std::ranges::min_element(kept_depth_, {}, &KeptDepth::last_used));
  kept_depth_.push_back({create_depth_with_size_sample1(context_->device, w, h), texture_frames_});
  return kept_depth_.back().depth;
}

std::expected<TextureFrame, BackendError> WgpuBackend::texture_frame(const varkel_gpu::Texture& target,
                                                                     std::uint32_t width, std::uint32_t height,
                                                                     std::string_view encoder_label) {
  if (!context_) return std::unexpected(BackendError::no_gpu_context());
  const std::uint32_t target_width = wgpuTextureGetWidth(target.get());
  const std::uint32_t target_height = wgpuTextureGetHeight(target.get());
  // The comparison uses the raised size, so 0 x 5 fits a target of 1 x 5, while 800 x 600 is
  // refused for a target of 800 x 601.
  if (std::max(width, 1u) != target_width || std::max(height, 1u) != target_height)
    return std::unexpected(BackendError::text(
        fmt::format("a texture frame of {} x {} does not fit its target of {} x {}", width, height,
                    target_width, target_height)));
  TextureFrame frame;
  frame.depth = texture_frame_depth(width, height);
  frame.encoder = make_encoder(context_->device, encoder_label);
  frame.target_view = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(target.get(), nullptr));
  // The size stays as requested, so it can be 0 where the depth texture's is 1.
  frame.width = width;
  frame.height = height;
  return frame;
}

std::expected<TextureFrame, BackendError> WgpuBackend::begin_texture_frame_clear(
    const varkel_gpu::Texture& target, std::uint32_t width, std::uint32_t height,
    WGPUColor colour) {
  auto frame = texture_frame(target, width, height, "texture_frame_encoder");
  // The clear is recorded immediately and none is left pending, so the caller's first pass already
  // loads the cleared contents.
  if (frame) clear_pass(frame->encoder, "texture_clear_pass", frame->target_view, frame->depth.view, colour);
  return frame;
}

std::expected<TextureFrame, BackendError> WgpuBackend::begin_composite_frame(const varkel_gpu::Texture& target,
                                                                            std::uint32_t width,
                                                                            std::uint32_t height) {
  auto frame = texture_frame(target, width, height, "composite_frame_encoder");
  // Only the colour is noted here; the first pass opened on the frame clears and draws in one,
  // which saves a separate clearing pass.
  if (frame) frame->clear_on_open = clear_colour_;
  return frame;
}

varkel_gpu::RenderPassEncoder open_pass(TextureFrame& frame, std::string_view label) {
  // Taking the colour out of the frame makes just the first pass clear. A second pass finds none
  // and keeps what the first one drew.
  const std::optional<WGPUColor> clear = std::exchange(frame.clear_on_open, std::nullopt);
  return begin_pass(frame.encoder, label, frame.target_view, frame.depth.view, clear);
}

void WgpuBackend::end_texture_frame(TextureFrame frame) {
  // A frame whose clearing pass never came still shows its clear colour.
  if (frame.clear_on_open) wgpuRenderPassEncoderEnd(open_pass(frame, "texture_clear_pass").get());
  if (context_) submit(*context_, frame.encoder);
}

}  // namespace varkel_renderer::backend
