#include "reaction_entities.hpp"

#include <varkel_core/entity_utils.hpp>
#include <varkel_plugin_sticker/components.hpp>

namespace varkel_plugin_sticker::reaction_entities {

namespace {

void despawn_with_children(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) {
  varkel_core::entity_utils::despawn_children(world, entity);
  (void)world.despawn(entity);
}

}  // namespace

void despawn_reaction_entities(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId sticker) {
  auto* link = world.get_mut<components::StickerReactionLink>(sticker);
  if (link == nullptr) return;
  const components::StickerReactionLink made = *link;
  link->trigger_button.reset();
  link->badges.clear();
  if (made.trigger_button) despawn_with_children(world, *made.trigger_button);
  for (const auto& [emoji, badge] : made.badges) despawn_with_children(world, badge);
}

}  // namespace varkel_plugin_sticker::reaction_entities
