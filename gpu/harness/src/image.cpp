#include <varkel_gpu/harness/image.hpp>

#include <png.h>

#include <utility>

#include <fmt/format.h>

namespace varkel_gpu::harness {

std::expected<RgbaImage, std::string> to_rgba(TexelImage texels) {
  const bool rgba = texels.format == WGPUTextureFormat_RGBA8Unorm ||
                    texels.format == WGPUTextureFormat_RGBA8UnormSrgb;
  const bool bgra = texels.format == WGPUTextureFormat_BGRA8Unorm ||
                    texels.format == WGPUTextureFormat_BGRA8UnormSrgb;
  if (!rgba && !bgra)
    return std::unexpected(fmt::format("texture format {} is not an 8-bit colour format",
                                       static_cast<std::uint32_t>(texels.format)));
  RgbaImage image{texels.width, texels.height, std::move(texels.bytes)};
  if (bgra)
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
  return image;
}

std::expected<RgbaImage, std::string> read_png(const std::filesystem::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0)
    return std::unexpected(fmt::format("cannot read {}: {}", path.string(), png.message));
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image{png.width, png.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
  if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
    std::string message = png.message;
    png_image_free(&png);
    return std::unexpected(fmt::format("cannot decode {}: {}", path.string(), message));
  }
  return image;
}

std::expected<void, std::string> write_png(const std::filesystem::path& path, const RgbaImage& image) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) == 0)
    return std::unexpected(fmt::format("cannot write {}: {}", path.string(), png.message));
  return {};
}

}  // namespace varkel_gpu::harness
