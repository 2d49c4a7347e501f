#pragma once
// The line records "line.element.geometry" and "line.element.polyline" as values: readers
// that forgive wrong types (a key of the wrong JSON type counts as missing) and refuse only
// an unreadable colour, writers that widen the 32-bit values, and the parsers the connector
// builds its own record from.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_utils/color.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line_element::records {

using components::ArrowMode;
using components::ArrowStyle;
using components::Color;
using components::LineElementPattern;
using components::LineGeometry;
using components::PolylineGeometry;
using components::Vec2;
using varkel_base::json::Json;

// Each takes the member's value (null when absent); anything but a known string is the default.
[[nodiscard]] LineElementPattern parse_line_pattern(const Json* value);
[[nodiscard]] ArrowMode parse_arrow_mode(const Json* value);
[[nodiscard]] ArrowStyle parse_arrow_style(const Json* value);
// "zIndex", else "z" (only when "zIndex" is absent); truncated toward zero, saturated, NaN 0.
[[nodiscard]] std::optional<std::int32_t> parse_z_index(const Json& record);
// None when neither key is present; a missing or non-number coordinate takes its default.
[[nodiscard]] std::optional<Vec2> parse_optional_point(const Json& record, std::string_view key_x,
                                                       std::string_view key_y, float default_x, float default_y);

// "#RRGGBB", with "AA" appended when alpha is below 1. The components' writer truncates
// each channel·255 (0.5 gives 7F); rgba_to_hex clamps to 0..1 and rounds (0.5 gives 80).
[[nodiscard]] std::string component_color_hex(const Color& color);
[[nodiscard]] std::string rgba_to_hex(const Color& color);

// Why a line record was refused: its "color" is no colour (an unreadable "fill" is only
// dropped).
struct RecordError {
  varkel_utils::ColorError color;
  friend bool operator==(const RecordError&, const RecordError&) = default;
};
// The colour parser's message, such as "Invalid hex color: #GG0000".
[[nodiscard]] std::string message(const RecordError& error);

[[nodiscard]] std::expected<LineGeometry, RecordError> read_line_geometry(const Json& record);
[[nodiscard]] std::expected<PolylineGeometry, RecordError> read_polyline(const Json& record);

using ColorWriter = std::string (*)(const Color&);

// Records with the given "type", "zIndex" only when a z is given.
[[nodiscard]] Json write_line_geometry(const LineGeometry& line, std::optional<std::int32_t> z,
                                       std::string_view type = components::kLineGeometryType,
                                       ColorWriter color_writer = component_color_hex);
[[nodiscard]] Json write_polyline(const PolylineGeometry& polyline, std::optional<std::int32_t> z,
                                  std::string_view type = components::kPolylineType,
                                  ColorWriter color_writer = component_color_hex);

}  // namespace varkel_plugin_line_element::records
