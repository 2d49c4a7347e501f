/*
 * Copies textures into CPU memory through a ring of mappable buffers, so that several frames can
 * be in flight while the caller goes on. submit() takes the slot behind the newest pending one,
 * queues a texture-to-buffer copy and asks for the buffer to be mapped. try_take() polls the
 * oldest slot and take() waits for it; both then hand over to finish_oldest(), which frees the
 * slot and copies the rows out. The pending slots are the count_ slots from head_ on, modulo the
 * ring's size, so frames leave in the order they came.
 */
#include <varkel_gpu/readback.hpp>

#include <string>
#include <utility>

#include <fmt/format.h>

#include <varkel_base/check.hpp>
#include <varkel_base/try.hpp>
#include <varkel_gpu/format.hpp>

namespace varkel_gpu {
namespace {
// Rows of a texture-to-buffer copy start at multiples of this.
constexpr std::uint32_t kCopyRowAlignment = 256;
}  // namespace

// The map callback holds this object's address, so a slot must stay where it is while its mapping
// is pending; the ring therefore keeps slots behind unique_ptr.
struct ReadbackRing::Slot {
  Buffer buffer;
  std::uint64_t buffer_size = 0;

  // The frame it holds.
  std::uint64_t number = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t texel_size = 0;
  // Distance in bytes between row starts in the buffer, which may exceed width * texel_size.
  std::uint32_t padded_row = 0;
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;

  // The mapping, written by its callback.
  WGPUFuture future{};
  bool mapped = false;  // the callback ran
  WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Error;
  std::string message;

  // Widened before the multiplication, so that a large frame's size does not wrap at 32 bits.
  [[nodiscard]] std::uint64_t bytes() const { return std::uint64_t{padded_row} * height; }
};

ReadbackRing::ReadbackRing(const Gpu& gpu, std::size_t slots) : gpu_(&gpu) {
  // At least one slot, since the ring's index arithmetic divides by slots_.size().
  slots_.resize(std::max<std::size_t>(slots, 1));
  for (auto& slot : slots_) slot = std::make_unique<Slot>();
}

ReadbackRing::~ReadbackRing() {
  // A pending callback would write into its slot, so each one is waited for before the slots are
  // freed.
  for (std::size_t i = 0; i < count_; ++i) {
    Slot& slot = *slots_[(head_ + i) % slots_.size()];
    if (!slot.mapped) (void)gpu_->wait(slot.future);
  }
}

std::size_t ReadbackRing::capacity() const { return slots_.size(); }

// An early return leaves count_ alone, so the slot stays free for the next call. With 3 slots,
// head_ 2 and count_ 2, the slot used is (2 + 2) % 3 = 1.
std::expected<std::uint64_t, GpuError> ReadbackRing::submit(const Texture& texture) {
  if (full())
    return std::unexpected(GpuError{GpuErrorKind::ReadbackRingFull,
                                    fmt::format("{} buffers", slots_.size())});
  Slot& slot = *slots_[(head_ + count_) % slots_.size()];
  slot.width = wgpuTextureGetWidth(texture.get());
  slot.height = wgpuTextureGetHeight(texture.get());
  slot.format = wgpuTextureGetFormat(texture.get());
  const auto size = texel_size(slot.format);
  if (!size)
    return std::unexpected(GpuError{GpuErrorKind::UnsupportedFormat,
                                    fmt::format("format {}", static_cast<std::uint32_t>(slot.format))});
  slot.texel_size = *size;
  const std::uint32_t row_bytes = slot.width * slot.texel_size;
  // Rounds up: 300 texels of 4 bytes are 1200 bytes, and 1455 / 256 * 256 gives 1280. A row of
  // exactly 256 bytes stays 256.
  slot.padded_row = (row_bytes + kCopyRowAlignment - 1) / kCopyRowAlignment * kCopyRowAlignment;

  // Checked here rather than in an error scope: waiting on scopes every frame costs more
  // than the copy.
  if ((wgpuTextureGetUsage(texture.get()) & WGPUTextureUsage_CopySrc) == 0)
    return std::unexpected(GpuError{GpuErrorKind::Validation, "the texture was made without copy-source usage"});
  // The buffer is kept between frames and replaced only when too small; a smaller frame uses its
  // front part.
  if (slot.buffer_size < slot.bytes()) {
    const WGPUBufferDescriptor descriptor{
        .nextInChain = nullptr,
        .label = string_view("readback_buffer"),
        .usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst,
        .size = slot.bytes(),
        .mappedAtCreation = 0,
    };
    slot.buffer = VARKEL_TRY(
        gpu_->scoped([&] { return Buffer::adopt(wgpuDeviceCreateBuffer(gpu_->device().get(), &descriptor)); }));
    slot.buffer_size = slot.bytes();
  }
  const WGPUCommandEncoderDescriptor encoder_descriptor{nullptr, string_view("readback_encoder")};
  const CommandEncoder encoder =
      CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(gpu_->device().get(), &encoder_descriptor));
  const WGPUTexelCopyTextureInfo source{
      .texture = texture.get(), .mipLevel = 0, .origin = {0, 0, 0}, .aspect = WGPUTextureAspect_All};
  const WGPUTexelCopyBufferInfo destination{
      .layout = {.offset = 0, .bytesPerRow = slot.padded_row, .rowsPerImage = slot.height},
      .buffer = slot.buffer.get(),
  };
  const WGPUExtent3D extent{slot.width, slot.height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
  // Qualified because the member submit() hides the free function. The copy has to be queued
  // before the mapping is requested, as a buffer with a mapping pending cannot be used in a
  // submission.
  varkel_gpu::submit(*gpu_, CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr)));

  // Clears the previous frame's outcome; a leftover `mapped` would make take() skip its wait.
  slot.mapped = false;
  slot.status = WGPUMapAsyncStatus_Error;
  slot.message.clear();
  slot.future = wgpuBufferMapAsync(
      slot.buffer.get(), WGPUMapMode_Read, 0, slot.bytes(),
      WGPUBufferMapCallbackInfo{
          .nextInChain = nullptr,
          .mode = WGPUCallbackMode_WaitAnyOnly,
          .callback =
              [](WGPUMapAsyncStatus status, WGPUStringView message, void* state, void*) {
                auto& s = *static_cast<Slot*>(state);
                s.status = status;
                s.message = text_of(message);
                s.mapped = true;
              },
          .userdata1 = &slot,
          .userdata2 = nullptr,
      });
  // Numbered only once the frame is queued, so refused submissions leave no gaps.
  slot.number = next_number_++;
  ++count_;
  return slot.number;
}

