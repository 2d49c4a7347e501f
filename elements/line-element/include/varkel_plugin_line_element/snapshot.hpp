/*
 * Plain structs that carry a line's look and shape apart from the world, and the functions that
 * turn them into JSON records. The two typed overloads take the record's "type" from the caller,
 * while the variant overload fixes it, so a holder of either shape needs no case distinction.
 */
#pragma once
// Value copies of the line components that other kinds write into records of their own,
// colours rounded by rgba_to_hex.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line_element::snapshot {

using components::ArrowMode;
using components::ArrowStyle;
using components::Color;
using components::HandleList;
using components::LineElementPattern;
using components::Vec2;

struct LineGeometrySnapshot {
  Vec2 start;
  Vec2 end;
  std::optional<Vec2> ctrl1;
  std::optional<Vec2> ctrl2;
  Color color{0.0f, 0.0f, 0.0f, 1.0f};
  float thickness = 2.0f;
  LineElementPattern pattern = LineElementPattern::Solid;
  ArrowMode arrow_mode = ArrowMode::None;
  ArrowStyle arrow_style = ArrowStyle::Triangle;
  std::optional<std::int32_t> z_index;
};

struct PolylineSnapshot {
  std::vector<Vec2> points;
  // Entry i belongs to points[i] and holds offsets from that point, not positions, so points and
  // handles must be reordered or dropped together.
  std::optional<HandleList> handles;
  std::optional<std::int32_t> z_index;
  Color color{0.0f, 0.0f, 0.0f, 1.0f};
  // No value means no fill at all; it does not fall back to the stroke's colour.
  std::optional<Color> fill;
  LineElementPattern pattern = LineElementPattern::Solid;
  ArrowMode arrow_mode = ArrowMode::None;
  ArrowStyle arrow_style = ArrowStyle::Triangle;
  float thickness = 2.0f;
  bool auto_smooth = false;
  bool joint_rounded = false;
  bool orthogonal = false;
  bool closed = false;
  bool user_routed = false;
  bool round_caps = false;
};

using LineElementSnapshot = std::variant<LineGeometrySnapshot, PolylineSnapshot>;

[[nodiscard]] varkel_base::json::Json to_value_with_type(const LineGeometrySnapshot& snapshot, std::string_view type);
[[nodiscard]] varkel_base::json::Json to_value_with_type(const PolylineSnapshot& snapshot, std::string_view type);
// The contained record with "type" "line".
[[nodiscard]] varkel_base::json::Json to_value_with_type(const LineElementSnapshot& snapshot);

}  // namespace varkel_plugin_line_element::snapshot
