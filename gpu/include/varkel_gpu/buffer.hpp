#pragma once
// GPU buffers that grow with what they hold: to the next power of two of the elements
// needed, never shrinking, so that a list growing frame by frame is reallocated rarely.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <type_traits>

#include <varkel_gpu/gpu.hpp>

namespace varkel_gpu {

class GrowableBuffer {
 public:
  // No buffer is made until the first reserve or write. `usage` gains copy-destination.
  GrowableBuffer(std::string label, WGPUBufferUsage usage, std::uint32_t element_size,
                 std::uint64_t min_elements);

  // Makes room for `count` elements: when the capacity is short, a new buffer of
  // max(min_elements, the next power of two of count) elements replaces the old one (its
  // contents are not kept); when there is no buffer yet, one of the current capacity is
  // made. Yes when the buffer was replaced or made, so that bind groups referencing it are
  // rebuilt. TooLarge beyond the device's largest buffer.
  [[nodiscard]] std::expected<bool, GpuError> reserve(const Gpu& gpu, std::uint64_t count);

  // reserve, then the elements written at offset 0.
  template <class Element>
    requires std::is_trivially_copyable_v<Element>
  [[nodiscard]] std::expected<bool, GpuError> write(const Gpu& gpu, std::span<const Element> elements) {
    return write_bytes(gpu, std::as_bytes(elements), elements.size());
  }

  [[nodiscard]] const Buffer& buffer() const { return buffer_; }
  // In elements.
  [[nodiscard]] std::uint64_t capacity() const { return capacity_; }
  [[nodiscard]] std::uint32_t element_size() const { return element_size_; }

 private:
  [[nodiscard]] std::expected<bool, GpuError> write_bytes(const Gpu& gpu, std::span<const std::byte> bytes,
                                                          std::uint64_t count);

  std::string label_;
  WGPUBufferUsage usage_;
  std::uint32_t element_size_;
  std::uint64_t capacity_;
  Buffer buffer_;
};

}  // namespace varkel_gpu
