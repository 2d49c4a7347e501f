#pragma once
// The frame's colours and border patterns as records and the toolbar spell them.
#include <optional>
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_plugin_frame/components.hpp>

namespace varkel_plugin_frame::colors {

using components::LineElementPattern;
using components::Rgba;
using varkel_base::json::Json;

// A stored colour: none for "none" in any case; otherwise every leading "#" goes and the rest
// is one unsigned hexadecimal number of at most 32 bits (a leading "+" allowed), read as
// RRGGBBAA when more than six characters remain, else as opaque RRGGBB. Digits are never
// expanded, so every replica reads a stored "#FFF" alike.
[[nodiscard]] std::optional<Rgba> parse_hex_color(std::string_view text);
// The same from a record value; none unless it is a string.
[[nodiscard]] std::optional<Rgba> parse_hex_color(const Json* value);
// A colour the toolbar sends: three and four digits are shorthand (#FFF is white, #FFF8 has
// alpha 136/255), six and eight digits are read in full, any other length is no colour.
[[nodiscard]] std::optional<Rgba> parse_toolbar_color(const Json* value);
// "#RRGGBB" in upper case, each channel clamped, × 255 and rounded half away from zero.
[[nodiscard]] std::string rgba_to_hex(const Rgba& color);
// The text "none" in any case.
[[nodiscard]] bool is_none_color(const Json* value);
// "dashed", "dotted", "wavy"; any other text solid; none for a value that is no text.
[[nodiscard]] std::optional<LineElementPattern> parse_line_pattern(const Json* value);
// "solid", "dashed", "dotted" or "wavy".
[[nodiscard]] std::string_view pattern_to_str(LineElementPattern pattern);
// A whole percentage of zero or more (stored signed or unsigned) as an alpha, capped at 1;
// none for anything else (fractions, negative numbers, texts).
[[nodiscard]] std::optional<float> opacity_from_percent(const Json* value);
// A colour given sets red, green and blue, and alpha unless an opacity is given; otherwise
// "none" hides the colour and an opacity alone sets its alpha.
void apply_color(Rgba& target, const std::optional<Rgba>& color, bool none, const std::optional<float>& opacity);
// round(clamp(alpha, 0, 1) × 100), half away from zero.
[[nodiscard]] int alpha_to_percent(float alpha);

}  // namespace varkel_plugin_frame::colors
