/*
 * Puts a click action on an entity, telling write_if_differs whether the event's name or payload
 * changed; an entity without an action counts as changed.
 */
#include <varkel_plugin_image_element/card_children.hpp>

namespace varkel_plugin_image_element::card_children {

void ensure_action(VoskWorld& world, EntityId entity, varkel_core::click_action::ClickAction action) {
  const auto* current = world.get<varkel_core::click_action::ClickAction>(entity);
  // Settled before action is moved from below.
  const bool same =
      current != nullptr && current->event.name == action.event.name && current->event.payload == action.event.payload;
  write_if_differs(world, entity, std::move(action), !same);
}

}  // namespace varkel_plugin_image_element::card_children
