#pragma once
// The first view of a board loaded without a saved view it could use: all of its content,
// framed at the surface's real size. Neither is known for good at load: the surface's size
// comes with its frames, and some bounds only with layout (a text box's wrapped lines, once
// its font has arrived). So the view is framed again whenever the fit changes, until the
// user first moves the camera or works on the board: the view is theirs from then.
#include <cstdint>

#include <varkel_core/input.hpp>
#include <varkel_editor/host/render_host.hpp>

namespace varkel_session::first_view {

struct FirstView {
  // Where the framing left the camera: anywhere else, something else moved it.
  varkel_editor::host::camera_rig::Placement placed;
  // The world and view the fit was last taken of; the content is measured again only when
  // either has changed since.
  std::uint64_t world_version = 0;
  float width = 0.0f;
  float height = 0.0f;
  bool measured = false;
};

// Framing to come, from the camera as the load left it.
[[nodiscard]] FirstView start(const varkel_editor::host::RenderHost& host);

// Places the camera at the content's fit when that differs from where the last framing
// placed it. False, placing nothing, once the camera is elsewhere than the framing left it
// or on its way elsewhere (a pan, a zoom, a follow, a focus): the framing is over.
[[nodiscard]] bool keep_framed(varkel_editor::host::RenderHost& host, FirstView& view);

// Whether the user's input ends the framing: a press, a wheel or a key starts their own work
// on the view or the board, which a refit would move under their pointer. Hovering does not.
[[nodiscard]] bool ends_framing(const varkel_core::input::InputEvent& event);

}  // namespace varkel_session::first_view
