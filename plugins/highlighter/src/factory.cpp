/*
 * Sets the defaults of a stroke record: one that names neither colour nor thickness becomes pure
 * yellow at alpha 0.4, 20 wide, not the tool's warmer yellow.
 */
#include <varkel_plugin_highlighter/factory.hpp>

namespace varkel_plugin_highlighter::factory {

const varkel_plugin_pen_element::stroke_record::StrokeKind kHighlighterKind{
    .type = components::kHighlighterGeometryType,
    .entity_kind = components::kHighlighterEntityKind,
    .component_name = "HighlighterGeometry",
    .color = {1.0f, 1.0f, 0.0f, 0.4f},
    .color_object = true,
    .thickness = 20.0f,
    .z = 50,
    .placement = varkel_plugin_pen_element::stroke_record::Placement::Identity};

}  // namespace varkel_plugin_highlighter::factory
