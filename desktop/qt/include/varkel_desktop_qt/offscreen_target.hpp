#pragma once
// The board's drawing surface on the process's shared GPU device: a ring of offscreen
// textures the board is drawn into, each drawn frame read back into memory and published as
// an immutable frame the window shows as an image. Qt Quick draws on a device of its own,
// so the pixels cross through memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <varkel_gpu/gpu.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_session/board_frame.hpp>

namespace varkel_desktop_qt {

// One drawn frame: RGBA bytes as the window shows them (decoded from the sRGB target), rows
// top to bottom without padding; `number` counts published frames from 1.
struct BoardFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t number = 0;
  std::vector<std::uint8_t> rgba;
};

class OffscreenTarget final : public varkel_session::board_frame::FrameTarget {
 public:
  explicit OffscreenTarget(std::shared_ptr<const varkel_gpu::Gpu> gpu);
  // The process's shared device, made on first need; none when the machine has no GPU.
  [[nodiscard]] static std::optional<std::unique_ptr<OffscreenTarget>> on_shared_gpu();

  void make_targets(std::uint32_t width, std::uint32_t height, std::size_t count) override;
  // A board without a GPU context gets one on this device first.
  void draw(varkel_renderer::host::RenderHost& host, std::size_t index, std::uint32_t width,
            std::uint32_t height) override;
  void publish(std::size_t index) override;

  // The newest published frame; none before the first. Safe from any thread: the frame is
  // never changed, and whoever holds it keeps it alive.
  [[nodiscard]] std::shared_ptr<const BoardFrame> frame() const;
  // The ring's textures, for reading a target back directly.
  [[nodiscard]] const std::vector<varkel_gpu::Texture>& textures() const { return textures_; }
  // Frames published since the target was made.
  [[nodiscard]] std::uint64_t published() const { return published_; }
  // Frames drawn since the target was made.
  [[nodiscard]] std::uint64_t draws() const { return draws_; }

 private:
  std::shared_ptr<const varkel_gpu::Gpu> gpu_;
  std::vector<varkel_gpu::Texture> textures_;
  varkel_gpu::ReadbackRing ring_;
  std::optional<std::size_t> drawn_;  // the target drawn and copied, not yet published
  std::uint64_t draws_ = 0;
  std::uint64_t published_ = 0;
  mutable std::mutex mutex_;
  std::shared_ptr<const BoardFrame> frame_;
};

}  // namespace varkel_desktop_qt
