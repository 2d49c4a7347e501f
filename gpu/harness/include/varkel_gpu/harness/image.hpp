#pragma once
// Colour images for GPU tests: readbacks as RGBA bytes, and PNG files.
#include <expected>
#include <filesystem>
#include <string>

#include <varkel_gpu/image.hpp>
#include <varkel_gpu/readback.hpp>

namespace varkel_gpu::harness {

// From a readback of an RGBA8 or BGRA8 texture (either encoding; bytes are kept as stored),
// taking over its bytes.
[[nodiscard]] std::expected<RgbaImage, std::string> to_rgba(TexelImage texels);

[[nodiscard]] std::expected<RgbaImage, std::string> read_png(const std::filesystem::path& path);
// Creates the folder when missing.
[[nodiscard]] std::expected<void, std::string> write_png(const std::filesystem::path& path,
                                                         const RgbaImage& image);

}  // namespace varkel_gpu::harness
