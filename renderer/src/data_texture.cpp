/*
 * Packs arrays of records into 2D textures of fixed width, so a shader can read them as a long
 * list of texels. pack_bytes validates the texel format and record size, sizes the texture through
 * rows_for, copies the records into a zero-filled staging buffer and uploads that in one write.
 * pack_u32 and pack_vec2 only choose the format that matches their element type. Failures the
 * caller can meet at run time come back as a GpuError, while a record size that doesn't fit the
 * format is a checked precondition.
 */
#include <varkel_renderer/data_texture.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include <varkel_base/check.hpp>
#include <varkel_gpu/format.hpp>

namespace varkel_renderer::data_texture {

// Rounds up to whole rows: kDataTexWidth texels fill one row and one texel more needs a second. A
// count of zero is sized as one record, because a texture can't have zero height.
std::size_t rows_for(std::size_t count, std::uint32_t texels_per_record) {
  const std::size_t texels = std::max<std::size_t>(count, 1) * texels_per_record;
  return std::max<std::size_t>(1, (texels + kDataTexWidth - 1) / kDataTexWidth);
}

PackResult pack_bytes(const varkel_gpu::Device& device, const varkel_gpu::Queue& queue,
                      std::string_view label, std::span<const std::byte> records,
                      std::size_t record_size, WGPUTextureFormat format) {
  using varkel_gpu::GpuError;
  using varkel_gpu::GpuErrorKind;
  // The size must be known before the check below, which dereferences it.
  const auto texel_size = varkel_gpu::texel_size(format);
  if (!texel_size)
    return std::unexpected(GpuError{
        GpuErrorKind::UnsupportedFormat,
        fmt::format("data texture \"{}\" in format {}", label, static_cast<std::uint32_t>(format))});
  VARKEL_CHECK(record_size != 0 && record_size % *texel_size == 0,
               "a data texture record is a whole number of texels");
  const std::size_t count = records.size() / record_size;
  // A 32-byte record in an 8-byte texel format takes 4 texels. Records are laid end to end, so
  // texel t sits at column t % kDataTexWidth and row t / kDataTexWidth.
  const auto texels_per_record = static_cast<std::uint32_t>(record_size / *texel_size);
  const std::uint32_t max_rows = varkel_gpu::query_limits(device).max_texture_dimension_2d;
  const std::size_t rows_needed = rows_for(count, texels_per_record);
  // The second test protects the narrowing of count to 32 bits below.
  if (rows_needed > max_rows || count > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(GpuError{
        GpuErrorKind::TooLarge,
        fmt::format("data texture \"{}\": {} records of {} texels need {} rows of {} texels; the device "
                    "allows {} rows",
                    label, count, texels_per_record, rows_needed, kDataTexWidth, max_rows)});
  const auto rows = static_cast<std::uint32_t>(rows_needed);

  DataTexture packed;
  packed.count = static_cast<std::uint32_t>(count);
  // CopyDst is required by the queue write and TextureBinding by the view that shaders read.
  packed.texture = varkel_gpu::create_texture_2d(device, {.label = label,
                                                         .width = kDataTexWidth,
                                                         .height = rows,
                                                         .format = format,
                                                         .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst});

  const std::size_t row_bytes = std::size_t{kDataTexWidth} * *texel_size;
  // The write covers the full extent, so the staging buffer has to hold complete rows even when
  // the last one is partly used.
  std::vector<std::byte> upload(row_bytes * rows);  // zero beyond the records
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (count != 0) std::memcpy(upload.data(), records.data(), count * record_size);
  const WGPUTexelCopyTextureInfo destination{packed.texture.get(), 0, {0, 0, 0}, WGPUTextureAspect_All};
  const WGPUTexelCopyBufferLayout layout{0, static_cast<std::uint32_t>(row_bytes), rows};
  const WGPUExtent3D extent{kDataTexWidth, rows, 1};
  // The queue takes its own copy of the bytes before returning, so the staging vector may be freed
  // at the end of the function.
  wgpuQueueWriteTexture(queue.get(), &destination, upload.data(), upload.size(), &layout, &extent);

  packed.view = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(packed.texture.get(), nullptr));
  return packed;
}

PackResult pack_u32(const varkel_gpu::Device& device, const varkel_gpu::Queue& queue,
                    std::string_view label, std::span<const std::uint32_t> values) {
  return pack(device, queue, label, values, WGPUTextureFormat_R32Uint);
}

PackResult pack_vec2(const varkel_gpu::Device& device, const varkel_gpu::Queue& queue,
                     std::string_view label, std::span<const std::array<float, 2>> values) {
  return pack(device, queue, label, values, WGPUTextureFormat_RG32Float);
}

}  // namespace varkel_renderer::data_texture
