#pragma once
// Copying a texture's contents back into memory: once, waiting for the GPU, or frame after
// frame through a ring of staging buffers that are mapped while the next frames draw.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <varkel_gpu/gpu.hpp>

namespace varkel_gpu {

// Texels row after row, without padding.
struct TexelImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t texel_size = 0;
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  std::vector<std::uint8_t> bytes;

  [[nodiscard]] std::span<const std::uint8_t> texel(std::uint32_t x, std::uint32_t y) const {
    return std::span(bytes).subspan((std::size_t{y} * width + x) * texel_size, texel_size);
  }
};

// Staging buffers that are kept and reused: a frame submits the copy of its target and
// goes on; its texels are taken later, once the GPU has written them, oldest first.
class ReadbackRing {
 public:
  static constexpr std::size_t kDefaultSlots = 3;

  // `slots` buffers (at least one), each grown to the largest texture copied into it.
  explicit ReadbackRing(const Gpu& gpu, std::size_t slots = kDefaultSlots);
  ReadbackRing(const ReadbackRing&) = delete;
  ReadbackRing& operator=(const ReadbackRing&) = delete;
  // Waits for the mappings still under way, whose callbacks point into the ring.
  ~ReadbackRing();

  [[nodiscard]] std::size_t capacity() const;
  // Frames submitted and not yet taken.
  [[nodiscard]] std::size_t pending() const { return count_; }
  [[nodiscard]] bool full() const { return count_ == capacity(); }

  // Copies mip level 0 of a two-dimensional texture made with copy-source usage into a
  // free buffer, behind every command submitted before, and asks for the buffer to be
  // mapped. The frame's number counts submissions from 0. UnsupportedFormat for formats
  // without a fixed texel size; ReadbackRingFull when every buffer holds a frame not yet
  // taken.
  [[nodiscard]] std::expected<std::uint64_t, GpuError> submit(const Texture& texture);

  // The oldest frame's texels, written into `into` (whose storage is reused), and its
  // number, once the GPU has written them; none when nothing is pending or the oldest frame
  // is still being copied. Never waits.
  [[nodiscard]] std::expected<std::optional<std::uint64_t>, GpuError> try_take(TexelImage& into);
  // As try_take, but sleeps until the oldest frame's texels are there. Calling it with
  // nothing pending is a programming error.
  [[nodiscard]] std::expected<std::uint64_t, GpuError> take(TexelImage& into);

 private:
  struct Slot;
  [[nodiscard]] std::expected<std::uint64_t, GpuError> finish_oldest(TexelImage& into);

  const Gpu* gpu_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::size_t head_ = 0;   // the oldest pending slot
  std::size_t count_ = 0;  // pending slots, from head_ on, wrapping
  std::uint64_t next_number_ = 0;
};

// Reads mip level 0 of a two-dimensional texture made with copy-source usage through a
// staging buffer of its own, and waits for the GPU. Formats without a fixed texel size give
// UnsupportedFormat.
[[nodiscard]] std::expected<TexelImage, GpuError> read_texture(const Gpu& gpu, const Texture& texture);

}  // namespace varkel_gpu
