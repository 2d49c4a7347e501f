/*
 * Builds the tasks that bring a board into the session. The load task decides inside the session
 * whether the board itself must be fetched, while the member avatars are requested either way.
 */
#include <varkel_shell/board_load.hpp>

namespace varkel_shell {

Task board_fetch_task(const App& app, const std::string& board_id) {
  return Task::call(FetchBoard{app.config.api_base, app.sign_in.token, board_id, [] { return Message::make<Tag::BoardFetched>(); }});
}

Task board_load_task(const App& app, const std::string& board_id) {
  auto members = Task::call(FetchMemberAvatars{app.config.api_base, app.sign_in.token, board_id, [](MemberAvatars avatars) {
                                                 return Message::make<Tag::BoardMemberAvatars>(std::move(avatars));
                                               }});
  // The background is captured when the task is built, so a later change in the menu does not
  // reach it.
  return Task::board([board_id, bg = app.screen.board_bg, fetch = board_fetch_task(app, board_id),
                      members = std::move(members)](BoardSession& session) {
    // An already loaded board is not fetched again.
    if (session.is_loaded(board_id)) return members;
    // Built with the background the menu marks, the default white included.
    session.set_new_board_background(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f);
    return Task::batch({fetch, members});
  });
}

}  // namespace varkel_shell
