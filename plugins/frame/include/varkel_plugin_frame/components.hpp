#pragma once
// A frame is a titled rectangle that gathers the elements lying on it. It draws nothing of its
// own: its body is a rectangle Geometry with a Fill, its border a closed polyline and its title
// a separate text box entity parented to it. The components here link the three and name the
// frame an element belongs to.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_frame::components {

using varkel_core::Vec2;
using varkel_core::entity::EntityId;
using varkel_plugin_line_element::components::LineElementPattern;

inline constexpr std::string_view kFrameType = "frame";
inline constexpr std::string_view kFrameKind = "frame";

// Red, green, blue, alpha, each in 0..1.
using Rgba = std::array<float, 4>;

// The sizes a frame may be made from; the index is the preset's code.
enum class FrameSize : std::uint8_t { Custom, A4, Letter, Widescreen, Standard, Square, A3, A2 };
inline constexpr std::size_t kFrameSizeCount = 8;

struct FrameDimensions {
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const FrameDimensions&, const FrameDimensions&) = default;
};

// Width × height as the preset table gives them, portrait or landscape as listed.
[[nodiscard]] FrameDimensions dimensions(FrameSize size);
// "custom", "a4", "letter", "16:9", "4:3", "1:1", "a3", "a2".
[[nodiscard]] std::string_view frame_size_name(FrameSize size);
// Exact names only: "A4" is no preset.
[[nodiscard]] std::optional<FrameSize> frame_size_from_name(std::string_view name);
// The orientation a preset is chosen with: landscape for "16:9" and "4:3".
[[nodiscard]] bool default_landscape(FrameSize size);
// The preset's size turned to the orientation: in landscape the longer side is the width.
[[nodiscard]] FrameDimensions oriented(FrameSize size, bool landscape);

struct Frame {
  std::string title = "Frame";
  std::string notes;
  std::optional<EntityId> title_entity;
  Rgba fill_color{0.98f, 0.98f, 0.98f, 0.3f};
  Rgba stroke_color{0.25f, 0.25f, 0.25f, 1.0f};
  Rgba title_color{0.4f, 0.4f, 0.4f, 1.0f};
  Rgba title_fill_color{0.9f, 0.9f, 0.9f, 0.0f};
  LineElementPattern stroke_pattern = LineElementPattern::Solid;
  float stroke_width = 2.0f;
  bool landscape = false;
  FrameSize size_preset = FrameSize::Custom;
  friend bool operator==(const Frame&, const Frame&) = default;
};

// On an element that lies on a frame: the frame it belongs to.
struct FrameContent {
  EntityId frame;
  friend bool operator==(const FrameContent&, const FrameContent&) = default;
};

// On a title text box: the frame whose title it shows.
struct FrameTitleLink {
  EntityId frame;
  friend bool operator==(const FrameTitleLink&, const FrameTitleLink&) = default;
};

// The closed outline of a w × h rectangle centred on the origin: five points, the first
// repeated last.
[[nodiscard]] std::vector<Vec2> rect_stroke_points(float width, float height);

}  // namespace varkel_plugin_frame::components
