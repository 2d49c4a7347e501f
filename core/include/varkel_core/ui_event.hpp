#pragma once
// Named events from the board engine to the application that hosts it, the world queue
// through which systems and plugins raise them outside a tool response, and element
// ownership with the privacy rule that reads it.
#include <optional>
#include <string>
#include <vector>

#include <varkel_core/entity.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::ui_event {

using entity::EntityId;

struct UIEvent {
  std::string name;
  // Every producer gives a JSON object or nothing.
  std::optional<varkel_base::json::Json> payload;
};

// World resource: events raised outside a tool response, in the order they were raised.
// The host delivers and empties it at the end of each rendered frame; it is never removed.
struct PendingUIEvents {
  std::vector<UIEvent> events;
};

// Queues an event on the world, creating the queue on first use.
void raise(world::VoskWorld& world, UIEvent event);

// The user who owns an element (component).
struct EntityOwner {
  std::string user_id;
};

// Whether the element is private for the local user: privacy mode is on, the element's
// owner (or, when it has no owner, its parent's) has a non-empty id, and that id differs
// from the local user's.
[[nodiscard]] bool is_private(const world::VoskWorld& world, EntityId entity);

}  // namespace varkel_core::ui_event
