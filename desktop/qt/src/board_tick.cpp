#include <varkel_desktop_qt/board_tick.hpp>

#include <utility>

namespace varkel_desktop_qt {

varkel_shell::BoardTick take_board_tick(varkel_session::lifecycle::Boards& boards) {
  boards.poll_remote_updates();
  varkel_shell::BoardTick tick;
  auto& events = boards.events();
  tick.tool_change = std::exchange(events.tool_change, std::nullopt);
  tick.external_urls = std::exchange(events.external_urls, {});
  tick.reaction_events = std::exchange(events.reaction_events, {});
  tick.audio_events = std::exchange(events.audio_events, {});
  for (auto& surface : std::exchange(events.external_surfaces, {})) {
    std::optional<varkel_shell::Size> viewport;
    if (surface.viewport) viewport = varkel_shell::Size{surface.viewport->first, surface.viewport->second};
    tick.external_surfaces.push_back({std::move(surface.board_id), std::move(surface.browser_url),
                                      std::move(surface.embed_url), surface.entity, surface.x, surface.y,
                                      surface.width, surface.height, viewport});
  }
  // The primary button, as pointer events report their buttons.
  tick.primary_held = (boards.input().buttons & 1U) != 0;
  // Their steps come with the controls, timer and voting; until then their items
  // are dropped rather than left to pile up. The session answers the tables' and mind maps'
  // click actions itself.
  events.plugin_selection_updates.clear();
  events.vote_events.clear();
  auto& shared = boards.presence().shared;
  shared.timer.clear();
  shared.voting.clear();
  tick.media_sync = std::exchange(shared.media, {});
  tick.reloads = boards.take_reloads();
  if (const auto snapshot = boards.snapshot()) {
    tick.titles = snapshot->titles;
    // A snapshot left by the board active before is not this board's selection or people.
    tick.upload_progress = snapshot->upload_progress;
    tick.upload_failure = snapshot->upload_failure;
    if (boards.active() == snapshot->board_id) {
      tick.selection = snapshot->selection;
      for (const auto& user : snapshot->online_users) {
        if (user.profile_picture_url) tick.avatar_urls.push_back(*user.profile_picture_url);
      }
    }
  }
  return tick;
}

}  // namespace varkel_desktop_qt
