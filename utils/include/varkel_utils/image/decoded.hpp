#pragma once
// What the image decoder gives, the limits it decodes under, and why it refuses.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <varkel_utils/image/rgba.hpp>

namespace varkel_utils::image {

// The size the file declares: a picture decoded smaller than stored is still laid out at it.
struct SourceSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const SourceSize&, const SourceSize&) = default;
};

// One still picture.
struct Static {
  RgbaImage image;
  SourceSize source{};
};

// An animation: every frame is the whole canvas, each with how long it shows.
struct Animated {
  std::vector<RgbaImage> frames;
  std::vector<std::uint32_t> delays_ms;  // one per frame
  SourceSize source{};
};

using DecodedImage = std::variant<Static, Animated>;

struct DecodeLimits {
  // The most the decoded pixels of one image may take, checked from its header before any
  // pixel is allocated; an animation's frames together stay under it too.
  std::size_t max_bytes = std::size_t{512} << 20;
  // The longest side a header may declare, checked as early.
  std::uint64_t max_side = UINT32_MAX;
  std::size_t max_frames = 600;
  // Frames × width × height above which an animation shows its first frame still.
  std::uint64_t max_animation_pixels = 64'000'000;
  // The longer side, in pixels, the picture is drawn at; 0: at the file's own size. A still
  // picture is decoded at the smallest of its halvings (as a mip level is) whose longer side
  // still reaches it; an animation's frames, which it keeps many of, at that side itself.
  // Either way no larger than stored, and a large file never held whole where its format
  // lets it be read a row at a time.
  std::uint32_t drawn_side = 0;
  // Then shrunk, aspect kept, until no side exceeds this (the device's largest texture).
  std::uint32_t fit_side = UINT32_MAX;
  // The program that reads the rare formats; empty: they are unsupported.
  std::string tool = "ffmpeg";
  std::chrono::milliseconds tool_timeout{10'000};
};

struct DecodeError {
  enum class Kind : std::uint8_t {
    Unsupported,  // no known signature, or a format read by a program that is not there
    TooLarge,     // width, height: the header declares more than max_bytes of pixels
    TooLong,      // width, height, limit: a side of the header exceeds max_side
    Damaged,      // detail: the reader's words
    GifOpen,      // detail
    GifFrames,    // detail
    GifNoFrames,
  };
  Kind kind = Kind::Damaged;
  std::string detail;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t limit = 0;
  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

// "decode: unsupported image format", "decode: image too large (W × H)",
// "image of W x H exceeds LIMIT px a side", "decode: {}",
// "gif decode: {}", "gif frames: {}", "gif: no frames".
[[nodiscard]] std::string message(const DecodeError& error);

}  // namespace varkel_utils::image
