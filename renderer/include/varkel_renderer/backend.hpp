#pragma once
// The one way render plugins reach the GPU: a back end that owns the context, the clear
// colour and a depth texture, and opens and submits frames.
#include <cstdint>
#include <expected>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include <varkel_renderer/gpu_context.hpp>

namespace varkel_renderer::backend {

struct BackendError {
  enum class Kind : std::uint8_t { NoGpuContext, Message };
  Kind kind = Kind::NoGpuContext;
  std::string message;  // for Message only

  [[nodiscard]] static BackendError no_gpu_context() { return {}; }
  [[nodiscard]] static BackendError text(std::string message) {
    return {Kind::Message, std::move(message)};
  }
  friend bool operator==(const BackendError&, const BackendError&) = default;
};

// "no GPU context has been set", or the message.
[[nodiscard]] std::string to_string(const BackendError& error);

struct DepthTexture {
  varkel_gpu::Texture texture;
  varkel_gpu::TextureView view;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A frame presented to a window surface.
struct BackendFrame {
  varkel_gpu::CommandEncoder encoder;
  varkel_gpu::Texture surface_texture;  // the texture to present
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  varkel_gpu::TextureView multisample_view;  // none
  varkel_gpu::TextureView depth_view;
  varkel_gpu::TextureView target_view;
  std::uint32_t draw_calls = 0;
};

// A frame drawn into an offscreen texture; it owns its depth texture.
struct TextureFrame {
  varkel_gpu::CommandEncoder encoder;
  varkel_gpu::TextureView target_view;
  DepthTexture depth;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t draw_calls = 0;
  // The colour the next pass opened with open_pass clears the target to (depth to 1, stencil
  // to 0) instead of keeping what it holds; that pass takes it.
  std::optional<WGPUColor> clear_on_open;
};

// A render pass into the frame's target and depth texture, storing both: it keeps what they
// hold, or clears them when the frame has a clear pending.
[[nodiscard]] varkel_gpu::RenderPassEncoder open_pass(TextureFrame& frame, std::string_view label);

// What plugins draw through; the runtime loop owns the WebGPU back end as its concrete type.
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;

  // The kind of the last context set.
  [[nodiscard]] virtual gpu::Backend backend() const = 0;
  // None until a context is set.
  [[nodiscard]] virtual const gpu::GpuContext* gpu_context() const = 0;
  [[nodiscard]] virtual gpu::GpuContext* gpu_context_mut() = 0;
  virtual void set_gpu_context(gpu::GpuContext context) = 0;
  [[nodiscard]] virtual std::expected<BackendFrame, BackendError> begin_frame() = 0;
  virtual void end_frame(BackendFrame frame) = 0;
  virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
  virtual void set_clear_color(WGPUColor colour) = 0;
};

class WgpuBackend final : public RenderBackend {
 public:
  // A depth texture for the context's size and multisample count ("depth_stencil_texture").
  [[nodiscard]] static DepthTexture create_depth(const gpu::GpuContext& context);
  [[nodiscard]] static DepthTexture create_depth_with_size(const varkel_gpu::Device& device,
                                                           std::uint32_t sample_count,
                                                           std::uint32_t width, std::uint32_t height);
  // One sample, labelled "export_depth_texture": the depth of texture frames.
  [[nodiscard]] static DepthTexture create_depth_with_size_sample1(const varkel_gpu::Device& device,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height);

  [[nodiscard]] gpu::Backend backend() const override { return kind_; }
  [[nodiscard]] const gpu::GpuContext* gpu_context() const override {
    return context_ ? &*context_ : nullptr;
  }
  [[nodiscard]] gpu::GpuContext* gpu_context_mut() override { return context_ ? &*context_ : nullptr; }
  void set_gpu_context(gpu::GpuContext context) override;
  [[nodiscard]] std::expected<BackendFrame, BackendError> begin_frame() override;
  void end_frame(BackendFrame frame) override;
  void resize(std::uint32_t width, std::uint32_t height) override;
  void set_clear_color(WGPUColor colour) override { clear_colour_ = colour; }

  // A frame drawn into mip level 0 of `target`, cleared with the stored clear colour. Its
  // depth texture ("export_depth_texture", one sample, each side at least 1) is kept across
  // frames of the same size. A size that, so raised, is not the target's is refused: the
  // frame's passes would fail.
  [[nodiscard]] std::expected<TextureFrame, BackendError> begin_texture_frame(
      const varkel_gpu::Texture& target, std::uint32_t width, std::uint32_t height);
  [[nodiscard]] std::expected<TextureFrame, BackendError> begin_texture_frame_clear(
      const varkel_gpu::Texture& target, std::uint32_t width, std::uint32_t height,
      WGPUColor colour);
  // The same frame whose first pass clears the target with the stored clear colour instead of
  // a pass of its own; its encoder "composite_frame_encoder".
  [[nodiscard]] std::expected<TextureFrame, BackendError> begin_composite_frame(const varkel_gpu::Texture& target,
                                                                               std::uint32_t width,
                                                                               std::uint32_t height);
  // Submits the frame's commands; without a context they are dropped unsubmitted.
  void end_texture_frame(TextureFrame frame);
  [[nodiscard]] WGPUColor clear_color() const { return clear_colour_; }

  [[nodiscard]] const std::optional<DepthTexture>& depth() const { return depth_; }

  // Lets go of the depth textures kept for texture frames; the next frames make new ones.
  // Setting a context does this too, as the kept ones belong to the old device.
  void release_kept_depth() { kept_depth_.clear(); }

  // How many sizes of depth texture are kept for texture frames: the target, the drag
  // cache's snapshot, and room for a resize.
  static constexpr std::size_t kKeptDepthTextures = 4;

 private:
  struct KeptDepth {
    DepthTexture depth;
    std::uint64_t last_used = 0;
  };
  [[nodiscard]] const DepthTexture& texture_frame_depth(std::uint32_t width, std::uint32_t height);
  [[nodiscard]] std::expected<TextureFrame, BackendError> texture_frame(const varkel_gpu::Texture& target,
                                                                       std::uint32_t width, std::uint32_t height,
                                                                       std::string_view encoder_label);

  WGPUColor clear_colour_{0.0, 0.0, 0.0, 0.0};
  std::optional<DepthTexture> depth_;
  std::vector<KeptDepth> kept_depth_;
  std::uint64_t texture_frames_ = 0;
  std::optional<gpu::GpuContext> context_;
  gpu::Backend kind_ = gpu::Backend::WebGPU;
};

}  // namespace varkel_renderer::backend
