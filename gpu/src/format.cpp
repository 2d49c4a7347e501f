/*
 * Gives the bytes one texel takes in the listed formats, for example 4 for RGBA8Unorm with its
 * four 8-bit channels. An unlisted format yields nullopt, so callers must handle that case before
 * computing sizes.
 */
#include <varkel_gpu/format.hpp>

namespace varkel_gpu {

std::optional<std::uint32_t> texel_size(WGPUTextureFormat format) {
  switch (format) {
    case WGPUTextureFormat_R8Unorm: return 1;
    case WGPUTextureFormat_R32Float:
    case WGPUTextureFormat_R32Uint:
    case WGPUTextureFormat_RGBA8Unorm:
    case WGPUTextureFormat_RGBA8UnormSrgb:
    case WGPUTextureFormat_BGRA8Unorm:
    case WGPUTextureFormat_BGRA8UnormSrgb: return 4;
    case WGPUTextureFormat_RG32Float:
    case WGPUTextureFormat_RG32Uint:
    case WGPUTextureFormat_RGBA16Uint: return 8;
    case WGPUTextureFormat_RGBA32Float:
    case WGPUTextureFormat_RGBA32Uint:
    case WGPUTextureFormat_RGBA32Sint: return 16;
    default: return std::nullopt;
  }
}

}  // namespace varkel_gpu
