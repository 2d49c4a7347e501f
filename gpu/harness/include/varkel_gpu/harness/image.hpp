#pragma once
// Colour images for GPU tests: readbacks as RGBA bytes, and PNG files.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <string>

#include <varkel_gpu/image.hpp>
#include <varkel_gpu/readback.hpp>

namespace varkel_gpu::harness {

// Why a test image was not had.
struct ImageError {
  enum class Kind : std::uint8_t {
    NotColourFormat,  // detail: the texture format's number
    Readback,         // detail: the GPU's error
    Read,             // detail: the file reader's error
    Decode,           // detail: the decoder's error
    Write,            // detail: libpng's words
  };
  Kind kind = Kind::Read;
  std::filesystem::path path;  // Read, Decode, Write
  std::string detail;
  friend bool operator==(const ImageError&, const ImageError&) = default;
};

// "texture format 23 is not an 8-bit colour format", "cannot decode a.png: ...",
// "cannot write a.png: ...", or the cause's own text for Readback and Read.
[[nodiscard]] std::string message(const ImageError& error);
// The message, for a test's failure output.
std::ostream& operator<<(std::ostream& out, const ImageError& error);

// From a readback of an RGBA8 or BGRA8 texture (either encoding; bytes are kept as stored),
// taking over its bytes.
[[nodiscard]] std::expected<RgbaImage, ImageError> to_rgba(TexelImage texels);

[[nodiscard]] std::expected<RgbaImage, ImageError> read_png(const std::filesystem::path& path);
// Creates the folder when missing.
[[nodiscard]] std::expected<void, ImageError> write_png(const std::filesystem::path& path, const RgbaImage& image);

}  // namespace varkel_gpu::harness
