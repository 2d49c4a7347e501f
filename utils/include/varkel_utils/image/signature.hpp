#pragma once
// The image formats the decoder knows, told by the leading bytes of a file.
#include <cstdint>
#include <optional>
#include <span>

namespace varkel_utils::image {

enum class Format : std::uint8_t { Png, Jpeg, Gif, WebP, Bmp, Ico, Farbfeld, Tiff, Dds, Hdr, Exr, Pnm, Qoi };

// The format the leading bytes announce; none for anything else.
[[nodiscard]] std::optional<Format> sniff_format(std::span<const std::uint8_t> bytes);

}  // namespace varkel_utils::image
