#pragma once
// Following another user's view, and presenting: whom this user follows and why, who follows
// this user, who presents, and the "follow", "followView" and "present" messages of other
// users that change them. Every signal travels as a preview message; the operations here
// answer what to send and leave the sending to the caller.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/viewport.hpp>
#include <varkel_editor/host/render_host.hpp>

namespace varkel_session::board_snapshot {
struct BoardSnapshot;
}

namespace varkel_session::follow {

using varkel_base::json::Json;

// Who this client is on the board and who owns it; either empty when unknown.
struct Identity {
  std::string_view my_user_id;
  std::string_view owner_id;
};

// The view last sent as "followView", and when.
struct SentView {
  float x = 0.0f;
  float y = 0.0f;
  float zoom = 1.0f;
  double at_ms = 0.0;
};

// A view is sent again only after this long and a change above the thresholds.
inline constexpr double kViewIntervalMs = 50.0;
inline constexpr float kViewMoveThreshold = 0.01f;
inline constexpr float kViewZoomThreshold = 0.0001f;

struct FollowState {
  std::optional<std::string> target;
  // `target` was set because that user presents, so it ends with the presentation.
  bool source_present = false;
  std::set<std::string> followers;
  bool presenting = false;
  // The user presenting now, as announced to this user.
  std::optional<std::string> present_active_by;
  // Messages decided during the world step, sent right after it.
  std::vector<Json> pending_sends;
  // None sends the next view at once.
  std::optional<SentView> last_sent_view;
};

// The follow state as the views see it.
struct FollowSnapshot {
  std::optional<std::string> follow_target;
  std::optional<std::string> presenter;
  std::uint32_t follower_count = 0;
  bool presenting = false;
  friend bool operator==(const FollowSnapshot&, const FollowSnapshot&) = default;
};

[[nodiscard]] Json follow_payload(const std::optional<std::string>& target);
[[nodiscard]] Json present_payload(bool active);
// Brings everybody (no target) or one user to the sender's view.
[[nodiscard]] Json summon_payload(const std::optional<std::string>& target, const std::string& session_id,
                                  const varkel_core::viewport::Viewport& view);

// Starts following the user, replacing any earlier target: the message to send, or none for
// oneself, the empty id, or a follower of this user (following never forms a loop).
[[nodiscard]] std::optional<Json> follow_start_impl(FollowState& state, std::string_view my_user_id,
                                                    const std::string& user_id, bool from_present);
// None while following nobody.
[[nodiscard]] std::optional<Json> stop_following(FollowState& state);
// Flips the live presenting flag; only the owner may start, and nobody signed out.
[[nodiscard]] std::optional<Json> toggle_presenting(FollowState& state, const Identity& identity);
// Follows the announced presenter; none without one.
[[nodiscard]] std::optional<Json> join_presentation(FollowState& state, std::string_view my_user_id);
// The presenter has left without ending: the presentation ends as their end message would.
void end_presentation(FollowState& state);

// The "followView", "follow", "present" and "summon" messages of the sender, in that order of
// precedence; false when the payload holds none of them and goes on to the host's previews.
bool apply_message(FollowState& state, const Identity& identity, const std::string& sender, const Json& payload,
                   varkel_editor::host::RenderHost& host);

// The camera's view to send to followers and audience, noted as sent; none when nobody
// watches, or the view moved too little or too recently.
[[nodiscard]] std::optional<Json> view_to_send(FollowState& state, const varkel_core::viewport::Viewport& view,
                                               double now_ms);

// No snapshot: no target, no presenter, nobody, not presenting.
[[nodiscard]] FollowSnapshot follow_snapshot(const board_snapshot::BoardSnapshot* snapshot);
// Shown unless the board's host was told to hide them.
[[nodiscard]] bool remote_cursors_visible(const board_snapshot::BoardSnapshot* snapshot);

}  // namespace varkel_session::follow
