/*
 * Settles the size a picture is decoded at and turns away a declared size before memory is taken
 * for it. Shrinking towards the drawn side comes first, then the fit side, and `to_decoded_size`
 * applies the result to pixels already read. `allocate` runs `check_size` before narrowing to 32
 * bits, so its casts lose nothing.
 */
#include "image/formats.hpp"

#include <algorithm>

namespace varkel_utils::image::formats {

Size decoded_size(Size stored, const DecodeLimits& limits, bool animated) {
  Size size = stored;
  if (limits.drawn_side > 0 && animated) {
    size = fitted_size(stored.width, stored.height, limits.drawn_side);
  } else if (limits.drawn_side > 0) {
    // The next halving still reaches the drawn side: take it.
    while (std::max(size.width, size.height) / 2 >= limits.drawn_side) {
      // With a drawn side of 600, 4000×3000 halves to 2000×1500 and then 1000×750, and stops there
      // because 500 is under 600.
      size = {std::max(size.width / 2, 1u), std::max(size.height / 2, 1u)};
    }
  }
  return fitted_size(size.width, size.height, limits.fit_side);
}

RgbaImage to_decoded_size(RgbaImage image, const DecodeLimits& limits, bool animated) {
  const Size size = decoded_size({image.width, image.height}, limits, animated);
  if (size == Size{image.width, image.height}) return image;
  return resize(image, size.width, size.height);
}

std::expected<void, DecodeError> check_size(std::uint64_t width, std::uint64_t height, const DecodeLimits& limits) {
  if (width == 0 || height == 0) return damaged("the image has no pixels");
  if (width > limits.max_side || height > limits.max_side) {
    return std::unexpected(DecodeError{DecodeError::Kind::TooLong, {}, width, height, limits.max_side});
  }
  // Dividing the budget instead of multiplying the sides cannot overflow, and a zero width has
  // already returned above.
  if (width > UINT32_MAX || height > UINT32_MAX || height > limits.max_bytes / 4 / width) {
    return std::unexpected(DecodeError{DecodeError::Kind::TooLarge, {}, width, height});
  }
  return {};
}

Still allocate(std::uint64_t width, std::uint64_t height, const DecodeLimits& limits) {
  if (auto refused = check_size(width, height, limits); !refused) return std::unexpected(std::move(refused.error()));
  return RgbaImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                   std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4))};
}

}  // namespace varkel_utils::image::formats
