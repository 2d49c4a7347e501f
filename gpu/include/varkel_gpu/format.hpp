#pragma once
// Facts about the texture formats this layer declares.
#include <cstdint>
#include <optional>

#include <varkel_gpu/webgpu_api.hpp>

namespace varkel_gpu {

// Bytes of one texel; none for formats without a fixed texel size (depth-stencil) or not
// declared here.
[[nodiscard]] std::optional<std::uint32_t> texel_size(WGPUTextureFormat format);

}  // namespace varkel_gpu
