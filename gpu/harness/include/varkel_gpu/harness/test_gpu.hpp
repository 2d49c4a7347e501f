#pragma once
// The shared device the GPU tests draw with. Without one no GPU test can run at all, so
// the test binary stops at once, naming why.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <varkel_gpu/gpu.hpp>
#include <varkel_gpu/readback.hpp>

namespace varkel_gpu::harness {

inline Gpu& test_gpu() {
  auto shared = shared_gpu();
  if (!shared) {
    std::fprintf(stderr, "no GPU device for the tests: %s\n", to_string(shared.error()).c_str());
    std::abort();
  }
  return **shared;
}

// Red, green, blue and alpha of a texel of an 8-bit RGBA readback.
inline std::array<std::uint8_t, 4> rgba_at(const TexelImage& image, std::uint32_t x, std::uint32_t y) {
  std::array<std::uint8_t, 4> rgba{};
  std::memcpy(rgba.data(), image.texel(x, y).data(), 4);
  return rgba;
}

}  // namespace varkel_gpu::harness
