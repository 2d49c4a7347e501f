// The top panel's menus, and following, presenting and summoning on the active board: the
// follow state and its messages are the board session's.
#include "arms.hpp"

namespace varkel_shell::arms {

Task follow(App& app, const Message& message, BoardTasks& session) {
  switch (message.tag()) {
    case Tag::MenuToggle: {
      const auto key = message.get<Tag::MenuToggle>().value;
      // The key of the open menu closes it and another key replaces it, so at most one menu is
      // open.
      app.screen.open_menu = app.screen.open_menu == key ? std::nullopt : std::optional(key);
      // A toggle, even one that closes the menu, also shuts the flyout and the picker and ends
      // title editing.
      app.screen.open_flyout.reset();
      app.screen.title_editing = false;
      app.screen.summon_picker_open = false;
      break;
    }
    case Tag::Summon:
      (void)session.summon(message.get<Tag::Summon>());
      // The menu and picker close whatever summon() returns.
      app.screen.open_menu.reset();
      app.screen.summon_picker_open = false;
      app.screen.summon_search.clear();
      break;
    case Tag::SummonPickerOpen:
      // open_menu is not touched here; text left from an earlier search is cleared, so the picker
      // starts with an empty search.
      app.screen.summon_picker_open = true;
      app.screen.summon_search.clear();
      break;
    case Tag::SummonSearchInput:
      app.screen.summon_search = message.get<Tag::SummonSearchInput>().value;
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
