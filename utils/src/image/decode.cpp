/*
 * Decodes an image from its bytes alone: the sniffed format picks a reader, a reader's error is
 * passed on unchanged, and a still picture is then brought to the size the limits ask for. GIFs
 * leave early with their reader's own result.
 */
#include <varkel_utils/image/decode.hpp>

#include "image/formats.hpp"

namespace varkel_utils::image {

std::expected<DecodedImage, DecodeError> decode_image(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  const auto format = sniff_format(bytes);
  if (!format) return std::unexpected(DecodeError{DecodeError::Kind::Unsupported, {}});
  formats::Still still;
  // Only the PNG reader is handed this to fill in; for the others it stays at its default.
  SourceSize source;
  switch (*format) {
    case Format::Gif: return formats::read_gif(bytes, limits);  // sized as it is read
    case Format::Png: still = formats::read_png(bytes, limits, source); break;
    case Format::Jpeg: still = formats::read_jpeg(bytes, limits); break;
    case Format::WebP: still = formats::read_webp(bytes, limits); break;
    case Format::Bmp: still = formats::read_bmp(bytes, limits); break;
    case Format::Ico: still = formats::read_ico(bytes, limits); break;
    case Format::Farbfeld: still = formats::read_farbfeld(bytes, limits); break;
    case Format::Tiff:
    case Format::Dds:
    case Format::Hdr:
    case Format::Exr:
    case Format::Pnm:
    case Format::Qoi: still = formats::read_with_tool(*format, bytes, limits); break;
  }
  if (!still) return std::unexpected(std::move(still.error()));
  // Taken before the next line moves the still away and may change its size.
  if (source == SourceSize{}) source = {still->width, still->height};
  return Static{formats::to_decoded_size(std::move(*still), limits, false), source};
}

}  // namespace varkel_utils::image
