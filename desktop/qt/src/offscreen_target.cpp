#include <varkel_desktop_qt/offscreen_target.hpp>

#include <utility>

#include <varkel_base/log.hpp>
#include <varkel_gpu/image.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_editor/host/render_host.hpp>

namespace varkel_desktop_qt {

namespace {

void warn(const char* what, const varkel_gpu::GpuError& error) {
  varkel_base::log::logger("varkel::desktop")->warn("{}: {}", what, varkel_gpu::to_string(error));
}

}  // namespace

OffscreenTarget::OffscreenTarget(std::shared_ptr<const varkel_gpu::Gpu> gpu)
    : gpu_(std::move(gpu)), ring_(*gpu_, 1) {}

std::optional<std::unique_ptr<OffscreenTarget>> OffscreenTarget::on_shared_gpu() {
  auto gpu = varkel_gpu::shared_gpu();
  if (!gpu) {
    warn("the board cannot be drawn", gpu.error());
    return std::nullopt;
  }
  return std::make_unique<OffscreenTarget>(std::move(*gpu));
}

void OffscreenTarget::make_targets(std::uint32_t width, std::uint32_t height, std::size_t count) {
  textures_.clear();
  drawn_.reset();
  for (std::size_t i = 0; i < count; ++i) {
    textures_.push_back(varkel_gpu::create_texture_2d(
        gpu_->device(), {.label = "board_offscreen",
                         .width = width,
                         .height = height,
                         .format = WGPUTextureFormat_RGBA8UnormSrgb,
                         .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding |
                                  WGPUTextureUsage_CopySrc}));
  }
}

void OffscreenTarget::draw(varkel_renderer::host::RenderHost& host, std::size_t index, std::uint32_t width,
                           std::uint32_t height) {
  if (index >= textures_.size()) return;
  if (host.runtime->gpu_context() == nullptr) {
    auto context = varkel_renderer::gpu::GpuContext::for_board(*gpu_);
    context.resize(width, height);
    host.set_gpu_context(std::move(context));
  }
  (void)host.render_to_texture(textures_[index], width, height);
  ++draws_;
  // The copy is queued behind the frame's commands; its bytes are taken when the frame is
  // published. A frame drawn and never published is dropped here.
  if (drawn_) {
    varkel_gpu::TexelImage dropped;
    (void)ring_.take(dropped);
    drawn_.reset();
  }
  if (auto submitted = ring_.submit(textures_[index]); !submitted) {
    warn("the board's frame cannot be read back", submitted.error());
    return;
  }
  drawn_ = index;
}

void OffscreenTarget::publish(std::size_t index) {
  if (drawn_ != index) return;
  drawn_.reset();
  varkel_gpu::TexelImage texels;
  if (auto taken = ring_.take(texels); !taken) {
    warn("the board's frame cannot be read back", taken.error());
    return;
  }
  varkel_gpu::decode_srgb(texels.bytes);
  auto frame = std::make_shared<BoardFrame>(
      BoardFrame{texels.width, texels.height, ++published_, std::move(texels.bytes)});
  const std::scoped_lock lock(mutex_);
  frame_ = std::move(frame);
}

std::shared_ptr<const BoardFrame> OffscreenTarget::frame() const {
  const std::scoped_lock lock(mutex_);
  return frame_;
}

}  // namespace varkel_desktop_qt
