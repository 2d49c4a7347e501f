#include <png.h>

#include <cstring>

#include "image/formats.hpp"

namespace varkel_utils::image::formats {
namespace {

struct PngImage {
  png_image png{};
  PngImage() { png.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&png); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

// libpng sizes a chunk's buffer by the length the chunk declares before reading it: a few
// bytes declaring a 2 GiB chunk would be allocated for. Each declared length must lie within
// the bytes that are there.
bool lengths_within(Bytes bytes) {
  std::size_t at = 8;
  while (bytes.size() - at >= 12) {
    const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                 (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    if (length > bytes.size() - at - 12) return false;
    if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) break;
    at += std::size_t{length} + 12;
  }
  return true;
}

}  // namespace

Still read_png(Bytes bytes, const DecodeLimits& limits) {
  if (!lengths_within(bytes)) return damaged("a PNG chunk runs past the end of the file");
  PngImage reader;
  png_image& png = reader.png;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) return damaged(png.message);
  auto image = allocate(png.width, png.height, limits);
  if (!image) return image;
  png.format = PNG_FORMAT_RGBA;
  if (png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr) == 0) return damaged(png.message);
  return image;
}

}  // namespace varkel_utils::image::formats
