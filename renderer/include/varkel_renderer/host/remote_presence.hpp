#pragma once
// Other users' live previews as the frame step shows them: put into the preview before the
// world systems and the draw, and taken out again after.
namespace varkel_renderer::host {
class RenderHost;
}

namespace varkel_renderer::host::remote_presence {

class RemotePresence {
 public:
  virtual ~RemotePresence() = default;
  // Expires old previews and puts the others' transforms and handle edit into the preview.
  virtual void apply_remote_previews(RenderHost& host) = 0;
  // Takes out what apply_remote_previews put in, unless a tool changed it since.
  virtual void restore_remote_previews(RenderHost& host) = 0;
  // Re-emits the other users' cursors for the current camera, at most once per interval.
  virtual void emit_remote_cursor_overlays(RenderHost& host, double now_ms, double min_interval_ms) = 0;
  // Re-emits the other users' locks for the current camera.
  virtual void emit_remote_lock_overlays(RenderHost& host) = 0;
};

}  // namespace varkel_renderer::host::remote_presence
