// The top panel's menus, and following, presenting and summoning on the active board: the
// follow state and its messages are the board session's.
#include "arms.hpp"

namespace varkel_shell::arms {

Task follow(App& app, const Message& message, BoardTasks& session) {
  switch (message.tag()) {
    case Tag::MenuToggle: {
      const auto key = message.get<Tag::MenuToggle>().value;
      app.open_menu = app.open_menu == key ? std::nullopt : std::optional(key);
      app.open_flyout.reset();
      app.title_editing = false;
      app.summon_picker_open = false;
      break;
    }
    case Tag::Summon:
      (void)session.summon(message.get<Tag::Summon>());
      app.open_menu.reset();
      app.summon_picker_open = false;
      app.summon_search.clear();
      break;
    case Tag::SummonPickerOpen:
      app.summon_picker_open = true;
      app.summon_search.clear();
      break;
    case Tag::SummonSearchInput:
      app.summon_search = message.get<Tag::SummonSearchInput>().value;
      break;
    case Tag::FollowUser:
      session.follow_user(message.get<Tag::FollowUser>().value);
      break;
    case Tag::FollowStop:
      session.stop_following();
      break;
    case Tag::PresentToggle:
      session.toggle_presenting();
      break;
    case Tag::PresentJoin:
      session.join_presentation();
      break;
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
