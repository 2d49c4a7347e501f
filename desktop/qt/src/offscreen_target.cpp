#include <varkel_desktop_qt/offscreen_target.hpp>

#include <expected>
#include <optional>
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

// A frame whose pixels are on their way, and the one drawn after it.
constexpr std::size_t kReadbacks = 2;

OffscreenTarget::OffscreenTarget(std::shared_ptr<const varkel_gpu::Gpu> gpu)
    : gpu_(std::move(gpu)), ring_(*gpu_, kReadbacks) {}

std::optional<std::unique_ptr<OffscreenTarget>> OffscreenTarget::on_shared_gpu() {
  auto gpu = varkel_gpu::shared_gpu();
  if (!gpu) {
    warn("the board cannot be drawn", gpu.error());
    return std::nullopt;
  }
  return std::make_unique<OffscreenTarget>(std::move(*gpu));
}

void OffscreenTarget::make_targets(std::uint32_t width, std::uint32_t height, std::size_t count) {
  // Frames of the old size still on their way are shown first: the window keeps a picture.
  if (drawn_) drop_drawn();
  (void)take_awaited(awaiting_);
  textures_.clear();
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

void OffscreenTarget::draw(varkel_editor::host::RenderHost& host, std::size_t index, std::uint32_t width,
                           std::uint32_t height) {
  if (index >= textures_.size()) return;
  if (host.runtime->gpu_context() == nullptr) {
    auto context = varkel_renderer::gpu::GpuContext::for_board(*gpu_);
    context.resize(width, height);
    host.set_gpu_context(std::move(context));
  }
  (void)host.render_to_texture(textures_[index], width, height);
  ++draws_;
  // The copy is queued behind the frame's commands; its bytes are taken once they are back.
  // A frame drawn and never published is dropped here, and with every buffer holding a frame
  // still on its way, the oldest is waited for.
  if (drawn_) drop_drawn();
  if (ring_.full()) (void)take_awaited(1);
  if (auto submitted = ring_.submit(textures_[index]); !submitted) {
    warn("the board's frame cannot be read back", submitted.error());
    return;
  }
  drawn_ = index;
}

void OffscreenTarget::publish(std::size_t index) {
  if (drawn_ != index) return;
  drawn_.reset();
  ++awaiting_;
  (void)poll();
}

bool OffscreenTarget::poll() { return take_awaited(0); }

bool OffscreenTarget::take_awaited(std::size_t must) {
  bool taken = false;
  for (std::size_t i = 0; awaiting_ > 0; ++i) {
    std::expected<std::optional<std::uint64_t>, varkel_gpu::GpuError> took;
    if (i < must) {
      if (auto waited = ring_.take(texels_)) took = *waited;
      else took = std::unexpected(std::move(waited.error()));
    } else {
      took = ring_.try_take(texels_);
    }
    if (took && !*took) break;
    --awaiting_;
    // A frame that failed leaves the pixels taken before it as they were.
    if (!took) {
      warn("the board's frame cannot be read back", took.error());
      continue;
    }
    taken = true;
  }
  // Frames come back in order: a newer one makes the older ones not worth showing.
  if (!taken) return false;
  varkel_gpu::decode_srgb(texels_.bytes);
  auto frame = std::make_shared<BoardFrame>(BoardFrame{texels_.width, texels_.height, ++published_, std::move(texels_.bytes)});
  const std::scoped_lock lock(mutex_);
  frame_ = std::move(frame);
  return true;
}

void OffscreenTarget::drop_drawn() {
  // The frames asked for before it are shown first.
  (void)take_awaited(awaiting_);
  varkel_gpu::TexelImage dropped;
  (void)ring_.take(dropped);
  drawn_.reset();
}

std::shared_ptr<const BoardFrame> OffscreenTarget::frame() const {
  const std::scoped_lock lock(mutex_);
  return frame_;
}

}  // namespace varkel_desktop_qt
