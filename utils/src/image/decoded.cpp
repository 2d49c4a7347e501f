#include <varkel_utils/image/decoded.hpp>

#include <fmt/format.h>

namespace varkel_utils::image {

// Each kind reads only its own fields, so whoever makes the error must fill them: width and height
// for TooLarge, those and limit for TooLong, detail for Damaged, GifOpen and GifFrames.
std::string message(const DecodeError& error) {
  switch (error.kind) {
    case DecodeError::Kind::Unsupported: return "decode: unsupported image format";
    case DecodeError::Kind::TooLarge: return fmt::format("decode: image too large ({} × {})", error.width, error.height);
    case DecodeError::Kind::TooLong:
      return fmt::format("image of {} x {} exceeds {} px a side", error.width, error.height, error.limit);
    case DecodeError::Kind::Damaged: return fmt::format("decode: {}", error.detail);
    case DecodeError::Kind::GifOpen: return fmt::format("gif decode: {}", error.detail);
    case DecodeError::Kind::GifFrames: return fmt::format("gif frames: {}", error.detail);
    case DecodeError::Kind::GifNoFrames: return "gif: no frames";
  }
  // Reached only by a kind that matches no case above.
  return {};
}

}  // namespace varkel_utils::image
