/*
 * Collects what the boards have produced since the last call into one BoardTick, and reports the
 * active board's entities when they change. Events and shared records are moved out of their
 * queues, so each is handed over once and is lost if the caller drops the tick. The snapshot is
 * only read, and its values are repeated in every tick. changed_entities compares against the list
 * kept in EntitiesSeen, so the caller must pass the same object each time.
 */
#include <varkel_desktop_qt/board_tick.hpp>

#include <utility>

#include <varkel_session/board_api.hpp>

namespace varkel_desktop_qt {

namespace {

// loaded and media_broadcast are not taken from the snapshot: they leave here as false and empty.
varkel_shell::BoardView board_view(const varkel_session::board_snapshot::BoardSnapshot& snapshot) {
  varkel_shell::BoardView view{.zoom_percent = snapshot.zoom_percent,
                               .can_undo = snapshot.can_undo,
                               .can_redo = snapshot.can_redo,
                               .camera = {snapshot.camera_x, snapshot.camera_y},
                               .zoom = snapshot.zoom,
                               .viewport = {snapshot.viewport_width, snapshot.viewport_height},
                               .remote_cursors = {},
                               .remote_cursors_shown = snapshot.remote_cursors_visible != false,
                               .loaded = false,
                               .cells_mergeable = snapshot.cells_mergeable,
                               .loading_fonts = snapshot.loading_fonts,
                               .media_broadcast = {}};
  view.remote_cursors.reserve(snapshot.remote_cursors.size());
  for (const auto& cursor : snapshot.remote_cursors)
    view.remote_cursors.push_back({cursor.display_name, {cursor.screen_x, cursor.screen_y}, cursor.color});
  return view;
}

}  // namespace

varkel_shell::BoardTick take_board_tick(varkel_session::lifecycle::Boards& boards) {
  // Polled before anything is collected, so whatever it adds goes out in this same tick.
  boards.poll_remote_updates();
  varkel_shell::BoardTick tick;
  auto& events = boards.events();
  tick.tool_change = std::exchange(events.tool_change, std::nullopt);
  tick.external_urls = std::exchange(events.external_urls, {});
  // The exchanged list is a temporary that lives until the loop ends, so its urls can be moved
  // out.
  for (auto& click : std::exchange(events.link_clicks, {})) tick.link_clicks.push_back({std::move(click.url), click.board_element});
  tick.reaction_events = std::exchange(events.reaction_events, {});
  tick.audio_events = std::exchange(events.audio_events, {});
  tick.vote_events = std::exchange(events.vote_events, {});
  // A plugin's own edit of the selection is applied on the active board at once.
  for (const auto& update : std::exchange(events.plugin_selection_updates, {}))
    varkel_session::board_api::update_selection(boards, update.plugin, update.entity_ids, update.data);
  for (auto& surface : std::exchange(events.external_surfaces, {})) {
    std::optional<varkel_shell::Size> viewport;
    if (surface.viewport) viewport = varkel_shell::Size{surface.viewport->first, surface.viewport->second};
    tick.external_surfaces.push_back({std::move(surface.board_id), std::move(surface.browser_url),
                                      std::move(surface.embed_url), surface.entity, surface.x, surface.y,
                                      surface.width, surface.height, viewport});
  }
  // The primary button, as pointer events report their buttons.
  tick.primary_held = (boards.input().buttons & 1U) != 0;
  auto& shared = boards.presence().shared;
  tick.timer_states = std::exchange(shared.timer, {});
  tick.voting_records = std::exchange(shared.voting, {});
  tick.media_sync = std::exchange(shared.media, {});
  tick.reloads = boards.take_reloads();
  // Without a snapshot the fields below keep their defaults.
  if (const auto snapshot = boards.snapshot()) {
    tick.titles = snapshot->titles;
    // A snapshot left by the board active before is not this board's selection or people.
    tick.upload_progress = snapshot->upload_progress;
    tick.upload_failure = snapshot->upload_failure;
    // After a switch from board A to B, while the snapshot is still A's, the titles and upload
    // state above are filled in, but the view, selection, users, follow state and can_present stay
    // at their defaults.
    if (boards.active() == snapshot->board_id) {
      tick.view = board_view(*snapshot);
      // Shared with the frame: an unchanged selection is recognised without a copy.
      if (snapshot->selection) tick.selection = std::shared_ptr<const varkel_base::json::Json>(snapshot, &*snapshot->selection);
      // A user without a picture is still listed but adds no avatar url.
      for (const auto& user : snapshot->online_users) {
        if (user.profile_picture_url) tick.avatar_urls.push_back(*user.profile_picture_url);
        tick.online_users.push_back({user.user_id, user.display_name, user.profile_picture_url});
      }
      tick.follow = {snapshot->follow_target, snapshot->presenter, snapshot->follower_count, snapshot->presenting};
      tick.can_present = snapshot->is_owner;
    }
  }
  return tick;
}

// No value means unchanged; an empty vector means the list became empty. Going from a board with 2
// entities to one whose snapshot is not there yet gives an empty vector once, then no value.
std::optional<std::vector<varkel_shell::EntityEntry>> changed_entities(const varkel_session::lifecycle::Boards& boards,
                                                                       EntitiesSeen& seen) {
  using List = std::vector<varkel_session::elements::EntityInfo>;
  static const List kNone;
  const auto snapshot = boards.snapshot();
  std::shared_ptr<const List> list;
  // Points at the entities but shares ownership of the whole snapshot, which stays alive as long
  // as seen.list holds it.
  if (snapshot && boards.active() == snapshot->board_id) list = std::shared_ptr<const List>(snapshot, &snapshot->entities);
  const List& now = list ? *list : kNone;
  const List& before = seen.list ? *seen.list : kNone;
  // The same pointer settles it without comparing entries. Equal contents in a newer snapshot
  // still replace seen.list, so that the older snapshot is not held on to.
  if (seen.list == list || now == before) {
    seen.list = std::move(list);
    return std::nullopt;
  }
  // now stays valid, as seen.list takes over its snapshot; before must not be used from here on,
  // since its snapshot may be released.
  seen.list = std::move(list);
  std::vector<varkel_shell::EntityEntry> entries;
  entries.reserve(now.size());
  for (const auto& entity : now) entries.push_back({entity.kind, entity.title, entity.id});
  return entries;
}

}  // namespace varkel_desktop_qt
