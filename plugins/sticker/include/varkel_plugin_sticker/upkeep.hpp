#pragma once
// The pieces of a note that its world upkeep keeps in step: the author label under its text
// and the room the text box keeps free for it; and the layered children of a stack.
#include <cstddef>
#include <optional>

#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_sticker::upkeep {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The label the note's link names while it lives; else the first child of the note that
// carries the label marker; else none.
[[nodiscard]] std::optional<EntityId> find_author_label_child(const VoskWorld& world, EntityId sticker);
// Despawns the label and empties the link; whether anything changed.
bool remove_author_label(VoskWorld& world, EntityId sticker);
// Stores the author's reserve on the note's reaction link and gives the text box the larger
// of it and the reactions' reserve, when that moves by more than 0.1; whether the text box
// changed (it then wants a layout and is marked).
bool sync_sticker_author_text_reserve(VoskWorld& world, EntityId sticker, float reserve);

// Visual k (0 to 4) of the stack while it lives; else a new non-selectable child at the
// stack's centre, recorded in that slot of the stack's link (a stack without a link gets one).
EntityId ensure_stack_visual_child(VoskWorld& world, EntityId stack, std::size_t k);
// The child drawn as the shape at y offset below the stack's centre, filled with the colour,
// with the shadow or none, ordered k among the stack's children, boxed by the shape's size.
void update_stack_visual_child(VoskWorld& world, EntityId child, EntityId stack,
                               const varkel_plugin_shape_element::components::Geometry& geometry, float y_offset,
                               const varkel_plugin_shape_element::components::ShapeColor& fill,
                               const std::optional<varkel_plugin_shape_element::components::Shadow>& shadow,
                               std::uint32_t k);

}  // namespace varkel_plugin_sticker::upkeep
