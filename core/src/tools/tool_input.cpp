/*
 * Translates host input events into the raw events tools receive, and folds those into an
 * InputState. The state holds pressed buttons and keys, the last pointer data and modifiers, and a
 * copy of the camera. Each update applies the event first and then derives the world position from
 * the result.
 */
#include <varkel_core/tools/tool_input.hpp>

#include <utility>

#include <varkel_base/overloaded.hpp>

namespace varkel_core::tools::tool_input {

namespace {

// Numbers past the last known button are dropped before the cast. Releasing a button that is not
// held changes nothing.
void hold_button(std::set<MouseButton>& held, std::uint16_t button, bool pressed) {
  if (button > kLastMouseButton) return;
  const auto b = static_cast<MouseButton>(button);
  if (pressed) {
    held.insert(b);
  } else {
    held.erase(b);
  }
}

}  // namespace

std::optional<RawInputEvent> to_raw_event(const input::InputEvent& event) {
  return std::visit(
      varkel_base::Overloaded{
          [](const input::Pointer& p) -> std::optional<RawInputEvent> {
            switch (p.kind) {
              case input::PointerKind::Down:
                // The fields are given by position, so their order must match the event struct.
                return PointerDown{p.click_count, p.button, p.pointer_id, p.pressure, p.modifiers, p.x, p.y};
              case input::PointerKind::Up:
                return PointerUp{p.button, p.pointer_id, p.modifiers, p.x, p.y};
              case input::PointerKind::Move:
                return PointerMove{p.buttons, p.pointer_id, p.pressure, p.modifiers, p.x, p.y};
              case input::PointerKind::Cancel:
                return PointerCancel{p.pointer_id};
            }
            return std::nullopt;
          },
          [](const input::Wheel& w) -> std::optional<RawInputEvent> {
            return w;
          },
          [](const input::Key& k) -> std::optional<RawInputEvent> {
            if (k.released) return KeyUp{k.modifiers, k.key, k.code};
            return KeyDown{k.repeat, k.modifiers, k.key, k.code};
          },
      },
      event);
}

void InputState::update(const RawInputEvent& event, const viewport::Viewport& camera) {
  std::visit(varkel_base::Overloaded{
                 [&](const PointerDown& e) {
                   hold_button(buttons, e.button, true);
                   screen_position = {e.x, e.y};
                   pointer_type = e.pointer_type;
                   modifiers = e.modifiers;
                   pressure = e.pressure;
                 },
                 [&](const PointerUp& e) {
                   hold_button(buttons, e.button, false);
                   screen_position = {e.x, e.y};
                   pointer_type = e.pointer_type;
                   modifiers = e.modifiers;
                 },
                 [&](const PointerMove& e) {
                   // Held buttons follow Down, Up and Cancel; the buttons value a move carries is
                   // not used here.
                   screen_position = {e.x, e.y};
                   pointer_type = e.pointer_type;
                   modifiers = e.modifiers;
                   pressure = e.pressure;
                 },
                 [&](const PointerCancel&) { buttons.clear(); },
                 [&](const Wheel& e) { modifiers = e.modifiers; },
                 [&](const KeyDown& e) {
                   // Held keys go by code, not by key, so a letter pressed plain and released with
                   // Shift down is still removed.
                   keys.insert(e.code);
                   modifiers = e.modifiers;
                 },
                 [&](const KeyUp& e) {
                   if (const auto it = keys.find(e.code); it != keys.end()) keys.erase(it);
                   modifiers = e.modifiers;
                 },
             },
             event);
  // Recomputed for every event, so the world position follows the camera even when a wheel or key
  // event leaves screen_position alone. The camera sits at the viewport's centre: with width 800,
  // zoom 2 and camera.x 100, screen x 600 gives (600 - 400) / 2 + 100 = 200. zoom must not be
  // zero.
  world_position = {(screen_position.x - camera.width * 0.5f) / camera.zoom + camera.x,
                    (screen_position.y - camera.height * 0.5f) / camera.zoom + camera.y};
  zoom = camera.zoom;
  camera_position = {camera.x, camera.y};
  viewport_size = {camera.width, camera.height};
}

}  // namespace varkel_core::tools::tool_input
