/*
 * Keeps the state of following, presenting and summoning, and builds and reads the JSON messages
 * for them. The functions that change the state for the local user return the message to send, or
 * nothing if nothing changed. apply_message takes the messages of others; the replies it needs go
 * into pending_sends, which the caller has to send. view_to_send is meant to be asked again and
 * again, and it limits how often the camera is sent to followers.
 */
#include <varkel_session/follow.hpp>

#include <cmath>

#include <varkel_session/board_snapshot.hpp>

#include "payload.hpp"

namespace varkel_session::follow {

namespace {

using payload::member;
using payload::text_of;

float number_or(const Json& value, const char* key, float fallback) {
  const Json* found = member(value, key);
  return found && found->is_number() ? found->get<float>() : fallback;
}

// A camera move another user asks for; the camera keeps its place for a target that is not
// finite and keeps the zoom within its limits.
void pan_to(varkel_editor::host::RenderHost& host, const Json& view) {
  host.pan_to_viewport(number_or(view, "x", 0.0f), number_or(view, "y", 0.0f), number_or(view, "zoom", 1.0f));
}

bool is_string(const Json* value, std::string_view text) { return value && value->is_string() && text_of(value) == text; }

}  // namespace

// A null target announces a stop: the receiver finds no match with its own user id and erases the
// sender from its followers.
Json follow_payload(const std::optional<std::string>& target) {
  return Json{{"follow", {{"target", target ? Json(*target) : Json(nullptr)}}}};
}

Json present_payload(bool active) { return Json{{"present", {{"active", active}}}}; }

Json summon_payload(const std::optional<std::string>& target, const std::string& session_id,
                    const varkel_core::viewport::Viewport& view) {
  return Json{{"summon",
               {{"target", target ? Json(*target) : Json(nullptr)},
                {"by", ""},
                {"byId", session_id},
                {"x", view.x},
                {"y", view.y},
                {"zoom", view.zoom}}},
              {"client_id", session_id}};
}

// Refuses oneself, an unknown user and anyone who already follows this user, since two cameras
// would then chase each other. A refusal leaves the state as it was.
std::optional<Json> follow_start_impl(FollowState& state, std::string_view my_user_id, const std::string& user_id,
                                      bool from_present) {
  if (my_user_id.empty() || user_id.empty() || user_id == my_user_id) return std::nullopt;
  if (state.followers.contains(user_id)) return std::nullopt;
  state.target = user_id;
  state.source_present = from_present;
  return follow_payload(user_id);
}

std::optional<Json> stop_following(FollowState& state) {
  if (!state.target) return std::nullopt;
  state.target.reset();
  state.source_present = false;
  return follow_payload(std::nullopt);
}

std::optional<Json> toggle_presenting(FollowState& state, const Identity& identity) {
  if (identity.my_user_id.empty()) return std::nullopt;
  // Everybody else ignores a presentation by anyone but the owner.
  if (!state.presenting && identity.my_user_id != identity.owner_id) return std::nullopt;
  state.presenting = !state.presenting;
  // With no last view to compare with, view_to_send sends at once even if the camera stands still.
  if (state.presenting) state.last_sent_view.reset();
  return present_payload(state.presenting);
}

std::optional<Json> join_presentation(FollowState& state, std::string_view my_user_id) {
  if (!state.present_active_by) return std::nullopt;
  const std::string presenter = *state.present_active_by;
  return follow_start_impl(state, my_user_id, presenter, true);
}

// A target chosen by hand has source_present false and is kept.
void end_presentation(FollowState& state) {
  state.present_active_by.reset();
  if (state.source_present) {
    state.target.reset();
    state.source_present = false;
    state.pending_sends.push_back(follow_payload(std::nullopt));
  }
}

// Returns true for any of the four kinds it knows, even if it then ignores the message. False
// tells the caller to hand the payload on.
bool apply_message(FollowState& state, const Identity& identity, const std::string& sender, const Json& payload,
                   varkel_editor::host::RenderHost& host) {
  if (const Json* view = member(payload, "followView")) {
    if (state.target == sender) pan_to(host, *view);
    return true;
  }
  if (const Json* follow = member(payload, "follow")) {
    if (!identity.my_user_id.empty() && is_string(member(*follow, "target"), identity.my_user_id)) {
      // A newcomer gets the view at once.
      if (state.followers.insert(sender).second) state.last_sent_view.reset();
    } else {
      // Following somebody else, or nobody, means the sender has left this user.
      state.followers.erase(sender);
    }
    return true;
  }
  if (const Json* present = member(payload, "present")) {
    if (identity.owner_id.empty() || sender != identity.owner_id || sender == identity.my_user_id) return true;
    const Json* active = member(*present, "active");
    if (active && active->is_boolean() && active->get<bool>()) {
      state.present_active_by = sender;
      // The target is set directly, without the refusals of follow_start_impl, and replaces one
      // chosen by hand.
      state.target = sender;
      state.source_present = true;
      state.pending_sends.push_back(follow_payload(sender));
    } else {
      end_presentation(state);
    }
    return true;
  }
  if (const Json* summon = member(payload, "summon")) {
    const Json* target = member(*summon, "target");
    // A missing or null target summons everybody.
    if (!target || target->is_null() || (!identity.my_user_id.empty() && is_string(target, identity.my_user_id))) {
      pan_to(host, *summon);
    }
    return true;
  }
  return false;
}

std::optional<Json> view_to_send(FollowState& state, const varkel_core::viewport::Viewport& view, double now_ms) {
  if (state.followers.empty() && !state.presenting) return std::nullopt;
  if (const auto& last = state.last_sent_view) {
    const bool still = std::fabs(view.x - last->x) <= kViewMoveThreshold && std::fabs(view.y - last->y) <= kViewMoveThreshold &&
                       std::fabs(view.zoom - last->zoom) <= kViewZoomThreshold;
    // A small move is not sent however long ago the last one was, and a larger one waits until
    // kViewIntervalMs has passed. It is not lost by waiting, because last_sent_view stays as it
    // was and the next call compares with it again.
    if (still || now_ms - last->at_ms < kViewIntervalMs) return std::nullopt;
  }
  state.last_sent_view = SentView{view.x, view.y, view.zoom, now_ms};
  return Json{{"followView", {{"x", view.x}, {"y", view.y}, {"zoom", view.zoom}}}};
}

FollowSnapshot follow_snapshot(const board_snapshot::BoardSnapshot* snapshot) {
  if (!snapshot) return {};
  return {snapshot->follow_target, snapshot->presenter, snapshot->follower_count, snapshot->presenting};
}

bool remote_cursors_visible(const board_snapshot::BoardSnapshot* snapshot) {
  return !snapshot || snapshot->remote_cursors_visible != false;
}

}  // namespace varkel_session::follow
