// libFuzzer target for the PNG decoder: images arrive from the service's assets.
#include <cstddef>
#include <cstdint>
#include <span>

#include <varkel_gpu/image.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = varkel_gpu::decode_png(std::span(data, size), 1024);
  // What decodes holds exactly four bytes for every pixel of a size within the bound.
  if (image && (image->width == 0 || image->height == 0 || image->width > 1024 || image->height > 1024 ||
                image->rgba.size() != std::size_t{image->width} * image->height * 4))
    __builtin_trap();
  return 0;
}
