#pragma once
// An icon element: one glyph of an icon atlas drawn in a box centred on the entity's
// transform. Record-made icons and the decorative icons other kinds attach to their children
// share this component; the icon plugin draws every entity that has it and a Transform.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace varkel_plugin_svg::components {

inline constexpr std::string_view kSvgIconType = "svg.icon";
inline constexpr std::string_view kSvgEntityKind = "svg";

// Straight red, green, blue, alpha, as read (not clamped).
using IconColor = std::array<float, 4>;

struct SvgIconSource {
  std::string icon_name;  // exact, case-sensitive
  std::string atlas_url;
  float width = 24.0f;
  float height = 24.0f;
  // None keeps the glyph's own colours.
  std::optional<IconColor> color;
  float opacity = 1.0f;
  friend bool operator==(const SvgIconSource&, const SvgIconSource&) = default;
};

// The icon tool's live preview while it is dragged out, kept in the preview state.
inline constexpr std::string_view kSvgPreviewKey = "svg.preview";

struct SvgPreview {
  std::string icon_name;
  std::string atlas_url;
  float x = 0.0f;  // world centre
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const SvgPreview&, const SvgPreview&) = default;
};

}  // namespace varkel_plugin_svg::components
