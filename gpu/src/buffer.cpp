/*
 * Keeps a GPU buffer that grows on demand and is filled from its start with CPU bytes. A write
 * first reserves room for its element count, which may put a new buffer in place of the old one,
 * and then queues the bytes. The result true means the buffer was replaced, so whatever was bound
 * to the old handle has to be bound again. Old contents are not copied over.
 */
#include <varkel_gpu/buffer.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include <varkel_base/check.hpp>
#include <varkel_base/try.hpp>

namespace varkel_gpu {
namespace {
// Queue writes move whole 4-byte words.
constexpr std::uint64_t kWriteAlignment = 4;

// 5 bytes become (5 + 3) / 4 * 4 = 8, while 8 stays 8.
std::uint64_t round_up(std::uint64_t bytes) {
  return (bytes + kWriteAlignment - 1) / kWriteAlignment * kWriteAlignment;
}
}  // namespace

// No GPU buffer exists until the first reserve. CopyDst is added because queue writes need it.
GrowableBuffer::GrowableBuffer(std::string label, WGPUBufferUsage usage, std::uint32_t element_size,
                               std::uint64_t min_elements)
    : label_(std::move(label)),
      usage_(usage | WGPUBufferUsage_CopyDst),
      element_size_(element_size),
      capacity_(min_elements) {
  VARKEL_CHECK(element_size > 0, "buffer elements have a size");
}

std::expected<bool, GpuError> GrowableBuffer::reserve(const Gpu& gpu, std::uint64_t count) {
  // With no buffer yet, even a count of 0 goes on to create one.
  if (buffer_ && count <= capacity_) return false;
  const std::uint64_t max_bytes = gpu.limits().max_buffer_size;
  const std::uint64_t max_elements = max_bytes / element_size_;
  // Comparing element counts avoids the overflow that count * element_size_ could run into.
  if (count > max_elements)
    return std::unexpected(GpuError{
        GpuErrorKind::TooLarge,
        fmt::format("buffer \"{}\" of {} elements of {} bytes; the device's largest holds {} bytes",
                    label_, count, element_size_, max_bytes)});
  std::uint64_t capacity = capacity_;
  // Powers of two keep steady growth from reallocating each time: 100 elements over a capacity of
  // 64 give 128. The cap still holds count, which was checked above.
  if (count > capacity) capacity = std::min(std::bit_ceil(count), max_elements);
  capacity = std::max<std::uint64_t>(capacity, 1);
  const WGPUBufferDescriptor descriptor{
      .nextInChain = nullptr,
      .label = string_view(label_),
      .usage = usage_,
      .size = round_up(capacity * element_size_),
      .mappedAtCreation = 0,
  };
  buffer_ = VARKEL_TRY(gpu.scoped([&] { return Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor)); }));
  // Updated after creation has succeeded, so a failure leaves the old capacity.
  capacity_ = capacity;
  return true;
}

std::expected<bool, GpuError> GrowableBuffer::write_bytes(const Gpu& gpu, std::span<const std::byte> bytes,
                                                          std::uint64_t count) {
  const bool replaced = VARKEL_TRY(reserve(gpu, count));
  // For 10 bytes, whole is 8 and the last 2 go out in a padded word at offset 8.
  const std::size_t whole = bytes.size() / kWriteAlignment * kWriteAlignment;
  if (whole != 0) wgpuQueueWriteBuffer(gpu.queue().get(), buffer_.get(), 0, bytes.data(), whole);
  if (const std::size_t rest = bytes.size() - whole; rest != 0) {
    // The buffer's size is rounded up to whole words, so the padded tail fits.
    std::array<std::byte, kWriteAlignment> tail{};
    std::memcpy(tail.data(), bytes.data() + whole, rest);
    wgpuQueueWriteBuffer(gpu.queue().get(), buffer_.get(), whole, tail.data(), tail.size());
  }
  return replaced;
}

}  // namespace varkel_gpu
