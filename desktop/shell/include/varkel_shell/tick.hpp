#pragma once
// The frame tick's steps, in the order `tick` runs them: each a function of the state and of
// what the boards left for the shell, returning the tasks it starts.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_shell/app.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/players.hpp>
#include <varkel_shell/task.hpp>
#include <varkel_shell/web_views.hpp>

namespace varkel_shell {

// The window file is written once this long after the last resize.
inline constexpr double kWindowSaveDelayMs = 500.0;
// An avatar whose fetch gave no image is not asked for again before this pause.
inline constexpr double kAvatarRetryMs = 5.0 * 60.0 * 1000.0;

// The toolbar tool shown for the tool the board switched to.
[[nodiscard]] Tool toolbar_tool(std::string_view board_tool);
// Only web addresses go to the system opener: a board's link is other people's text.
[[nodiscard]] std::vector<Task> open_links(const std::vector<std::string>& urls);
// Pressed link badges: a link into the open board frames its element, an http, https or mailto
// address opens in the system's browser, and any other link is refused with a warning.
[[nodiscard]] std::vector<Task> follow_links(const std::vector<LinkClick>& clicks);
// The board tabs take the titles the boards carry; the session file is written when one changed.
[[nodiscard]] Task refresh_tab_titles(App& app, const std::map<std::string, std::string>& titles);
// The selection replaced by the board's record; the link editor and the toolbar's menu closed
// without one; the text inputs filled when the selected text element changes.
void mirror_selection(App& app, std::shared_ptr<const varkel_base::json::Json> record);
// The active board's view as the toolbar reads it, with the session's answers.
void mirror_board_view(App& app, BoardView view);
// Brings `app.selection.bar` up to the state when what it shows moved.
void refresh_toolbar(App& app);
// Reaction controls on stickers: the picker opened at a sticker, or a badge's emoji toggled
// for the user and the picker closed.
[[nodiscard]] Task reaction_clicks(App& app,
                                   const std::vector<std::pair<std::string, varkel_base::json::Json>>& events);
// The boards dropped for a reload fetched again.
[[nodiscard]] Task reload_boards(const App& app, const std::vector<std::string>& board_ids);
// A fetch for every online user's avatar neither loaded, nor being fetched, nor failed lately.
[[nodiscard]] Task request_avatars(App& app, const std::vector<std::string>& urls, double now);
// An avatar's answer: kept when it is an image, else remembered as failed at `now`.
void avatar_loaded(App& app, KeyedImage loaded, double now);

// The frame tick's task: the boards' queues taken whole once, with what only the session knows
// of them, for update.
[[nodiscard]] Task take_tick(const App& app, const WebViews& web_views = no_web_views());
// Every step of what the tick took; the window file written 500 ms after the last resize; the
// video's frame step.
[[nodiscard]] Task tick(App& app, double now, TakenTick taken, Players& players = no_players(),
                        WebViews& web_views = no_web_views());

}  // namespace varkel_shell
