/*
 * Turns GPU readbacks into RGBA images and moves such images to and from PNG files. A step that
 * fails hands back an ImageError with its kind, the path if there is one and the cause's text,
 * which message joins into one line. Pixels are handled as packed groups of four bytes, with no
 * padding between rows.
 */
#include <varkel_gpu/harness/image.hpp>

#include <png.h>

#include <ostream>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <varkel_base/file.hpp>

namespace varkel_gpu::harness {

namespace {

// Test images are small; the bounds only keep a damaged file from asking for much memory.
constexpr std::uintmax_t kMaxPngBytes = 64u << 20;
// The byte limit alone is not enough, because a small compressed file can declare a very large
// image.
constexpr std::uint32_t kMaxPngSide = 16384;

}  // namespace

std::string message(const ImageError& error) {
  switch (error.kind) {
    case ImageError::Kind::NotColourFormat:
      return fmt::format("texture format {} is not an 8-bit colour format", error.detail);
    case ImageError::Kind::Decode: return fmt::format("cannot decode {}: {}", error.path.string(), error.detail);
    case ImageError::Kind::Write: return fmt::format("cannot write {}: {}", error.path.string(), error.detail);
    case ImageError::Kind::Readback:
    case ImageError::Kind::Read: return error.detail;
  }
  // Reached only for a value outside the enum. The switch has no default, so compilers can warn
  // when a new kind is left out.
  return error.detail;
}

std::ostream& operator<<(std::ostream& out, const ImageError& error) { return out << message(error); }

std::expected<RgbaImage, ImageError> to_rgba(TexelImage texels) {
  const bool rgba = texels.format == WGPUTextureFormat_RGBA8Unorm ||
                    texels.format == WGPUTextureFormat_RGBA8UnormSrgb;
  const bool bgra = texels.format == WGPUTextureFormat_BGRA8Unorm ||
                    texels.format == WGPUTextureFormat_BGRA8UnormSrgb;
  if (!rgba && !bgra) {
    return std::unexpected(
        ImageError{ImageError::Kind::NotColourFormat, {}, std::to_string(static_cast<std::uint32_t>(texels.format))});
  }
  RgbaImage image{texels.width, texels.height, std::move(texels.bytes)};
  // Swapped in place on the moved bytes: a stored BGRA texel 10 20 30 255 becomes 30 20 10 255.
  if (bgra)
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
  return image;
}

std::expected<RgbaImage, ImageError> read_png(const std::filesystem::path& path) {
  const auto bytes = varkel_base::file::read_all(path, kMaxPngBytes);
  if (!bytes) return std::unexpected(ImageError{ImageError::Kind::Read, path, message(bytes.error())});
  auto image = decode_png(*bytes, kMaxPngSide);
  if (!image) return std::unexpected(ImageError{ImageError::Kind::Decode, path, to_string(image.error())});
  return std::move(*image);
}

std::expected<void, ImageError> write_png(const std::filesystem::path& path, const RgbaImage& image) {
  std::error_code ignored;
  // The error is dropped because a folder that could not be made shows up as a failed write below.
  std::filesystem::create_directories(path.parent_path(), ignored);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng that the rows are packed, and a return of 0 means failure, with
  // the reason in png.message.
  if (png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) == 0)
    return std::unexpected(ImageError{ImageError::Kind::Write, path, png.message});
  return {};
}

}  // namespace varkel_gpu::harness
