#pragma once
// A shape's outline that its shape can draw in its own instance: solid, closed and running
// along an axis-aligned rectangle around the shape's centre, with nothing on it that only
// the line renderer draws (a pattern, handles, arrows, a fill, label gaps, a binding).
#include <optional>

#include <varkel_plugin_shape_element/render_plugin.hpp>

namespace varkel_plugin_line_element::rect_outline {

using varkel_plugin_shape_element::renderer::RectOutline;
using varkel_plugin_shape_element::renderer::VoskWorld;
using varkel_plugin_shape_element::renderer::EntityId;

[[nodiscard]] std::optional<RectOutline> plain_rect_outline(const VoskWorld& world, EntityId entity);

}  // namespace varkel_plugin_line_element::rect_outline
