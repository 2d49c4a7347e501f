/*
 * Translates between a stroke's colour, thickness and alpha and the JSON that a toolbar shows and
 * sends. read_edit turns an update into a StrokeEdit whose empty fields mean no change, apply_edit
 * writes the filled ones into the stroke, and options_of goes the other way. The same EditRules
 * should reach all three, because they choose the key, whether opacity takes part and whether a
 * colour sets the alpha.
 */
#include <varkel_plugin_pen_element/stroke_options.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include <varkel_core/tagged_json.hpp>

namespace varkel_plugin_pen_element::stroke_options {
namespace {

using varkel_core::tagged_json::member;

unsigned byte_of(float channel) {
  // std::clamp lets NaN through, and converting NaN to an integer is undefined, so it becomes 0
  // first.
  const float clamped = std::isnan(channel) ? 0.0f : std::clamp(channel, 0.0f, 1.0f);
  return static_cast<unsigned>(std::round(clamped * 255.0f));
}

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// update[key], else update["stroke"], else the update itself.
const Json& payload_of(const Json& update, std::string_view key) {
  if (const Json* named = member(update, key)) return *named;
  if (const Json* stroke = member(update, "stroke")) return *stroke;
  return update;
}

// A v above 1 is a percentage; the result is within 0..1.
std::optional<float> opacity_of(const Json& payload) {
  const Json* value = member(payload, "opacity");
  if (value == nullptr) value = member(payload, "alpha");
  if (value == nullptr || !value->is_number()) return std::nullopt;
  double v = value->get<double>();
  // 50 becomes 0.5 while 1 stays full opacity; 250 becomes 2.5 and is then clamped to 1.
  if (v > 1.0) v /= 100.0;
  return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

}  // namespace

std::string color_text(const StrokeColor& color) {
  return fmt::format("#{:02X}{:02X}{:02X}", byte_of(color[0]), byte_of(color[1]), byte_of(color[2]));
}

// Accepts 3, 6 or 8 hex digits after outer spaces and then any number of leading # are dropped.
// Any other length or a bad digit gives none.
std::optional<HexColor> parse_hex(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  std::string digits;
  if (text.size() == 3) {
    // Each digit is doubled, so abc reads as aabbcc.
    for (const char c : text) digits.append(2, c);
  } else if (text.size() == 6 || text.size() == 8) {
    digits = text;
  } else {
    return std::nullopt;
  }
  std::uint8_t bytes[4] = {0, 0, 0, 255};
  // There are 6 or 8 digits here, so i + 1 stays in range and i / 2 is at most 3.
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const auto high = hex_digit(digits[i]);
    const auto low = hex_digit(digits[i + 1]);
    if (!high || !low) return std::nullopt;
    bytes[i / 2] = static_cast<std::uint8_t>(*high * 16 + *low);
  }
  HexColor color{bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, std::nullopt};
  // The alpha stays empty for the shorter forms, which lets apply_edit tell a missing alpha from a
  // given one.
  if (digits.size() == 8) color.a = bytes[3] / 255.0f;
  return color;
}

StrokeEdit read_edit(const Json& update, const EditRules& rules) {
  const Json& payload = payload_of(update, rules.key);
  StrokeEdit edit;
  if (const Json* color = member(payload, "color"); color != nullptr && color->is_string()) {
    // Text that does not parse leaves the field empty, so the stroke keeps its colour.
    edit.color = parse_hex(color->get_ref<const std::string&>());
  }
  // Finite values are clamped; one beyond the float range changes nothing.
  if (const Json* thickness = member(payload, "thickness"); thickness != nullptr) {
    if (const auto value = varkel_base::json::to_f32(*thickness)) {
      edit.thickness = std::clamp(*value, kMinThickness, kMaxThickness);
    }
  }
  if (rules.reads_opacity) edit.alpha = opacity_of(payload);
  return edit;
}

void apply_edit(Stroke& stroke, const StrokeEdit& edit, const EditRules& rules) {
  if (edit.color) {
    stroke.color[0] = edit.color->r;
    stroke.color[1] = edit.color->g;
    stroke.color[2] = edit.color->b;
    // A colour without alpha makes the stroke opaque instead of keeping its old alpha.
    if (rules.color_sets_alpha) stroke.color[3] = edit.color->a.value_or(1.0f);
  }
  if (edit.thickness) stroke.thickness = *edit.thickness;
  // Written after the colour, so an opacity in the same update wins over the colour's alpha.
  if (edit.alpha) stroke.color[3] = *edit.alpha;
}

Json options_of(const Stroke& stroke, const EditRules& rules) {
  Json shown{{"color", color_text(stroke.color)}, {"thickness", varkel_base::json::from_f32(stroke.thickness)}};
  if (rules.reads_opacity) {
    const float alpha = std::isnan(stroke.color[3]) ? 0.0f : std::clamp(stroke.color[3], 0.0f, 1.0f);
    shown["opacity"] = varkel_base::json::from_f32(alpha);
  }
  return Json{{std::string(rules.key), std::move(shown)}};
}

}  // namespace varkel_plugin_pen_element::stroke_options