// Empty both when nothing is pending and when the oldest frame is not ready, even if a later one
// is.
std::expected<std::optional<std::uint64_t>, GpuError> ReadbackRing::try_take(TexelImage& into) {
  if (count_ == 0) return std::nullopt;
  const Slot& oldest = *slots_[head_];
  if (!oldest.mapped && !gpu_->poll(oldest.future)) return std::nullopt;
  return VARKEL_TRY(finish_oldest(into));
}

std::expected<std::uint64_t, GpuError> ReadbackRing::take(TexelImage& into) {
  VARKEL_CHECK(count_ > 0, "take() needs a frame submitted and not yet taken");
  const Slot& oldest = *slots_[head_];
  if (!oldest.mapped) (void)gpu_->wait(oldest.future);
  return finish_oldest(into);
}

std::expected<std::uint64_t, GpuError> ReadbackRing::finish_oldest(TexelImage& into) {
  Slot& slot = *slots_[head_];
  // The slot is given back before its status is looked at, so a failed mapping uses up its frame
  // instead of blocking the ring.
  head_ = (head_ + 1) % slots_.size();
  --count_;
  if (!slot.mapped || slot.status != WGPUMapAsyncStatus_Success)
    return std::unexpected(GpuError{GpuErrorKind::MapFailed, slot.message});

  const auto* mapped =
      static_cast<const std::uint8_t*>(wgpuBufferGetConstMappedRange(slot.buffer.get(), 0, slot.bytes()));
  into.width = slot.width;
  into.height = slot.height;
  into.texel_size = slot.texel_size;
  into.format = slot.format;
  const std::size_t row_bytes = std::size_t{slot.width} * slot.texel_size;
  // Appended into reserved storage rather than resized: zero-filling a fresh frame-sized
  // allocation first would touch its memory twice, which costs as much as the GPU copy.
  into.bytes.clear();
  into.bytes.reserve(row_bytes * slot.height);
  for (std::uint32_t y = 0; y < slot.height; ++y) {
    // Steps by the padded row but copies only the texels: with 1200-byte rows padded to 1280, row
    // 2 starts at byte 2560.
    const std::uint8_t* row = mapped + std::size_t{y} * slot.padded_row;
    into.bytes.insert(into.bytes.end(), row, row + row_bytes);
  }
  // The slot's next copy needs the buffer unmapped.
  wgpuBufferUnmap(slot.buffer.get());
  return slot.number;
}

std::expected<TexelImage, GpuError> read_texture(const Gpu& gpu, const Texture& texture) {
  ReadbackRing once(gpu, 1);
  VARKEL_TRY(once.submit(texture));
  TexelImage image;
  VARKEL_TRY(once.take(image));
  return image;
}

}  // namespace varkel_gpu
