#include "image/formats.hpp"

namespace varkel_utils::image::formats {

Still allocate(std::uint64_t width, std::uint64_t height, const DecodeLimits& limits) {
  if (width == 0 || height == 0) return damaged("the image has no pixels");
  if (width > limits.max_side || height > limits.max_side) {
    return std::unexpected(DecodeError{DecodeError::Kind::TooLong, {}, width, height, limits.max_side});
  }
  if (width > UINT32_MAX || height > UINT32_MAX || height > limits.max_bytes / 4 / width) {
    return std::unexpected(DecodeError{DecodeError::Kind::TooLarge, {}, width, height});
  }
  return RgbaImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                   std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4))};
}

}  // namespace varkel_utils::image::formats
