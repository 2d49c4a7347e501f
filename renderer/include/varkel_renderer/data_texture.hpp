#pragma once
// Arrays of fixed-size records packed into textures 2048 texels wide, for shaders that
// cannot read storage buffers. Record i, texel j is texel i * k + j (k texels per record),
// which lies at column n mod 2048, row n div 2048; the rest of the last row is zero.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <type_traits>

#include <varkel_gpu/gpu.hpp>

namespace varkel_renderer::data_texture {

inline constexpr std::uint32_t kDataTexWidth = 2048;

// Put at the head of a shader's data-texture variant; a record's texel is then read with
// textureLoad(tex, data_coord(i * k + j), 0).
inline constexpr std::string_view kPrelude =
    "const DATA_TEX_WIDTH: u32 = 2048u;\n"
    "fn data_coord(i: u32) -> vec2<i32> {\n"
    "\treturn vec2<i32>(i32(i % DATA_TEX_WIDTH), i32(i / DATA_TEX_WIDTH));\n"
    "}\n";

struct DataTexture {
  varkel_gpu::Texture texture;
  varkel_gpu::TextureView view;
  std::uint32_t count = 0;  // records packed; 0 for an empty array
};

// Rows needed for `count` records of `texels_per_record` texels: at least one.
[[nodiscard]] std::size_t rows_for(std::size_t count, std::uint32_t texels_per_record);

using PackResult = std::expected<DataTexture, varkel_gpu::GpuError>;

// The records' bytes as they lie in memory. A format without a fixed texel size gives
// UnsupportedFormat; more rows than the device's largest texture is high give TooLarge,
// before anything is allocated. A record that is not a whole number of texels is a
// programming error.
[[nodiscard]] PackResult pack_bytes(const varkel_gpu::Device& device, const varkel_gpu::Queue& queue,
                                    std::string_view label, std::span<const std::byte> records,
                                    std::size_t record_size, WGPUTextureFormat format);

template <class Record>
  requires std::is_trivially_copyable_v<Record>
[[nodiscard]] PackResult pack(const varkel_gpu::Device& device, const varkel_gpu::Queue& queue,
                              std::string_view label, std::span<const Record> records,
                              WGPUTextureFormat format) {
  return pack_bytes(device, queue, label, std::as_bytes(records), sizeof(Record), format);
}

// One value per texel, R32Uint.
[[nodiscard]] PackResult pack_u32(const varkel_gpu::Device& device, const varkel_gpu::Queue& queue,
                                  std::string_view label, std::span<const std::uint32_t> values);
// One pair per texel, Rg32Float.
[[nodiscard]] PackResult pack_vec2(const varkel_gpu::Device& device, const varkel_gpu::Queue& queue,
                                   std::string_view label, std::span<const std::array<float, 2>> values);

}  // namespace varkel_renderer::data_texture
