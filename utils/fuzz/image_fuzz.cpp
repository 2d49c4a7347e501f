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
  const auto whole = [](const varkel_utils::image::RgbaImage& image) {
    if (image.pixels.size() != std::size_t{image.width} * image.height * 4) __builtin_trap();
    if (image.width > 1024 || image.height > 1024) __builtin_trap();
  };
  if (const auto* still = std::get_if<varkel_utils::image::Static>(&*decoded)) {
    whole(still->image);
  } else {
    const auto& animated = std::get<varkel_utils::image::Animated>(*decoded);
    if (animated.frames.size() != animated.delays_ms.size() || animated.frames.size() < 2) __builtin_trap();
    for (const auto& frame : animated.frames) whole(frame);
  }
  return 0;
}
