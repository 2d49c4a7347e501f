#include <varkel_shell/board_load.hpp>

namespace varkel_shell {

Task board_fetch_task(const App& app, const std::string& board_id) {
  return Task::call(FetchBoard{app.api_base, app.token, board_id, [] { return Message::make<Tag::BoardFetched>(); }});
}

Task board_load_task(const App& app, const std::string& board_id, BoardSession& session) {
  std::vector<Task> tasks;
  if (!session.is_loaded(board_id)) {
    // Built with the background the menu marks, the default white included.
    session.set_new_board_background(app.board_bg.r / 255.0f, app.board_bg.g / 255.0f, app.board_bg.b / 255.0f);
    tasks.push_back(board_fetch_task(app, board_id));
  }
  tasks.push_back(Task::call(FetchMemberAvatars{app.api_base, app.token, board_id, [](MemberAvatars avatars) {
                                                  return Message::make<Tag::BoardMemberAvatars>(std::move(avatars));
                                                }}));
  return Task::batch(std::move(tasks));
}

}  // namespace varkel_shell
