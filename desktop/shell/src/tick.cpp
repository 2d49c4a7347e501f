/*
 * Moves the board's state into the app one tick at a time. take_tick builds a task that, run
 * against the board session, gathers the session's tick and some facts read beside it into a
 * BoardTickTaken message. tick applies such a TakenTick to the app, the players and the web views,
 * and returns the follow-up work as one batch; most helpers here handle one part of it. A changed
 * selection raises a stamp, which refresh_toolbar, a separate call, compares to decide whether the
 * bar must be rebuilt.
 */
#include <varkel_shell/tick.hpp>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_shell/media.hpp>
#include <varkel_shell/board_load.hpp>
#include <varkel_shell/selection.hpp>
#include <varkel_shell/session_file.hpp>
#include <varkel_shell/window_file.hpp>

#include "arms.hpp"

namespace varkel_shell {

namespace {

using varkel_base::json::Json;

// Whether the URL begins with the scheme (given in lower case), in any case, and goes on.
bool has_scheme(std::string_view url, std::string_view scheme) {
  return url.size() > scheme.size() &&
         std::ranges::equal(url.substr(0, scheme.size()), scheme,
                            [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

bool web_address(std::string_view url) { return has_scheme(url, "http://") || has_scheme(url, "https://"); }

std::optional<std::uint64_t> sticker_of(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto found = payload.find("sticker_id");
  if (found == payload.end()) return std::nullopt;
  const auto id = unsigned_or(*found, 0);
  // Id 0 means no sticker, which lets 0 serve as the fallback above as well.
  return id == 0 ? std::nullopt : std::optional(id);
}

float number_or_zero(const Json& payload, const char* key) {
  // Callers come here after sticker_of has found the payload to be an object. A missing or
  // non-numeric coordinate becomes 0.
  const auto found = payload.find(key);
  return found != payload.end() && found->is_number() ? static_cast<float>(found->get<double>()) : 0.0F;
}

void fill_text_inputs(App& app) {
  std::optional<std::uint64_t> key;
  if (app.selection.current && app.selection.current->shows_text()) key = app.selection.current->items.front().id;
  // Refill only when the text element changes. A new record of the same element leaves the inputs
  // as they stand, so a half-typed value is not overwritten. Losing the selection stores an empty
  // key, so selecting the same element again does refill them.
  if (key == app.selection.text_inputs_for) return;
  app.selection.text_inputs_for = key;
  if (!key) return;
  const auto ui = app.selection.current->text_ui();
  app.selection.size_input = fmt::format("{}", ui.font_size);
  // One decimal is always shown: 2 becomes "2.0".
  app.selection.line_height_input = fmt::format("{:.1f}", ui.line_height);
}

}  // namespace

Tool toolbar_tool(std::string_view board_tool) {
  // The stack has no button name of its own to look up here; it lights the sticker tool. Names
  // that kTools does not know fall back to Select.
  if (board_tool == "sticker-stack") return Tool::Sticker;
  return choice_named<Tool>(kTools, board_tool).value_or(Tool::Select);
}

std::vector<Task> open_links(const std::vector<std::string>& urls) {
  std::vector<Task> tasks;
  for (const auto& url : urls) {
    // Stricter than follow_links: mailto is dropped here too, and without a log entry.
    if (web_address(url)) tasks.push_back(Task::open_url(url));
  }
  return tasks;
}

std::vector<Task> follow_links(const std::vector<LinkClick>& clicks) {
  std::vector<Task> tasks;
  for (const auto& click : clicks) {
    if (click.board_element) {
      // The id is copied into the closure because the task runs later, when the click list may be
      // gone.
      tasks.push_back(Task::on_board([id = *click.board_element](BoardSession& session) { session.focus_by_id(id); }));
    } else if (web_address(click.url) || has_scheme(click.url, "mailto:")) {
      tasks.push_back(Task::open_url(click.url));
    } else {
      // A link written by another client may be a script or a local file: nothing opens it.
      varkel_base::log::logger("varkel::update")
          ->warn("link not opened: {} (only http, https and mailto links open)", click.url);
    }
  }
  return tasks;
}

Task refresh_tab_titles(App& app, const std::map<std::string, std::string>& titles) {
  bool changed = false;
  for (auto& tab : app.tabs.open) {
    if (!tab.board_id) continue;
    const auto found = titles.find(*tab.board_id);
    // Boards without a reported title keep the one they have. Skipping equal titles matters
    // because this runs on every tick: without it the session would be saved each time.
    if (found == titles.end() || found->second == tab.title) continue;
    tab.title = found->second;
    changed = true;
  }
  return changed ? save_session(app) : Task::none();
}

void mirror_selection(App& app, std::shared_ptr<const Json> record) {
  // The board hands the same record over until it reports another; an equal one from a later
  // frame is not read again either.
  const bool unchanged = record == app.selection.record ||
                         (record && app.selection.record && *record == *app.selection.record);
  // Stored even when the contents are equal, so that the next tick can match on the pointer and
  // skip the deep comparison.
  app.selection.record = std::move(record);
  if (unchanged) return;
  // The stamp stands for the record's contents in ToolbarInputs, so it must rise whenever current
  // is rebuilt; otherwise refresh_toolbar could keep a bar made for the earlier selection.
  ++app.selection.stamp;
  app.selection.current = SelectionState::from_payload(app.selection.record.get());
  // With nothing selected, the link editor and the menu have no element to act on.
  if (!app.selection.current) {
    app.selection.link_editor_open = false;
    app.selection.menu.reset();
  }
  fill_text_inputs(app);
}

void mirror_board_view(App& app, BoardView view) { app.screen.view = std::move(view); }

void refresh_toolbar(App& app) {
  ToolbarInputs inputs{app.selection.stamp, app.selection.menu, app.selection.size_input, app.selection.link_editor_open, app.screen.view};
  // Everything the bar depends on has to be part of ToolbarInputs. A value left out of it could
  // change without the bar being rebuilt.
  if (inputs == app.selection.inputs) return;
  app.selection.inputs = std::move(inputs);
  app.selection.bar = selection_toolbar(app.selection.current ? &*app.selection.current : nullptr, app.selection.inputs);
}

Task reaction_clicks(App& app, const std::vector<std::pair<std::string, Json>>& events) {
  std::vector<Task> toggles;
  for (const auto& [kind, payload] : events) {
    const auto sticker = sticker_of(payload);
    if (!sticker) continue;
    if (kind == "reaction_click") {
      // There is one anchor, so the last click in the list decides where the picker opens or
      // whether it closes.
      app.screen.reaction_anchor = ReactionAnchor{*sticker, Vec2{number_or_zero(payload, "x"), number_or_zero(payload, "y")}};
    } else if (kind == "reaction_badge_click") {
      // A badge toggles the user's own reaction of its emoji; the picker closes either way.
      if (const auto emoji = payload.find("emoji");
          emoji != payload.end() && emoji->is_string() && !emoji->get_ref<const std::string&>().empty()) {
        // Sticker and emoji are captured by value, since the payload belongs to the caller's event
        // list.
        toggles.push_back(Task::on_board([sticker = *sticker, emoji = emoji->get<std::string>()](BoardSession& session) {
          session.toggle_reaction(sticker, emoji);
        }));
      }
      app.screen.reaction_anchor.reset();
    }
  }
  return Task::batch(std::move(toggles));
}

Task reload_boards(const App& app, const std::vector<std::string>& board_ids) {
  std::vector<Task> loads;
  for (const auto& board_id : board_ids) {
    varkel_base::log::logger("varkel::update")->warn("board {}: reloading after reconnect snapshot gap", board_id);
    loads.push_back(board_load_task(app, board_id));
  }
  return Task::batch(std::move(loads));
}

Task request_avatars(App& app, const std::vector<std::string>& urls, double now) {
  std::vector<Task> fetches;
  for (const auto& url : urls) {
    // Skips pictures already held and those still being fetched.
    if (app.pictures.images.contains(url) || app.pictures.requests.contains(url)) continue;
    // A failed URL rests for kAvatarRetryMs. If it failed at 10000, it is asked for again once now
    // reaches 10000 + kAvatarRetryMs.
    if (const auto failed = app.pictures.failed_at.find(url);
        failed != app.pictures.failed_at.end() && now - failed->second < kAvatarRetryMs)
      continue;
    // Marked before the fetch starts, so a URL listed twice, or again on the next tick, is fetched
    // once. avatar_loaded clears the mark on success and failure alike.
    app.pictures.requests.insert(url);
    fetches.push_back(Task::call(
        FetchAvatar{url, [](KeyedImage image) { return Message::make<Tag::AvatarLoaded>(std::move(image)); }}));
  }
  return Task::batch(std::move(fetches));
}

void avatar_loaded(App& app, KeyedImage loaded, double now) {
  app.pictures.requests.erase(loaded.key);
  // An image without pixels is how a failed fetch is recognised.
  if (loaded.image.rgba.empty()) {
    app.pictures.failed_at.insert_or_assign(std::move(loaded.key), now);
    return;
  }
  // The key is still needed here, so it is moved out only in the next statement.
  app.pictures.failed_at.erase(loaded.key);
  app.pictures.images.insert_or_assign(std::move(loaded.key), std::move(loaded.image));
}

Task take_tick(const App& app, const WebViews& web_views) {
  std::optional<std::string> board_id;
  // An active index past the last tab leaves board_id empty, and the view then counts as not
  // loaded.
  if (app.tabs.active < app.tabs.open.size()) board_id = app.tabs.open[app.tabs.active].board_id;
  std::optional<std::uint64_t> selected;
  if (app.selection.current && app.selection.current->items.size() == 1) selected = app.selection.current->items.front().id;
  // The closure gets copies of what it needs from the app, because it runs later with only the
  // session at hand. Sharing the held record also keeps it alive for the comparison inside.
  return Task::board([board_id = std::move(board_id), held = app.selection.record, selected,
                      surface = web_views.active_surface()](BoardSession& session) {
    auto taken = std::make_shared<TakenTick>();
    taken->board = session.take_tick();
    auto& board = taken->board;
    board.view.loaded = board_id && session.is_loaded(*board_id);
    // Only a single audio or video element shows whether it is broadcast: the one the tick's
    // record selects when it brings another.
    board.view.media_broadcast.clear();
    auto single = selected;
    // Same test as in mirror_selection: a different pointer with equal contents is no change, and
    // the element known from the app still holds. If the contents differ, the id comes from the
    // new record, or stays empty unless exactly one element is selected.
    if (board.selection != held && !(board.selection && held && *board.selection == *held)) {
      const auto now_selected = SelectionState::from_payload(board.selection.get());
      single.reset();
      if (now_selected && now_selected->items.size() == 1) single = now_selected->items.front().id;
    }
    if (single && session.is_media_broadcast(*single)) board.view.media_broadcast.push_back(*single);
    taken->media_clicks = media_click_facts(session, board.audio_events);
    remember_media_states(session, board.media_sync);
    taken->surface = surface;
    // The rectangle is read only while the session is on the surface's own board; otherwise
    // surface_element is left unset.
    if (surface && session.active_board() == surface->board_id)
      taken->surface_element = session.entity_rect(surface->board_id, surface->entity);
    return Task::emit(Message::make<Tag::BoardTickTaken>(TickTaken{std::move(taken)}));
  });
}

Task tick(App& app, double now, TakenTick taken, Players& players, WebViews& web_views) {
  auto& board = taken.board;
  std::vector<Task> tasks;
  // Waits until the pending mark is older than kWindowSaveDelayMs, so a drag does not write the
  // file at every step. The mark is cleared even when there is no size or path to save, or this
  // branch would run on every later tick.
  if (app.window.resize_pending_since && now - *app.window.resize_pending_since > kWindowSaveDelayMs) {
    if (app.window.size && app.config.window_path)
      tasks.push_back(Task::write_file(*app.config.window_path, window_file_text(*app.window.size)));
    app.window.resize_pending_since.reset();
  }
  if (board.tool_change) app.tools.active_tool = toolbar_tool(*board.tool_change);
  for (auto& link : open_links(board.external_urls)) tasks.push_back(std::move(link));
  for (auto& link : follow_links(board.link_clicks)) tasks.push_back(std::move(link));
  tasks.push_back(refresh_tab_titles(app, board.titles));
  // The surfaces are moved out of the tick here, so code further down must not read
  // board.external_surfaces.
  tasks.push_back(web_view_tick(app, std::move(board.external_surfaces), web_views, taken));
  // Selection and view are taken over before web_view_selection, so that call sees this tick's
  // state and not the previous one.
  mirror_selection(app, std::move(board.selection));
  mirror_board_view(app, std::move(board.view));
  web_view_selection(app, board.primary_held, web_views);
  tasks.push_back(reaction_clicks(app, board.reaction_events));
  app.media.upload_progress = board.upload_progress;
  app.media.upload_failure = std::move(board.upload_failure);
  app.screen.load_error = std::move(board.load_error);
  app.screen.follow = std::move(board.follow);
  app.screen.can_present = board.can_present;
  app.screen.online_users = std::move(board.online_users);
  // Entities are optional: a tick without them keeps the list from an earlier one, whereas the
  // fields above are replaced each time.
  if (board.entities) app.screen.entities = std::move(*board.entities);
  tasks.push_back(reload_boards(app, board.reloads));
  for (const auto& board_id : board.refetches) tasks.push_back(board_fetch_task(app, board_id));
  tasks.push_back(request_avatars(app, board.avatar_urls, now));
  // Uses the facts take_tick read from the session, which is not available here.
  tasks.push_back(media_clicks(app, board.audio_events, taken.media_clicks, players, now));
  tasks.push_back(media_states(app, board.media_sync, players, now));
  tasks.push_back(arms::timer_step(app, board.timer_states, players, now));
  tasks.push_back(arms::voting_step(app, board.voting_records, board.vote_events, now));
  scheduled_start(app, players, now);
  tasks.push_back(audio_progress(players));
  players.video_advance();
  tasks.push_back(video_heartbeat(players));
  // The batch keeps the order in which the tasks were pushed.
  return Task::batch(std::move(tasks));
}

}  // namespace varkel_shell
