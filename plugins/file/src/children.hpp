#pragma once
// What the children's builders and the file system share: a rectangle as a child's
// placement and box, and a text box with the card's settings.
#include <string_view>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_file/factory.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_file::children {

[[nodiscard]] varkel_core::components::Transform centred_on(const factory::Rect& rect);
[[nodiscard]] varkel_core::components::BoundingBox box_of(const factory::Rect& rect);
// Fixed height, no padding, "roboto", centred both ways, not editing, due for layout.
[[nodiscard]] varkel_plugin_text::components::TextBoxContent text_box(
    const factory::Rect& rect, float font_size, const components::Rgba& color,
    varkel_plugin_text::text_box::RichContent content);
// The type label's text box: one line held to its strip, a label too long for it cut short
// with an ellipsis, since anything beyond the strip would be white on the white card.
[[nodiscard]] varkel_plugin_text::components::TextBoxContent label_text_box(const factory::Rect& rect,
                                                                           const components::Rgba& color,
                                                                           std::string_view label);
// A component given to a child only when it has none.
template <class T>
void insert_if_missing(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity, T value) {
  if (world.get<T>(entity) == nullptr) world.put(entity, std::move(value));
}

// Placement, box and text box of a standing text child, each marked changed.
void rewrite_text(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId text, const factory::Rect& rect,
                  varkel_plugin_text::components::TextBoxContent box);

}  // namespace varkel_plugin_file::children
