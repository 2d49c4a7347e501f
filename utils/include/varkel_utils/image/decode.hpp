#pragma once
// The application's one image decoder: pictures, favicons and posters arrive as bytes from
// the network and leave as 8-bit RGBA. The format is told by the bytes' leading signature
// only, never by a URL or a MIME type. The common formats are read in process; the rare ones
// by ffmpeg as a child process, so that a crash there cannot take the board down.
#include <cstdint>
#include <expected>
#include <span>

#include <varkel_utils/image/decoded.hpp>
#include <varkel_utils/image/signature.hpp>

namespace varkel_utils::image {

// Blocks for as long as decoding takes (up to the tool's timeout for the rare formats): call
// it off the thread that draws.
[[nodiscard]] std::expected<DecodedImage, DecodeError> decode_image(std::span<const std::uint8_t> bytes,
                                                                    const DecodeLimits& limits = {});

}  // namespace varkel_utils::image
