/*
 * Prepares a click event with positions for its receiver, and turns a scroll event's payload into
 * a request component on the entity it names.
 */
#include <varkel_core/click_action.hpp>

#include <varkel_core/components/transform.hpp>

namespace varkel_core::click_action {

UIEvent read_only_click_event(const world::VoskWorld& world, EntityId entity, const ClickAction& action,
                              Vec2 pointer_world, Vec2 pointer_screen, float zoom) {
  UIEvent copy = action.event;
  // Producers give objects; anything else is passed on unchanged rather than indexed.
  if (!copy.payload || !copy.payload->is_object()) return copy;
  // Without a Transform the pointer's own screen position is reported.
  Vec2 screen = pointer_screen;
  if (const auto* transform = world.get<components::Transform>(entity)) {
    // Projects the entity's position relative to the pointer: with x at 100, the pointer at 110 in
    // the world and 500 on screen, and zoom 2, the result is (100 - 110) * 2 + 500 = 480.
    screen = {(transform->position.x - pointer_world.x) * zoom + pointer_screen.x,
              (transform->position.y - pointer_world.y) * zoom + pointer_screen.y};
  }
  varkel_base::json::Json& payload = *copy.payload;
  payload["worldX"] = varkel_base::json::from_f32(pointer_world.x);
  payload["worldY"] = varkel_base::json::from_f32(pointer_world.y);
  payload["screenX"] = varkel_base::json::from_f32(screen.x);
  payload["screenY"] = varkel_base::json::from_f32(screen.y);
  return copy;
}

bool apply_text_scroll(world::VoskWorld& world, const UIEvent& action) {
  if (!action.payload || !action.payload->is_object()) return false;
  const varkel_base::json::Json& payload = *action.payload;
  const auto entity_field = payload.find("entity");
  if (entity_field == payload.end()) return false;
  const auto target = entity::from_json(*entity_field);
  // The id comes from the payload, so it may be malformed or name an entity that is gone.
  if (!target || !world.contains(*target)) return false;
  float delta = 0.0f;
  if (const auto delta_field = payload.find("delta"); delta_field != payload.end()) {
    // A missing or unreadable delta becomes 0, and the request is still inserted.
    delta = varkel_base::json::to_f32(*delta_field).value_or(0.0f);
  }
  return world.insert(*target, TextScrollRequest{delta}).has_value();
}

}  // namespace varkel_core::click_action
