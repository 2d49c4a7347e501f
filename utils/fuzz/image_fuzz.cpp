// libFuzzer target for the image decoder: pictures arrive from anyone's uploads.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include <varkel_utils/image/decode.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  varkel_utils::image::DecodeLimits limits;
  limits.tool.clear();
  // Small limits keep each run fast; the checks against them are the same code at any size.
  limits.max_bytes = std::size_t{4} << 20;
  limits.max_animation_pixels = 1'000'000;
  limits.max_side = 1024;
  const auto decoded = varkel_utils::image::decode_image(std::span(data, size), limits);
  if (!decoded) return 0;
  // What decodes holds together: every frame has its pixels within the side limit, every
  // animation its delays.
  const auto whole = [](const varkel_utils::image::RgbaImage& image, varkel_utils::image::SourceSize within) {
    if (image.pixels.size() != std::size_t{image.width} * image.height * 4) __builtin_trap();
    if (image.width > within.width || image.height > within.height) __builtin_trap();
  };
  const auto check = [&](const varkel_utils::image::DecodedImage& image, varkel_utils::image::SourceSize within) {
    if (const auto* still = std::get_if<varkel_utils::image::Static>(&image)) {
      whole(still->image, within);
    } else {
      const auto& animated = std::get<varkel_utils::image::Animated>(image);
      if (animated.frames.size() != animated.delays_ms.size() || animated.frames.size() < 2) __builtin_trap();
      for (const auto& frame : animated.frames) whole(frame, within);
    }
  };
  check(*decoded, {1024, 1024});
  // Decoded again at a size it is drawn at, read a row at a time where the format lets it: no
  // larger than stored, and the stored size reported as the file's.
  const auto source = std::visit([](const auto& image) { return image.source; }, *decoded);
  limits.drawn_side = 1 + data[size - 1] % 64;
  const auto drawn = varkel_utils::image::decode_image(std::span(data, size), limits);
  if (!drawn) return 0;
  if (std::visit([](const auto& image) { return image.source; }, *drawn) != source) __builtin_trap();
  check(*drawn, source);
  return 0;
}
