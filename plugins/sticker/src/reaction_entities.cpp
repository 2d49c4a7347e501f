/*
 * Takes a note's reaction display down: the link is emptied first, and the entities are then
 * despawned from a copy of it, so the link does not name one that is gone.
 */
#include "reaction_entities.hpp"

#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_sticker/reaction.hpp>

namespace varkel_plugin_sticker::reaction_entities {

void despawn_reaction_entities(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId sticker) {
  auto* link = world.get_mut<components::StickerReactionLink>(sticker);
  if (link == nullptr) return;
  const components::StickerReactionLink made = *link;
  link->trigger_button.reset();
  link->badges.clear();
  // Rebuilt at the next badge pass, even where nothing moved.
  link->cached_entries = 0;
  link->cached_fingerprint = 0;
  // No zoom from current_zoom comes near 0, so the pass cannot skip the note.
  link->cached_zoom = 0.0f;
  if (made.trigger_button) reaction::despawn_entity_with_children(world, *made.trigger_button);
  for (const auto& [emoji, badge] : made.badges) reaction::despawn_entity_with_children(world, badge);
}

}  // namespace varkel_plugin_sticker::reaction_entities
