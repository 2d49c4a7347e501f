/*
 * Queues preview payloads for a board's realtime channel, turns a timer's state into JSON, and
 * answers questions about fonts and viewport movement from a snapshot that may be null.
 */
#include <varkel_session/collaboration.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace varkel_session::collaboration {

namespace {

// JSON has no form for NaN or infinity, so those leave as null.
Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

const char* status_text(TimerState::Status status) {
  switch (status) {
    case TimerState::Status::Running: return "running";
    case TimerState::Status::Paused: return "paused";
    // Idle leaves the switch, so a value outside the enum also reads as "idle".
    case TimerState::Status::Idle: break;
  }
  return "idle";
}

}  // namespace

void send_preview(board_load::BoardHost& board, Json payload) {
  // Best effort: without a queue the payload is dropped, and a failed push is not reported.
  if (board.outgoing) (void)board.outgoing->push(varkel_client::realtime::Preview{std::move(payload)});
}

Json timer_payload(const TimerState& timer, std::string_view by_id) {
  return Json{{"timer",
               {{"status", status_text(timer.status)},
                {"durationSec", timer.duration_sec},
                {"remainingSec", timer.remaining_sec},
                {"endsAt", timer.ends_at_ms ? finite_or_null(*timer.ends_at_ms) : Json(nullptr)},
                {"rev", finite_or_null(timer.rev)},
                {"byId", by_id}}}};
}

bool font_is_loading(const board_snapshot::BoardSnapshot* snapshot, std::string_view font) {
  // Without a snapshot no font counts as loading.
  return snapshot && std::ranges::find(snapshot->loading_fonts, font) != snapshot->loading_fonts.end();
}

bool viewport_animating(const board_snapshot::BoardSnapshot* snapshot) { return snapshot && snapshot->viewport_animating; }

}  // namespace varkel_session::collaboration
