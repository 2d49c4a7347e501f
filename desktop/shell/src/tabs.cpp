/*
 * Opens, selects and closes the board tabs. Each change first updates app.tabs and closes the
 * menus, then returns a batch of tasks that makes the session draw the new active board, loads
 * what it needs and saves the session. The first tab cannot be closed, so the list keeps at least
 * one entry for the active index to point at. The work on the session runs later as a task, so it
 * holds its own copies of the board ids.
 */
#include <algorithm>

#include <varkel_shell/home.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

void close_menus(App& app) {
  app.screen.open_popup.reset();
  app.screen.zoom_menu_open = false;
}

// The board the session drives and draws from now on; none for the Home tab.
Task activate(std::optional<std::string> board_id) {
  return Task::on_board([board_id = std::move(board_id)](BoardSession& session) { session.set_active(board_id); });
}

Task select_tab(App& app, std::size_t index) {
  if (index >= app.tabs.open.size()) return Task::none();
  app.tabs.active = index;
  close_menus(app);
  app.screen.reaction_anchor.reset();
  const auto& board_id = app.tabs.open[index].board_id;
  Task requests = Task::none();
  if (!board_id) {
    // A tab without a board is Home, which needs a fresh board list instead of a board.
    requests = refresh_boards_task(app);
  } else {
    // Cleared before the request, so the previous board's voting does not show while the new
    // answer is on its way.
    app.voting = Voting{};
    requests = Task::batch({voting_request(app), board_load_task(app, *board_id)});
  }
  return Task::batch({activate(board_id), std::move(requests), save_session(app)});
}

Task open_board(App& app, const BoardRef& board) {
  // The ids are compared as optionals, so a tab without a board never matches. A board that is
  // already open gets its tab activated instead of a second one.
  const auto found = std::ranges::find(app.tabs.open, std::optional(board.id), &Tab::board_id);
  if (found != app.tabs.open.end()) {
    app.tabs.active = static_cast<std::size_t>(found - app.tabs.open.begin());
  } else {
    app.tabs.open.push_back(Tab{board.id, board.title});
    app.tabs.active = app.tabs.open.size() - 1;
  }
  close_menus(app);
  return Task::batch({activate(board.id), save_session(app), board_load_task(app, board.id)});
}

}  // namespace

Task close_tab(App& app, std::size_t index) {
  // Refusing the first tab also keeps the list from becoming empty, which the lookup of the active
  // tab below relies on.
  if (index == 0 || index >= app.tabs.open.size()) return Task::none();
  Task closed = Task::none();
  if (const auto& board_id = app.tabs.open[index].board_id) {
    // The id is copied into the task because its tab is erased just below, before the task runs.
    closed = Task::on_board([board_id = *board_id](BoardSession& session) { session.close_board(board_id); });
    app.timers.erase(*board_id);
  }
  app.tabs.open.erase(app.tabs.open.begin() + static_cast<std::ptrdiff_t>(index));
  // Keeps the same tab active when one to its left goes, and moves to the left neighbour when the
  // active one goes. With tab 2 active, closing 1 or 2 gives 1, and closing 3 leaves 2.
  if (index <= app.tabs.active && app.tabs.active > 0) --app.tabs.active;
  close_menus(app);
  const auto& now_active = app.tabs.open[app.tabs.active].board_id;
  // A tab restored at start and never selected holds no board yet: it is fetched now rather
  // than shown empty until it is selected again.
  Task load = Task::none();
  // Whether the board is loaded is known only to the session, so the load is prepared here and the
  // session decides whether to return it. Without a sign-in nothing is fetched.
  if (now_active && app.sign_in.auth == AuthState::SignedIn)
    load = Task::board([board_id = *now_active, load = board_load_task(app, *now_active)](BoardSession& session) {
      return session.is_loaded(board_id) ? Task::none() : load;
    });
  return Task::batch({std::move(closed), activate(now_active), save_session(app), std::move(load)});
}

Task tabs(App& app, const Message& message) {
  switch (message.tag()) {
    case Tag::SelectTab:
      return select_tab(app, message.get<Tag::SelectTab>());
    case Tag::CloseTab:
      return close_tab(app, message.get<Tag::CloseTab>());
    case Tag::TabHover:
      app.tabs.hovered = message.get<Tag::TabHover>();
      return Task::none();
    case Tag::OpenBoard:
      return open_board(app, message.get<Tag::OpenBoard>());
    case Tag::BoardMemberAvatars:
      return Task::on_board([avatars = message.get<Tag::BoardMemberAvatars>()](BoardSession& session) {
        session.set_members(avatars.board_id, avatars.avatar_by_user);
      });
    case Tag::BoardFetched:
      // Changes nothing: like any message it has the board redrawn.
      return Task::none();
    default:
      misrouted(message);
      return Task::none();
  }
}

}  // namespace varkel_shell::arms
