/*
 * Defines the constant table that makes a pen of the shared stroke tool: its key, ink defaults,
 * point pipeline and preview slot.
 */
#include <varkel_plugin_pen/tool.hpp>

#include <varkel_plugin_pen_element/components.hpp>
#include <varkel_plugin_pen_element/stroke_points.hpp>

namespace varkel_plugin_pen::tool {

namespace components = varkel_plugin_pen_element::components;
namespace stroke_tool = varkel_plugin_pen_element::stroke_tool;

// The take and put functions are instantiated with the same key as preview_key, so change the
// three together, or the tool writes one slot and names another.
const stroke_tool::StrokeToolKind kPenToolKind{
    .name = "pen",
    .shortcut = "KeyP",
    .record_type = components::kPenGeometryType,
    .preview_key = kPenPreviewKey,
    .color = {0.0f, 0.0f, 0.0f, 1.0f},
    .thickness = 5.0f,
    .opacity = 1.0f,
    .final_points = varkel_plugin_pen_element::stroke_points::build_pen_points,
    // The preview's prefix runs the same pipeline as the finished stroke.
    .prefix_points = varkel_plugin_pen_element::stroke_points::build_pen_points,
    .take_preview = stroke_tool::take_preview_of<components::PenStrokePreview, kPenPreviewKey>,
    .put_preview = stroke_tool::put_preview_of<components::PenStrokePreview, kPenPreviewKey>,
};

}  // namespace varkel_plugin_pen::tool
