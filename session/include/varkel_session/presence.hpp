#pragma once
// Other users on the board as this client keeps them: their cursors by user id, the shared
// timer, voting and media states queued for the application, and their lasers, drags and
// selections handed to the render host; this user's cursor going out.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_client/realtime/messages.hpp>
#include <varkel_core/input.hpp>
#include <varkel_editor/host/render_host.hpp>
#include <varkel_session/board_snapshot.hpp>

namespace varkel_session::presence {

using varkel_base::json::Json;
using Rgb = std::array<std::uint8_t, 3>;

// Cursor colours by the user id's hash.
inline constexpr std::array<Rgb, 8> kCursorPalette{{{0xE0, 0x31, 0x31},
                                                    {0x1F, 0x6F, 0xEB},
                                                    {0x2F, 0x9E, 0x44},
                                                    {0xF0, 0x8C, 0x00},
                                                    {0x9C, 0x36, 0xB5},
                                                    {0x0C, 0x85, 0x99},
                                                    {0xE6, 0x49, 0x80},
                                                    {0x66, 0x57, 0xF2}}};

// A cursor nobody moved for this long is gone.
inline constexpr double kCursorLifetimeMs = 15'000.0;
// Longer display names are cut to this many Unicode scalars when stored.
inline constexpr std::size_t kDisplayNameScalars = 64;

// Hash × 31 + byte for every byte, wrapping; the index is the hash modulo 8.
[[nodiscard]] std::size_t palette_index(std::string_view user_id);
[[nodiscard]] Rgb cursor_color(std::string_view user_id);

// The text's first `scalars` Unicode scalars; the text is valid UTF-8.
[[nodiscard]] std::string first_scalars(std::string_view text, std::size_t scalars);

struct CursorState {
  std::string display_name;
  double last_seen_ms = 0.0;
  float x = 0.0f;
  float y = 0.0f;
  Rgb color{};
};

// Shared states other users sent, waiting for the application's panels; emptied by the
// application's tick.
struct SharedQueues {
  std::vector<Json> timer;
  std::vector<Json> voting;
  std::vector<Json> media;
};

struct PresenceState {
  std::map<std::string, CursorState> cursors;
  // Rebuilt every frame from `cursors` through the board's camera.
  std::vector<board_snapshot::RemoteCursor> remote_cursors;
  SharedQueues shared;
};

// The frame's messages before the host sees them: the cursors they move, then the timer,
// voting and media states of other clients (this client's session id names its own).
void take_cursors_and_shared(PresenceState& state, std::span<const varkel_client::realtime::PresencePair> pairs,
                             std::string_view session_id, double now_ms);

// A message no follow rule took: its laser point, then its preview, each asking the host for
// the frames it needs. Messages without a sender are dropped.
void apply_to_host(varkel_editor::host::RenderHost& host, const std::string& sender, Json payload);

// This user's cursor for the frame's input: when the pointer moved and the frame's last
// pointer event held no button, the payload at the pointer's board position; none otherwise.
[[nodiscard]] std::optional<Json> cursor_to_send(std::span<const varkel_core::input::InputEvent> inputs,
                                                 const varkel_editor::host::RenderHost& host,
                                                 std::string_view session_id);

// Drops cursors silent for the lifetime and places the rest on the screen.
void keep_cursors(PresenceState& state, const varkel_renderer::camera::Camera& camera, double now_ms);

}  // namespace varkel_session::presence
