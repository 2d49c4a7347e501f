#pragma once
// The readers of the single formats, each behind the checks every reader shares: the pixel
// size a header declares is checked against the limit before any pixel is allocated.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <varkel_utils/image/decoded.hpp>
#include <varkel_utils/image/signature.hpp>

namespace varkel_utils::image::formats {

using Bytes = std::span<const std::uint8_t>;
using Still = std::expected<RgbaImage, DecodeError>;

[[nodiscard]] inline std::unexpected<DecodeError> damaged(std::string detail) {
  return std::unexpected(DecodeError{DecodeError::Kind::Damaged, std::move(detail)});
}

// Why a header declaring the size is refused, if it is.
[[nodiscard]] std::expected<void, DecodeError> check_size(std::uint64_t width, std::uint64_t height,
                                                          const DecodeLimits& limits);
// A transparent image of the size, or why a header declaring it is refused.
[[nodiscard]] Still allocate(std::uint64_t width, std::uint64_t height, const DecodeLimits& limits);

// The size a picture stored at `stored` is decoded at under the limits' drawn and fit sides.
[[nodiscard]] Size decoded_size(Size stored, const DecodeLimits& limits, bool animated);
// The picture resampled to that size, when it is not there already.
[[nodiscard]] RgbaImage to_decoded_size(RgbaImage image, const DecodeLimits& limits, bool animated);

// Decoded straight at its decoded size where it can be: `source` is set to its stored size.
[[nodiscard]] Still read_png(Bytes bytes, const DecodeLimits& limits, SourceSize& source);
[[nodiscard]] Still read_jpeg(Bytes bytes, const DecodeLimits& limits);
// An animated WebP gives its first frame.
[[nodiscard]] Still read_webp(Bytes bytes, const DecodeLimits& limits);
[[nodiscard]] std::expected<DecodedImage, DecodeError> read_gif(Bytes bytes, const DecodeLimits& limits);
[[nodiscard]] Still read_bmp(Bytes bytes, const DecodeLimits& limits);
[[nodiscard]] Still read_ico(Bytes bytes, const DecodeLimits& limits);
[[nodiscard]] Still read_farbfeld(Bytes bytes, const DecodeLimits& limits);
// The formats read by the decoding program; one frame back as PAM.
[[nodiscard]] Still read_with_tool(Format format, Bytes bytes, const DecodeLimits& limits);

}  // namespace varkel_utils::image::formats
