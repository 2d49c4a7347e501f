#include <varkel_utils/image/decode.hpp>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "image/formats.hpp"

namespace varkel_utils::image {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view signature) {
  return bytes.size() >= signature.size() && std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

}  // namespace

std::optional<Format> sniff_format(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv)) return Format::Png;
  if (starts_with(bytes, "\xff\xd8\xff"sv)) return Format::Jpeg;
  if (starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv)) return Format::Gif;
  if (starts_with(bytes, "RIFF"sv) && bytes.size() >= 12 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) {
    return Format::WebP;
  }
  if (starts_with(bytes, "BM"sv)) return Format::Bmp;
  if (starts_with(bytes, "\0\0\1\0"sv)) return Format::Ico;
  if (starts_with(bytes, "farbfeld"sv)) return Format::Farbfeld;
  if (starts_with(bytes, "II*\0"sv) || starts_with(bytes, "MM\0*"sv)) return Format::Tiff;
  if (starts_with(bytes, "DDS "sv)) return Format::Dds;
  if (starts_with(bytes, "#?RADIANCE"sv) || starts_with(bytes, "#?RGBE"sv)) return Format::Hdr;
  if (starts_with(bytes, "\x76\x2f\x31\x01"sv)) return Format::Exr;
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') return Format::Pnm;
  if (starts_with(bytes, "qoif"sv)) return Format::Qoi;
  return std::nullopt;
}

std::string message(const DecodeError& error) {
  switch (error.kind) {
    case DecodeError::Kind::Unsupported: return "decode: unsupported image format";
    case DecodeError::Kind::TooLarge: return fmt::format("decode: image too large ({} × {})", error.width, error.height);
    case DecodeError::Kind::Damaged: return fmt::format("decode: {}", error.detail);
    case DecodeError::Kind::GifOpen: return fmt::format("gif decode: {}", error.detail);
    case DecodeError::Kind::GifFrames: return fmt::format("gif frames: {}", error.detail);
    case DecodeError::Kind::GifNoFrames: return "gif: no frames";
  }
  return {};
}

std::expected<DecodedImage, DecodeError> decode_image(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  const auto format = sniff_format(bytes);
  if (!format) return std::unexpected(DecodeError{DecodeError::Kind::Unsupported, {}});
  formats::Still still;
  switch (*format) {
    case Format::Gif: return formats::read_gif(bytes, limits);
    case Format::Png: still = formats::read_png(bytes, limits); break;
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
  return Static{std::move(*still)};
}

namespace formats {

Still allocate(std::uint64_t width, std::uint64_t height, const DecodeLimits& limits) {
  if (width == 0 || height == 0) return damaged("the image has no pixels");
  if (width > UINT32_MAX || height > UINT32_MAX || height > limits.max_bytes / 4 / width) {
    return std::unexpected(DecodeError{DecodeError::Kind::TooLarge, {}, width, height});
  }
  return RgbaImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                   std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4))};
}

}  // namespace formats
}  // namespace varkel_utils::image
