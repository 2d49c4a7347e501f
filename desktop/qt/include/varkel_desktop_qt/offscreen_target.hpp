#pragma once
// The board's drawing surface on the process's shared GPU device: a ring of offscreen
// textures the board is drawn into, each drawn frame read back into memory and published as
// an immutable frame the window shows as an image. Qt Quick draws on a device of its own,
// so the pixels cross through memory. The read-back is never waited for on the thread that
// draws: a frame is published once its pixels are back, by `poll`, while the GPU's work on
// a large board (a tenth of a second on a software rasteriser) leaves that thread free.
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
  void draw(varkel_editor::host::RenderHost& host, std::size_t index, std::uint32_t width,
            std::uint32_t height) override;
  // Publishes the frame now when its pixels are back already, else once `poll` finds them.
  void publish(std::size_t index) override;
  // Publishes the newest frame asked for whose pixels came back since; never waits. True
  // when a frame was published.
  bool poll();
  // A frame asked to be published waits for its pixels.
  [[nodiscard]] bool awaiting() const { return awaiting_ > 0; }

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
  // Takes the awaited frames in order, waiting for the first `must` of them and then taking
  // those already back, and publishes the newest taken; true when one was.
  bool take_awaited(std::size_t must);
  // Drops the frame drawn and not asked for, after publishing those asked for before it.
  void drop_drawn();

  std::shared_ptr<const varkel_gpu::Gpu> gpu_;
  std::vector<varkel_gpu::Texture> textures_;
  varkel_gpu::ReadbackRing ring_;
  // Frames held by the read-back ring: the oldest `awaiting_` asked to be published, then
  // the target drawn last when its publication is not asked for yet.
  std::size_t awaiting_ = 0;
  std::optional<std::size_t> drawn_;
  varkel_gpu::TexelImage texels_;  // the last pixels taken, their storage reused
  std::uint64_t draws_ = 0;
  std::uint64_t published_ = 0;
  mutable std::mutex mutex_;
  std::shared_ptr<const BoardFrame> frame_;
};

}  // namespace varkel_desktop_qt
