#pragma once
// Where a shape's inline text sits: the width, height and centre offset of its text box in
// the shape's local frame (origin at the box centre, y downward), per kind.
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_shape::text_area {

using varkel_plugin_shape_element::components::Geometry;

struct TextArea {
  float width = 0.0f;
  float height = 0.0f;
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  friend bool operator==(const TextArea&, const TextArea&) = default;
};

// The area inside the kind's outline that text is given by default.
[[nodiscard]] TextArea inscribed_text_layout(const Geometry& geometry);
// The area of a record that asks for "bounds": the box less the stroke's inset for the
// boxy kinds, the speech bubble's body and the cylinder's body; the whole box otherwise.
[[nodiscard]] TextArea bounds_text_layout(const Geometry& geometry, float inset);
// The cylinder's body below its cap, of the given width.
[[nodiscard]] TextArea db_text_body_layout(float body_width, float width, float height);

}  // namespace varkel_plugin_shape::text_area
