#pragma once
// A highlighter stroke: the pen's stroke shape, drawn wide and translucent through its
// element's transform.
#include <string_view>

#include <varkel_plugin_pen_element/components.hpp>

namespace varkel_plugin_highlighter::components {

inline constexpr std::string_view kHighlighterGeometryType = "highlighter.element.geometry";
inline constexpr std::string_view kHighlighterEntityKind = "highlighter";

// The stored stroke of a highlighter element.
struct HighlighterGeometry : varkel_plugin_pen_element::components::Stroke {};

// The stroke a highlighter tool is drawing, in world coordinates; never stored.
struct HighlighterPreview : varkel_plugin_pen_element::components::Stroke {};

}  // namespace varkel_plugin_highlighter::components
