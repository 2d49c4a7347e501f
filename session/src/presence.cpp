/*
 * Takes in what other users report about themselves and builds this user's own cursor message.
 * take_cursors_and_shared stores cursors as board points with the time they were seen, and
 * collects timers, votes and media states. keep_cursors later drops the old cursors and turns the
 * rest into screen positions for the current camera. apply_to_host passes a sender's payload on to
 * the render host.
 */
#include <varkel_session/presence.hpp>

#include <cmath>
#include <utility>
#include <variant>

#include "payload.hpp"

namespace varkel_session::presence {

namespace {

using payload::member;
using payload::text_of;

// A board point of two numbers that stay finite as 32-bit floats.
std::optional<std::array<float, 2>> position_of(const Json& payload) {
  const Json* position = member(payload, "cursor");
  // The laser counts only when there is no "cursor" member at all; a malformed cursor does not
  // fall back to it.
  if (!position) position = member(payload, "laser");
  if (!position) return std::nullopt;
  const Json* x = member(*position, "x");
  const Json* y = member(*position, "y");
  const auto fx = x ? varkel_base::json::to_f32(*x) : std::nullopt;
  const auto fy = y ? varkel_base::json::to_f32(*y) : std::nullopt;
  if (!fx || !fy) return std::nullopt;
  return std::array{*fx, *fy};
}

}  // namespace

std::size_t palette_index(std::string_view user_id) {
  std::uint32_t hash = 0;
  // The hash wraps at 32 bits, and each byte is taken as unsigned so that ids beyond ASCII hash
  // alike whether char is signed or not. "ab" gives 97 * 31 + 98 = 3105.
  for (const char byte : user_id) hash = hash * 31u + static_cast<std::uint8_t>(byte);
  return hash % kCursorPalette.size();
}

Rgb cursor_color(std::string_view user_id) { return kCursorPalette[palette_index(user_id)]; }

// Cuts where the first scalar too many begins, so the last one kept is never split: "aéb" cut to 2
// keeps the three bytes of "aé".
std::string first_scalars(std::string_view text, std::size_t scalars) {
  std::size_t end = 0;
  std::size_t count = 0;
  for (; end < text.size(); ++end) {
    // Every byte but a continuation byte begins a scalar.
    if ((static_cast<std::uint8_t>(text[end]) & 0xC0u) != 0x80u && count++ == scalars) break;
  }
  return std::string(text.substr(0, end));
}

void take_cursors_and_shared(PresenceState& state, std::span<const varkel_client::realtime::PresencePair> pairs,
                             std::string_view session_id, double now_ms) {
  for (const auto& [user_id, payload] : pairs) {
    const auto position = position_of(payload);
    // A payload without a position leaves the user's earlier cursor as it is, to age out in
    // keep_cursors.
    if (!position) continue;
    auto name = first_scalars(text_of(member(payload, "display_name")), kDisplayNameScalars);
    state.cursors.insert_or_assign(user_id, CursorState{std::move(name), now_ms, (*position)[0], (*position)[1], cursor_color(user_id)});
  }
  for (const auto& [user_id, payload] : pairs) {
    const Json* timer = member(payload, "timer");
    // A timer without "byId" reads as an empty id, and is kept as long as session_id is not empty.
    if (timer && text_of(member(*timer, "byId")) != session_id) state.shared.timer.push_back(*timer);
  }
  for (const auto& [user_id, payload] : pairs) {
    // No sender is compared here, so this session's own voting is taken as well.
    if (const Json* voting = member(payload, "voting")) state.shared.voting.push_back(*voting);
  }
  for (const auto& [user_id, payload] : pairs) {
    const Json* media = member(payload, "mediaPlayback");
    // The sender's id stands beside the state; older clients put it inside.
    const bool own = text_of(member(payload, "client_id")) == session_id ||
                     (media && text_of(member(*media, "client_id")) == session_id);
    if (media && !own) state.shared.media.push_back(*media);
  }
}

void apply_to_host(varkel_editor::host::RenderHost& host, const std::string& sender, Json payload) {
  if (sender.empty()) return;
  // The laser call comes first because the next call moves the payload away.
  host.apply_remote_laser(sender, payload);
  host.apply_remote_preview(sender, std::move(payload));
}

std::optional<Json> cursor_to_send(std::span<const varkel_core::input::InputEvent> inputs,
                                   const varkel_editor::host::RenderHost& host, std::string_view session_id) {
  bool moved = false;
  const varkel_core::input::Pointer* last = nullptr;
  for (const auto& input : inputs) {
    if (const auto* pointer = std::get_if<varkel_core::input::Pointer>(&input)) {
      moved = moved || pointer->kind == varkel_core::input::PointerKind::Move;
      // The last pointer event decides about the buttons, whatever its kind, while a move anywhere
      // in the batch is enough to send.
      last = pointer;
    }
  }
  if (!moved || !last || last->buttons != 0) return std::nullopt;
  // The position is the host's current one, not the event's, so the host should have handled these
  // inputs already.
  const auto at = host.input_state.world_position;
  return Json{{"cursor", {{"x", at.x}, {"y", at.y}}}, {"mode", "cursor"}, {"client_id", session_id}};
}

void keep_cursors(PresenceState& state, const varkel_renderer::camera::Camera& camera, double now_ms) {
  // A cursor seen exactly kCursorLifetimeMs ago is already dropped.
  std::erase_if(state.cursors, [&](const auto& entry) { return now_ms - entry.second.last_seen_ms >= kCursorLifetimeMs; });
  // Screen positions hold for one camera only, so the list is rebuilt from the board points on
  // each call.
  state.remote_cursors.clear();
  for (const auto& [user_id, cursor] : state.cursors) {
    const auto screen = camera.world_to_screen({cursor.x, cursor.y});
    state.remote_cursors.push_back({cursor.display_name, screen.x, screen.y, cursor.color});
  }
}

}  // namespace varkel_session::presence
