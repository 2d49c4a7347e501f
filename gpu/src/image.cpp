#include <varkel_gpu/image.hpp>

#include <png.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include <varkel_base/check.hpp>

namespace varkel_gpu {
namespace {

// Frees libpng's state however decoding ends.
struct PngReader {
  png_image png{};
  PngReader() { png.version = PNG_IMAGE_VERSION; }
  ~PngReader() { png_image_free(&png); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
};

// Whether every chunk fits in the bytes that remain. The decoder sizes a chunk's buffer by
// the length the chunk declares, so a false length in a few bytes of input would make it
// allocate up to 2 GiB before finding the input short.
bool chunks_fit(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kSignature = 8;
  constexpr std::size_t kFraming = 12;  // length, type and checksum
  std::size_t at = kSignature;
  while (at + kFraming <= bytes.size()) {
    const std::size_t length = (std::size_t{bytes[at]} << 24) | (std::size_t{bytes[at + 1]} << 16) |
                               (std::size_t{bytes[at + 2]} << 8) | std::size_t{bytes[at + 3]};
    if (length > bytes.size() - at - kFraming) return false;
    if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) return true;
    at += kFraming + length;
  }
  return true;
}

}  // namespace

std::expected<RgbaImage, GpuError> decode_png(std::span<const std::uint8_t> bytes,
                                              std::uint32_t max_side) {
  if (!chunks_fit(bytes)) return std::unexpected(GpuError{GpuErrorKind::ImageDecode, "a chunk runs past the end of the data"});
  PngReader reader;
  png_image& png = reader.png;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0)
    return std::unexpected(GpuError{GpuErrorKind::ImageDecode, png.message});
  if (png.width == 0 || png.height == 0 || png.width > max_side || png.height > max_side)
    return std::unexpected(GpuError{
        GpuErrorKind::TooLarge,
        fmt::format("a {} x {} image, where each side must lie in 1..{}", png.width, png.height, max_side)});
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image{png.width, png.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
  if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0)
    return std::unexpected(GpuError{GpuErrorKind::ImageDecode, png.message});
  return image;
}

std::expected<Texture, GpuError> upload_rgba(const Gpu& gpu, std::string_view label,
                                             const RgbaImage& image, WGPUTextureFormat format) {
  VARKEL_CHECK(format == WGPUTextureFormat_RGBA8Unorm || format == WGPUTextureFormat_RGBA8UnormSrgb,
               "RGBA images upload into RGBA8 textures");
  VARKEL_CHECK(image.rgba.size() == std::size_t{image.width} * image.height * 4,
               "an image holds four bytes per pixel");
  const std::uint32_t max_side = gpu.limits().max_texture_dimension_2d;
  if (image.width == 0 || image.height == 0 || image.width > max_side || image.height > max_side)
    return std::unexpected(GpuError{
        GpuErrorKind::TooLarge,
        fmt::format("a {} x {} texture, where each side must lie in 1..{}", image.width, image.height, max_side)});
  return gpu.scoped([&] {
    Texture texture = create_texture_2d(gpu.device(), {.label = label,
                                                      .width = image.width,
                                                      .height = image.height,
                                                      .format = format,
                                                      .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst});
    const WGPUTexelCopyTextureInfo destination{texture.get(), 0, {0, 0, 0}, WGPUTextureAspect_All};
    const WGPUTexelCopyBufferLayout layout{0, image.width * 4, image.height};
    const WGPUExtent3D extent{image.width, image.height, 1};
    wgpuQueueWriteTexture(gpu.queue().get(), &destination, image.rgba.data(), image.rgba.size(), &layout,
                          &extent);
    return texture;
  });
}

std::expected<std::vector<std::uint8_t>, GpuError> encode_png(const RgbaImage& image) {
  if (image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected(GpuError{GpuErrorKind::Internal, "image bytes do not match its size"});
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  // PNG files are written for people and tests to look at, not to be kept small: speed over
  // size. One pass into a buffer of the largest possible size, where asking the size first
  // would compress the image twice.
  png.flags = PNG_IMAGE_FLAG_FAST;
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::vector<std::uint8_t> bytes(size);
  if (png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr) == 0) {
    return std::unexpected(GpuError{GpuErrorKind::Internal, png.message});
  }
  bytes.resize(size);
  return bytes;
}

namespace {

const std::array<std::uint8_t, 256>& decoded_table() {
  static const std::array<std::uint8_t, 256> kDecoded = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
      const double value = static_cast<double>(i) / 255.0;
      const double linear = value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
      table[i] = static_cast<std::uint8_t>(std::lround(linear * 255.0));
    }
    return table;
  }();
  return kDecoded;
}

}  // namespace

std::uint8_t decoded_srgb(std::uint8_t encoded) { return decoded_table()[encoded]; }

void decode_srgb(std::span<std::uint8_t> rgba) {
  // A pixel at a time with the table looked up once: the window decodes every frame it shows.
  const auto& table = decoded_table();
  const std::size_t whole = rgba.size() / 4 * 4;
  for (std::size_t i = 0; i < whole; i += 4) {
    rgba[i] = table[rgba[i]];
    rgba[i + 1] = table[rgba[i + 1]];
    rgba[i + 2] = table[rgba[i + 2]];
  }
  for (std::size_t i = whole; i < rgba.size(); ++i) rgba[i] = table[rgba[i]];
}

}  // namespace varkel_gpu
