#pragma once
// The entities made to show a note's reactions (its badges and the trigger button).
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_sticker::reaction_entities {

// Despawns the trigger button and then each badge, each after its children, and forgets them
// in the note's link with what it cached, so that the next badge pass builds them again.
// Nothing without a link.
void despawn_reaction_entities(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId sticker);

}  // namespace varkel_plugin_sticker::reaction_entities
