/*
 * Turns the raw text of element attributes into lengths, opacities, ids and pictures. The readers
 * report missing or unreadable text as an empty result or a neutral default, so callers choose the
 * fallback. Embedded pictures go from the link through the base64 reader to the shared image
 * decoder under page limits, and a mask picture can then be folded into another picture's alpha.
 */
#include <varkel_plugin_pdf/document/attributes.hpp>

#include <algorithm>
#include <array>
#include <variant>

#include <varkel_utils/image/decode.hpp>

#include "document/numbers.hpp"

namespace varkel_plugin_pdf::document {

std::optional<float> parse_length(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  // The leading run of digits, signs and dots is read and the rest dropped without unit
  // conversion: "12.5pt" gives 12.5, and "1e3" gives 1. Text that starts with a space leaves an
  // empty run, which reads as nothing.
  const auto end = std::ranges::find_if_not(*value, [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
  return numbers::read_f32(std::string_view(value->begin(), end));
}

std::vector<float> parse_view_box(std::string_view text) {
  std::vector<float> values;
  numbers::for_each_piece(text, [&](std::string_view piece) {
    // Unreadable pieces vanish instead of holding their place, so "0 0 x 90" gives three values
    // and callers must check the size.
    if (const auto value = numbers::read_f32(piece)) values.push_back(*value);
  });
  return values;
}

float attr_number(const Element& element, float fallback) {
  return parse_length(element.attr("stroke-width")).value_or(fallback);
}

namespace {

float opacity_reading(const Element& element, std::string_view name) {
  const auto text = element.attr(name);
  if (!text) return 1.0F;
  // Unreadable text counts as opaque, just as a missing attribute does; 1.5 is clamped to 1.
  const auto value = numbers::read_f32(numbers::trim(*text));
  return value ? std::clamp(*value, 0.0F, 1.0F) : 1.0F;
}

// Base64 of the standard alphabet in one pass: other characters are skipped, "=" ends it.
std::vector<std::uint8_t> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '=') break;
    if (value < 0) continue;
    // Six bits come in per character and a byte leaves once eight are held. For "TW", 19 and 22
    // make 1238 with 12 bits; shifting by 4 gives 77, and the low four bits, 6, stay for the next
    // character.
    bits = (bits << 6U) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> static_cast<unsigned>(count)));
      bits &= (1U << static_cast<unsigned>(count)) - 1U;
    }
  }
  return bytes;
}

}  // namespace

float attr_opacity(const Element& element) {
  return opacity_reading(element, "fill-opacity") * opacity_reading(element, "opacity");
}

std::optional<std::string> parse_url_id(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const auto text = numbers::trim(*value);
  if (!text.starts_with("url(") || !text.ends_with(')')) return std::nullopt;
  // The 5 is "url(" plus the closing parenthesis, so "url(#a)" leaves "#a" and the result is "a".
  auto inside = numbers::trim(text.substr(4, text.size() - 5));
  if (inside.starts_with('"')) inside.remove_prefix(1);
  if (inside.ends_with('"')) inside.remove_suffix(1);
  while (inside.starts_with('#')) inside.remove_prefix(1);
  return std::string(inside);
}

std::optional<std::string_view> href(const Element& element) { return element.attr("href"); }

std::optional<varkel_utils::image::RgbaImage> decode_image(const Element& element) {
  const auto link = href(element);
  if (!link) return std::nullopt;
  constexpr std::string_view kMarker = "base64,";
  const auto at = link->find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  const auto bytes = decode_base64(link->substr(at + kMarker.size()));
  if (bytes.empty()) return std::nullopt;
  varkel_utils::image::DecodeLimits limits;
  limits.max_side = kMaxImageSide;
  // Four bytes for each RGBA pixel.
  limits.max_bytes = kMaxImagePixels * 4;
  limits.max_frames = 1;
  limits.tool.clear();  // a page never starts a program to read a rare format
  auto decoded = varkel_utils::image::decode_image(bytes, limits);
  if (!decoded) return std::nullopt;
  if (auto* still = std::get_if<varkel_utils::image::Static>(&*decoded)) return std::move(still->image);
  // An animated picture is shown as its first frame.
  auto& frames = std::get<varkel_utils::image::Animated>(*decoded).frames;
  if (frames.empty()) return std::nullopt;
  return std::move(frames.front());
}

void apply_mask_alpha(varkel_utils::image::RgbaImage& image, const varkel_utils::image::RgbaImage& mask) {
  if (image.width == 0 || image.height == 0 || mask.width == 0 || mask.height == 0) return;
  const auto pick = [](std::uint64_t at, std::uint32_t image_side, std::uint32_t mask_side) -> std::uint64_t {
    if (image_side == mask_side) return at;
    // Nearest sample: with an image 4 wide and a mask 2 wide, x = 3 reads mask column 3 * 2 / 4 =
    // 1. The 64-bit position keeps the product from overflowing.
    return std::min<std::uint64_t>(mask_side - 1, at * mask_side / image_side);
  };
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const auto my = pick(y, image.height, mask.height);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const auto mx = pick(x, image.width, mask.width);
      const std::uint32_t red = mask.pixels[(my * mask.width + mx) * 4];
      auto& alpha = image.pixels[(std::size_t{y} * image.width + x) * 4 + 3];
      // The mask's red channel scales the existing alpha, rounding down: alpha 200 under red 128
      // becomes 100.
      alpha = static_cast<std::uint8_t>(alpha * red / 255U);
    }
  }
}

}  // namespace varkel_plugin_pdf::document
