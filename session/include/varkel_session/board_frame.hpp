#pragma once
// What one frame of the active board does around its world step: the surface kept at the
// window's size, the decision whether the frame is drawn (every frame within a short
// window after the last change, none after it), and the place where the desktop's GPU
// surface draws the board and shows it.
#include <array>
#include <cstddef>
#include <cstdint>

#include <varkel_editor/host/render_host.hpp>

namespace varkel_session::board_frame {

// Frames are drawn for this long after the last change. Longer than the tick rule's own
// window, so the last frame of a change is never skipped.
inline constexpr double kRedrawWindowMs = 350.0;
// Targets drawn in turn, so the one drawn is never the one the window shows.
inline constexpr std::size_t kTargetCount = 3;

// The board's drawing surface, implemented by the desktop over its GPU device. Without one
// the frame does everything but draw.
class FrameTarget {
 public:
  virtual ~FrameTarget() = default;
  // The ring's targets, made anew at this physical size (the old ones dropped).
  virtual void make_targets(std::uint32_t width, std::uint32_t height, std::size_t count) = 0;
  // One frame of the board drawn into the ring's target `index`.
  virtual void draw(varkel_editor::host::RenderHost& host, std::size_t index, std::uint32_t width,
                    std::uint32_t height) = 0;
  // The window shows target `index` from now on.
  virtual void publish(std::size_t index) = 0;
};

// The surface as the window has it this frame.
struct Surface {
  std::uint32_t width = 1;  // physical pixels
  std::uint32_t height = 1;
  float scale_factor = 1.0f;  // physical pixels per logical pixel; 0 or below counts as 1
  FrameTarget* target = nullptr;
};

// What a board keeps of its surface between frames.
struct SurfaceState {
  std::array<std::uint32_t, 2> size{0, 0};
  float scale_factor = 1.0f;
  std::size_t index = 0;
  bool has_targets = false;
};

// A physical side in logical pixels: to the nearest integer, halves away from zero, at
// least 1, saturating.
[[nodiscard]] std::uint32_t logical_side(std::uint32_t physical, float scale_factor);

// Keeps the targets and the host's view at the surface's size, then moves the ring on;
// true when the size changed this frame.
bool fit_surface(varkel_editor::host::RenderHost& host, SurfaceState& state, const Surface& surface);

// What happened this frame besides the world's own changes.
struct Signals {
  bool input = false;
  bool remote = false;
  bool presence = false;
  bool uploads = false;
  bool resized = false;
};

// The client's change stamp: the time of the last change, which the application also sets
// for its own activity (through `stamp_change`), the world's change count when last looked
// at, and how many changes were stamped and how many of them a drawn frame answered.
struct ChangeStamp {
  double last_change_ms = 0.0;
  std::uint64_t last_version = 0;
  std::uint64_t changes = 0;
  std::uint64_t drawn_changes = 0;
};

// Stamps a change at `ms`.
void stamp_change(ChangeStamp& stamp, double ms);

// Whether the frame counts as changed, the host's frame request among the reasons; the
// request is cleared.
[[nodiscard]] bool frame_changed(varkel_editor::host::RenderHost& host, const Signals& signals,
                                 const ChangeStamp& stamp);

// The frame's redraw: stamps a change at `now_ms`, draws within the window when there is a
// target and a change no drawn frame answered yet, and notes the world's change count. True
// when a frame was drawn.
bool redraw(varkel_editor::host::RenderHost& host, const Signals& signals, ChangeStamp& stamp, double now_ms,
            const Surface* surface, const SurfaceState& state);

// The zoom as a whole percentage: halves away from zero, saturating, not-a-number 0.
[[nodiscard]] std::int32_t zoom_percent(float zoom);

}  // namespace varkel_session::board_frame
