#include <varkel_session/first_view.hpp>

#include <variant>

#include <varkel_base/overloaded.hpp>

namespace varkel_session::first_view {

using varkel_editor::host::camera_rig::Placement;

namespace {

Placement camera_of(const varkel_editor::host::RenderHost& host) {
  const auto view = host.camera_rig.view();
  return {view.x, view.y, view.zoom};
}

}  // namespace

FirstView start(const varkel_editor::host::RenderHost& host) { return {.placed = camera_of(host)}; }

bool keep_framed(varkel_editor::host::RenderHost& host, FirstView& view) {
  const auto& viewport = host.camera_rig.viewport;
  // A move under way is someone else's as well (a follow, a focus), though the camera may
  // not have left its place yet.
  if (viewport.transition_running() || camera_of(host) != view.placed) return false;
  const auto version = host.world.version();
  if (view.measured && version == view.world_version && viewport.width == view.width &&
      viewport.height == view.height) {
    return true;
  }
  view = {view.placed, version, viewport.width, viewport.height, true};
  // Placed at once, so that the first frame shown is the framed one and a late refit is
  // one step, not a move to watch.
  if (const auto fit = host.content_view(); fit && *fit != view.placed) {
    host.set_view(*fit);
    view.placed = camera_of(host);
  }
  return true;
}

bool ends_framing(const varkel_core::input::InputEvent& event) {
  return std::visit(varkel_base::Overloaded{
                        [](const varkel_core::input::Pointer& p) { return p.kind == varkel_core::input::PointerKind::Down; },
                        [](const varkel_core::input::Wheel&) { return true; },
                        [](const varkel_core::input::Key& k) { return !k.released; },
                    },
                    event);
}

}  // namespace varkel_session::first_view
