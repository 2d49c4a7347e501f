#pragma once
// A card's text is typed into its text child; these find that child and carry what was typed
// back into the card, for the record, the toolbar and the bounds.
#include <optional>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_flip_card::handover {

using varkel_core::Vec2;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The card's text child (role 3), the first in storage order; none when it has none.
[[nodiscard]] std::optional<EntityId> owned_child(const VoskWorld& world, EntityId card);

// Copies the text child's text, auto-fit and font size into the card's face that the child
// holds (the active face when it names none).
void sync_active_text_into_card(VoskWorld& world, EntityId card);

[[nodiscard]] std::optional<Vec2> text_local_position(const VoskWorld& world, EntityId card);
[[nodiscard]] std::optional<varkel_core::components::Transform> text_world_transform(const VoskWorld& world,
                                                                                     EntityId card);

}  // namespace varkel_plugin_flip_card::handover
