#include <varkel_gpu/readback.hpp>

#include <fmt/format.h>

#include <varkel_gpu/format.hpp>

namespace varkel_gpu {
namespace {
// Rows of a texture-to-buffer copy start at multiples of this.
constexpr std::uint32_t kCopyRowAlignment = 256;
}  // namespace

std::expected<TexelImage, GpuError> read_texture(Gpu& gpu, const Texture& texture) {
  TexelImage image;
  image.width = wgpuTextureGetWidth(texture.get());
  image.height = wgpuTextureGetHeight(texture.get());
  image.format = wgpuTextureGetFormat(texture.get());
  const auto size = texel_size(image.format);
  if (!size)
    return std::unexpected(GpuError{GpuErrorKind::UnsupportedFormat,
                                    fmt::format("format {}", static_cast<std::uint32_t>(image.format))});
  image.texel_size = *size;
  const std::size_t row_bytes = std::size_t{image.width} * image.texel_size;
  const std::size_t padded_row =
      (row_bytes + kCopyRowAlignment - 1) / kCopyRowAlignment * kCopyRowAlignment;

  auto staging = gpu.scoped([&] {
    const WGPUBufferDescriptor descriptor{
        .nextInChain = nullptr,
        .label = string_view("readback_buffer"),
        .usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst,
        .size = padded_row * image.height,
        .mappedAtCreation = 0,
    };
    Buffer buffer = Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor));
    const WGPUCommandEncoderDescriptor encoder_descriptor{nullptr, string_view("readback_encoder")};
    const CommandEncoder encoder = CommandEncoder::adopt(
        wgpuDeviceCreateCommandEncoder(gpu.device().get(), &encoder_descriptor));
    const WGPUTexelCopyTextureInfo source{
        .texture = texture.get(), .mipLevel = 0, .origin = {0, 0, 0}, .aspect = WGPUTextureAspect_All};
    const WGPUTexelCopyBufferInfo destination{
        .layout = {.offset = 0,
                   .bytesPerRow = static_cast<std::uint32_t>(padded_row),
                   .rowsPerImage = image.height},
        .buffer = buffer.get(),
    };
    const WGPUExtent3D extent{image.width, image.height, 1};
    wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
    const CommandBuffer commands =
        CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr));
    submit(gpu, commands);
    return buffer;
  });
  if (!staging) return std::unexpected(std::move(staging.error()));

  struct Mapping {
    bool done = false;
    WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Error;
    std::string message;
  } mapping;
  wgpuBufferMapAsync(
      staging->get(), WGPUMapMode_Read, 0, padded_row * image.height,
      WGPUBufferMapCallbackInfo{
          .nextInChain = nullptr,
          .mode = WGPUCallbackMode_AllowProcessEvents,
          .callback =
              [](WGPUMapAsyncStatus status, WGPUStringView message, void* state, void*) {
                auto& m = *static_cast<Mapping*>(state);
                m.status = status;
                m.message = text_of(message);
                m.done = true;
              },
          .userdata1 = &mapping,
          .userdata2 = nullptr,
      });
  gpu.wait_until([&] { return mapping.done; });
  if (mapping.status != WGPUMapAsyncStatus_Success)
    return std::unexpected(GpuError{GpuErrorKind::MapFailed, mapping.message});

  const auto* mapped = static_cast<const std::uint8_t*>(
      wgpuBufferGetConstMappedRange(staging->get(), 0, padded_row * image.height));
  // Appended row by row rather than zero-filled first: touching a fresh frame-sized
  // allocation twice costs as much as the GPU copy.
  image.bytes.reserve(row_bytes * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = mapped + std::size_t{y} * padded_row;
    image.bytes.insert(image.bytes.end(), row, row + row_bytes);
  }
  wgpuBufferUnmap(staging->get());
  return image;
}

}  // namespace varkel_gpu
