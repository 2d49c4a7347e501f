#pragma once
// How a sticky note reads and writes its colours. A note's colour is hexadecimal text (a
// number up to 0xFFFFFF is RRGGBB and opaque, a larger one RRGGBBAA) or an object of
// channels; its text colour is the low 24 bits of hexadecimal text and always opaque.
#include <optional>
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/text_box.hpp>

namespace varkel_plugin_sticker::colors {

using varkel_base::json::Json;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_text::text_box::Rgba;

// The yellow of a note that names no colour (three-decimal channels, not a hexadecimal value).
inline constexpr ShapeColor kDefaultStickerColor{1.0f, 0.969f, 0.682f, 1.0f};
inline constexpr Rgba kDefaultTextColor{0.1f, 0.1f, 0.1f, 1.0f};

// Leading "#"s dropped, then a hexadecimal number of at most 32 bits; none otherwise.
[[nodiscard]] std::optional<ShapeColor> read_hex_color(std::string_view text);
// read_hex_color, or the default yellow.
[[nodiscard]] ShapeColor parse_hex_color(std::string_view text);
// a + (b − a) × t per channel, t clamped to [0, 1].
[[nodiscard]] ShapeColor mix_shape_color(const ShapeColor& a, const ShapeColor& b, float t);
// A "color" or "fillColorEnd" value: text as read_hex_color, an object of "r", "g", "b", "a"
// (each missing channel the default's), anything else, a missing key too, the default.
[[nodiscard]] ShapeColor parse_sticker_color(const Json* value);
// A "textColor" value: bits 16-23, 8-15 and 0-7 of hexadecimal text, opaque; the default
// dark grey otherwise.
[[nodiscard]] Rgba parse_text_color(const Json* value);
// "#RRGGBB", each channel × 255 cut toward zero, and the alpha pair after it only below full
// opacity, so that a translucent note stays translucent for every reader.
[[nodiscard]] std::string write_sticker_color(const ShapeColor& color);

}  // namespace varkel_plugin_sticker::colors
