#pragma once
// A text run: one string in one font, size and colour, drawn straight from the glyph atlases.
// Other element kinds build their captions and laid-out lines from runs; inserting or
// replacing the component is all it takes to have it drawn again on the next frame. Its local
// frame starts at the left end of the first baseline, y growing downwards.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_core/vec2.hpp>
#include <varkel_plugin_text_element/font_config.hpp>

namespace varkel_plugin_text_element::components {

inline constexpr std::string_view kTextContentType = "text-element.content";

[[nodiscard]] constexpr std::string_view default_font_id() { return "roboto"; }

// Straight (not premultiplied) red, green, blue, alpha.
using RunColor = std::array<float, 4>;

struct TextContent {
  std::string text;  // a line feed starts a new line
  std::string font_id{default_font_id()};
  // Kept and part of the run's content, never used to break lines.
  std::optional<float> max_width;
  RunColor color{0.0f, 0.0f, 0.0f, 1.0f};
  // Carried for the creator; never drawn.
  std::optional<RunColor> extra_color;
  // Rotation pivot in world coordinates.
  std::optional<varkel_core::Vec2> world_pivot;
  float font_size = 0.0f;     // em size in world units, before the entity's scale
  float line_spacing = 0.0f;  // added to every line advance; may be negative
  bool bold = false;
  bool italic = false;
  // The size test made on a camera change divides the run's size by the zoom.
  bool zoom_compensated = false;

  [[nodiscard]] static TextContent make(std::string text, float font_size);
  [[nodiscard]] TextContent with_font(std::string font) &&;
  [[nodiscard]] TextContent with_font(std::string font) const&;

  [[nodiscard]] font_config::FontVariant variant() const;
  [[nodiscard]] font_config::FontKey font_key() const;

  friend bool operator==(const TextContent&, const TextContent&) = default;
};

// Keeps the transform's scale on both axes; without it a run is scaled by its scale y alone.
struct PreserveNonUniformTextScale {
  friend bool operator==(const PreserveNonUniformTextScale&, const PreserveNonUniformTextScale&) = default;
};

}  // namespace varkel_plugin_text_element::components
