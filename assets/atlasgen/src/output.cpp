/*
 * Ends the program on errors, writes files through a temporary neighbour, and encodes grey pixels
 * as PNG in memory. Text goes through the same path as binary data.
 */
#include "output.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <png.h>

namespace atlasgen {

void die(const std::string& message) {
  std::fprintf(stderr, "varkel-atlasgen: %s\n", message.c_str());
  std::exit(1);
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::filesystem::create_directories(path.parent_path());
  const auto partial = std::filesystem::path(path.string() + ".tmp");
  {
    // The inner block closes the stream before the rename, which then replaces an older file in
    // one step.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) die("cannot write " + partial.string());
  }
  std::filesystem::rename(partial, path);
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::uint8_t> encode_grey_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                          std::uint32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // The first call, without a buffer, only reports the size needed. A row stride of 0 means rows
  // packed at `width` bytes, so `pixels` must hold width * height bytes.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) die("cannot size a PNG");
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) {
    die(std::string("cannot encode a PNG: ") + image.message);
  }
  // Cut to the size the encoder reports as written.
  bytes.resize(size);
  return bytes;
}

}  // namespace atlasgen
