/*
 * Defines the highlighter tool as a table of defaults and functions handed to the shared stroke
 * tool. The finished stroke and the preview's prefix go through the same point builder and differ
 * in where simplification happens.
 */
#include <varkel_plugin_highlighter/tool.hpp>

#include <varkel_plugin_highlighter/components.hpp>
#include <varkel_plugin_pen_element/stroke_points.hpp>

namespace varkel_plugin_highlighter::tool {

namespace stroke_points = varkel_plugin_pen_element::stroke_points;
namespace stroke_tool = varkel_plugin_pen_element::stroke_tool;

namespace {

std::vector<Vec2> final_points(std::span<const Vec2> raw, float zoom) {
  return stroke_points::build_highlighter_points(raw, /*simplify=*/true, zoom);
}

}  // namespace

std::vector<Vec2> prefix_points(std::span<const Vec2> raw, float zoom) {
  // Only exactly four points are kept as they are; shorter input is simplified too.
  const std::vector<Vec2> kept = raw.size() == 4 ? std::vector<Vec2>(raw.begin(), raw.end())
                                                 : stroke_points::simplify_points(raw, stroke_points::tol(zoom));
  // Simplification is switched off because it has already been dealt with above; leaving it on
  // would thin the points twice.
  return stroke_points::build_highlighter_points(kept, /*simplify=*/false, zoom);
}

// The colour is opaque and the translucency is given separately as opacity.
const stroke_tool::StrokeToolKind kHighlighterToolKind{
    .name = "highlighter",
    .shortcut = "KeyH",
    .record_type = components::kHighlighterGeometryType,
    .preview_key = kHighlighterPreviewKey,
    .color = {1.0f, 0.922f, 0.231f, 1.0f},
    .thickness = 20.0f,
    .opacity = 0.4f,
    .final_points = final_points,
    .prefix_points = prefix_points,
    .take_preview = stroke_tool::take_preview_of<components::HighlighterPreview, kHighlighterPreviewKey>,
    .put_preview = stroke_tool::put_preview_of<components::HighlighterPreview, kHighlighterPreviewKey>,
};

}  // namespace varkel_plugin_highlighter::tool
