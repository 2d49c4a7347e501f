/*
 * Collects UI events in a world resource, created on the first raise, and tells whether an entity
 * counts as private because another user owns it while privacy mode is on.
 */
#include <varkel_core/ui_event.hpp>

#include <utility>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>

namespace varkel_core::ui_event {

void raise(world::VoskWorld& world, UIEvent event) {
  if (auto* pending = world.resource_mut<PendingUIEvents>()) {
    pending->events.push_back(std::move(event));
    return;
  }
  PendingUIEvents pending;
  pending.events.push_back(std::move(event));
  world.insert_resource(std::move(pending));
}

bool is_private(const world::VoskWorld& world, EntityId entity) {
  const auto* mode = world.resource<components::runtime_resources::PrivacyMode>();
  if (mode == nullptr || !mode->enabled) return false;
  const EntityOwner* owner = world.get<EntityOwner>(entity);
  // Only the direct parent is asked, and only when the entity has no owner component of its own.
  // An owner with an empty user id makes nothing private.
  if (owner == nullptr) {
    if (const auto* parent = world.get<components::Parent>(entity)) owner = world.get<EntityOwner>(parent->entity);
  }
  return owner != nullptr && !owner->user_id.empty() && owner->user_id != mode->user_id;
}

}  // namespace varkel_core::ui_event
