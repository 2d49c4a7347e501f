#pragma once
// Short-lived state shared with the others on a board and never stored: the board timer as a
// preview message, the one rule by which every such message is sent, and flags of the
// board's last frame that the application reads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/board_snapshot.hpp>

namespace varkel_session::collaboration {

using varkel_base::json::Json;

// Fire and forget: lost without a word when the board has no realtime session.
void send_preview(board_load::BoardHost& board, Json payload);

// A board's countdown as it is shared; milliseconds of the shared clock.
struct TimerState {
  enum class Status : std::uint8_t { Idle, Running, Paused };
  Status status = Status::Idle;
  std::int64_t duration_sec = 0;
  // As last paused, stopped or set; not counted down while running.
  std::int64_t remaining_sec = 0;
  std::optional<double> ends_at_ms;
  double rev = 0.0;
};

// {"timer": ...} with the sender's session id as "byId"; numbers that are not finite are null.
[[nodiscard]] Json timer_payload(const TimerState& timer, std::string_view by_id);

// Whether the board's last frame waited for the font; false before a first frame.
[[nodiscard]] bool font_is_loading(const board_snapshot::BoardSnapshot* snapshot, std::string_view font);
// Whether the camera moved in the board's last frame; false before a first frame.
[[nodiscard]] bool viewport_animating(const board_snapshot::BoardSnapshot* snapshot);

}  // namespace varkel_session::collaboration
