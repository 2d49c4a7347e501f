#include <varkel_gpu/harness/image.hpp>

#include <png.h>

#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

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
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected(fmt::format("cannot read {}", path.string()));
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Test images are small; the bound only keeps a damaged file from asking for much memory.
  auto image = decode_png(bytes, 16384);
  if (!image) return std::unexpected(fmt::format("cannot decode {}: {}", path.string(), to_string(image.error())));
  return std::move(*image);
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
