#pragma once
// The "highlighter.element.geometry" record: the stroke alone, no placement; reading it
// always leaves the element at the identity transform.
#include <varkel_plugin_highlighter/components.hpp>
#include <varkel_plugin_pen_element/stroke_record.hpp>

namespace varkel_plugin_highlighter::factory {

// Yellow at 0.4 alpha (a colour object is read too), 20 units thick, z 50.
extern const varkel_plugin_pen_element::stroke_record::StrokeKind kHighlighterKind;

class HighlighterGeometryFactory final
    : public varkel_plugin_pen_element::stroke_record::StrokeFactory<components::HighlighterGeometry> {
 public:
  HighlighterGeometryFactory() : StrokeFactory(kHighlighterKind) {}
};

}  // namespace varkel_plugin_highlighter::factory
