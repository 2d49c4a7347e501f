/*
 * Reads sticker and text colours from record values and writes sticker colours back as hex. Input
 * that can't be read falls back to a default colour; read_hex_color is the one reader that reports
 * failure, through an empty result.
 */
#include <varkel_plugin_sticker/colors.hpp>

#include <algorithm>

#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_text/color.hpp>

namespace varkel_plugin_sticker::colors {

namespace text_color = varkel_plugin_text::color;

std::optional<ShapeColor> read_hex_color(std::string_view text) {
  const auto number = text_color::read_hex_number(text);
  if (!number) return std::nullopt;
  // The size of the number picks the form: 0xFF000080 is above 0xFFFFFF and is read with alpha,
  // while 0xFF0000 is not and is read as plain RGB.
  if (number->value > 0xFFFFFFu) return ShapeColor::from_rgba_hex(number->value);
  return ShapeColor::from_rgb_hex(number->value);
}

ShapeColor parse_hex_color(std::string_view text) { return read_hex_color(text).value_or(kDefaultStickerColor); }

ShapeColor mix_shape_color(const ShapeColor& a, const ShapeColor& b, float t) {
  // Clamping keeps the result between the two colours: channels 0.2 and 0.6 give 0.4 at t = 0.5
  // and 0.6 at t = 3.
  const float k = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
}

ShapeColor parse_sticker_color(const Json* value) {
  if (value == nullptr) return kDefaultStickerColor;
  if (value->is_string()) return parse_hex_color(value->get_ref<const std::string&>());
  if (!value->is_object()) return kDefaultStickerColor;
  using varkel_core::tagged_json::number_or;
  // A channel the object lacks takes the same channel of the default colour.
  return {number_or(*value, "r", kDefaultStickerColor.r), number_or(*value, "g", kDefaultStickerColor.g),
          number_or(*value, "b", kDefaultStickerColor.b), number_or(*value, "a", kDefaultStickerColor.a)};
}

Rgba parse_text_color(const Json* value) {
  if (value == nullptr || !value->is_string()) return kDefaultTextColor;
  const auto number = text_color::read_hex_number(value->get_ref<const std::string&>());
  if (!number) return kDefaultTextColor;
  return {text_color::channel(number->value, 16), text_color::channel(number->value, 8),
          text_color::channel(number->value, 0), 1.0f};
}

std::string write_sticker_color(const ShapeColor& color) { return text_color::write_hex_with_alpha(color.to_array()); }

}  // namespace varkel_plugin_sticker::colors
