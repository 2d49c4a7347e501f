/*
 * Turns the account page's messages, the board menu's and sign-out into changes of the application
 * state. `account` handles one message, edits `App` in place and returns a task for what must
 * happen outside it: service calls, the file dialog, the board session. The answers come back as
 * further messages to the same switch, so a profile save runs from `ProfileSave` through
 * `UpdateProfile` to `ProfileSaved`, then through `fetch_me` to `MeLoaded`. The saving flags go up
 * with a request and come down with its answer, whether it succeeded or failed.
 */
#include <algorithm>

#include <varkel_shell/home_content.hpp>
#include <varkel_shell/session_file.hpp>
#include <varkel_shell/text.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

constexpr std::string_view kPictureTitle = "Выберите изображение";
FileFilter picture_filter() { return FileFilter{"Изображения", {"jpg", "jpeg", "png", "gif"}}; }


// Asks for the signed-in user's record; the answer arrives as `MeLoaded`. Profile and picture
// changes end here too, so the state shows what the service holds rather than what was typed.
Task fetch_me(const App& app) {
  return Task::call(FetchMe{app.config.api_base, app.sign_in.token, [](MaybeUser user) { return Message::make<Tag::MeLoaded>(std::move(user)); }});
}

Task me_loaded(App& app, const MaybeUser& user) {
  // An empty answer also replaces the user held before; saving the profile and picking a picture
  // then do nothing, as both need a user.
  app.sign_in.user = user;
  if (!user) return Task::none();
  // The id and name are captured by value because the task runs after `user` may be gone.
  auto named = Task::on_board([id = user->id, name = user->username](BoardSession& session) { session.set_user(id, name); });
  if (!user->profile_picture_url) return named;
  return Task::batch({std::move(named), Task::call(FetchUserPicture{*user->profile_picture_url, [](KeyedImage picture) {
                                                     return Message::make<Tag::UserAvatar>(std::move(picture));
                                                   }})});
}

void settings_open(App& app) {
  app.home.section = HomeSection::Settings;
  app.account.menu_open = false;
  app.account.profile_message.reset();
  app.account.password_message.reset();
  // Without a user the name inputs keep what they hold; otherwise edits left unsaved are
  // overwritten by the user's record.
  if (!app.sign_in.user) return;
  app.account.profile_display_name = app.sign_in.user->username;
  app.account.profile_first_name = app.sign_in.user->first_name;
  app.account.profile_last_name = app.sign_in.user->last_name;
}

Task profile_save(App& app) {
  const std::string display(trim_blanks(app.account.profile_display_name));
  // A display name of blanks alone trims to nothing and sends nothing. This returns before the
  // saving flag is raised, since no answer would come to lower it. First and last names may be
  // empty.
  if (!app.sign_in.user || display.empty()) return Task::none();
  app.account.profile_saving = true;
  app.account.profile_message.reset();
  return Task::call(UpdateProfile{app.config.api_base, app.sign_in.token, app.sign_in.user->id, display,
                                  std::string(trim_blanks(app.account.profile_first_name)),
                                  std::string(trim_blanks(app.account.profile_last_name)),
                                  [](Done result) { return Message::make<Tag::ProfileSaved>(std::move(result)); }});
}

Task profile_saved(App& app, const Done& result) {
  app.account.profile_saving = false;
  if (!result) {
    app.account.profile_message = result.error();
    return Task::none();
  }
  app.account.profile_message = AccountLine::Saved;
  return fetch_me(app);
}

Task avatar_pick(App& app) {
  if (!app.sign_in.user) return Task::none();
  // The request is filled in before the dialog opens, all but its path, so the continuation needs
  // no reference to `App`. Token and user id are therefore those of the moment the picker was
  // opened.
  UploadAvatar upload{app.config.api_base, app.sign_in.token, app.sign_in.user->id, {},
                      [](MaybeTextResult result) { return Message::make<Tag::AvatarUploaded>(std::move(result)); }};
  // The lambda is `mutable` so that the captured upload can take the path and be moved into the
  // call; no path means no upload.
  return Task::open_file(std::string(kPictureTitle), picture_filter(),
                         [upload = std::move(upload)](std::optional<std::filesystem::path> path) mutable {
                           if (!path) return Task::none();
                           upload.path = std::move(*path);
                           return Task::call(std::move(upload));
                         });
}

Task password_change(App& app) {
  // Length is counted in characters, not bytes: "пароль" counts as 6, though it takes 12 bytes in
  // UTF-8. The length is checked first, so a new password both short and unlike its confirmation
  // is reported as too short.
  if (text::scalar_count(app.account.password_new) < home_content::kMinPasswordLength) {
    app.account.password_message = AccountLine::PasswordTooShort;
    return Task::none();
  }
  if (app.account.password_new != app.account.password_confirm) {
    app.account.password_message = AccountLine::PasswordsDiffer;
    return Task::none();
  }
  app.account.password_saving = true;
  app.account.password_message.reset();
  return Task::call(ChangePassword{app.config.api_base, app.sign_in.token, app.account.password_current, app.account.password_new,
                                   [](Done result) { return Message::make<Tag::PasswordChanged>(std::move(result)); }});
}

void password_changed(App& app, const Done& result) {
  app.account.password_saving = false;
  // A refused change leaves the three inputs filled for another try; only success clears them.
  if (!result) {
    app.account.password_message = result.error();
    return;
  }
  app.account.password_current.clear();
  app.account.password_new.clear();
  app.account.password_confirm.clear();
  app.account.password_message = AccountLine::PasswordChanged;
}

// What the next person to sign in must not see is gone; the answers of calls still running
// for this account are dropped as they arrive, so their requests are forgotten too.
Task sign_out(App& app) {
  ++app.sign_in.generation;
  app.sign_in.token.reset();
  app.sign_in.auth = AuthState::SignedOut;
  app.sign_in.retry_ms.reset();
  app.sign_in.busy = false;
  app.sign_in.email_form = false;
  app.sign_in.error.reset();
  app.sign_in.password_input.clear();
  app.home.boards.reset();
  app.home.projects.reset();
  app.home.thumbs.clear();
  app.home.thumb_requests.clear();
  app.pictures.requests.clear();
  app.sign_in.user.reset();
  app.account.picture.reset();
  app.account.menu_open = false;
  app.selection.current.reset();
  app.selection.record.reset();
  // The toolbar is rebuilt when its inputs differ, and the selection is represented there by this
  // stamp, so dropping the selection has to move it.
  ++app.selection.stamp;
  // The settings page's inputs hold what this user typed, a password among them.
  for (auto* input : {&app.account.profile_display_name, &app.account.profile_first_name, &app.account.profile_last_name, &app.account.password_current,
                      &app.account.password_new, &app.account.password_confirm})
    input->clear();
  app.account.profile_message.reset();
  app.account.password_message.reset();
  // The Home tab alone remains, and index 0 must be set with it: an index from the longer list
  // could point past the end.
  app.tabs.open = {Tab{std::nullopt, "Home"}};
  app.tabs.active = 0;
  auto forgotten = Task::on_board([](BoardSession& session) {
    session.clear_auth();
    session.set_active(std::nullopt);
  });
  // `save_session` is called after the resets above, so it is given the signed-out state with its
  // single tab.
  return Task::batch({std::move(forgotten), Task::clear_token(app.config.api_base), save_session(app)});
}

}  // namespace

Task account(App& app, const Message& message) {
  switch (message.tag()) {
    case Tag::MeLoaded:
      return me_loaded(app, message.get<Tag::MeLoaded>());
    case Tag::UserAvatar:
      // A picture that did not come keeps the one shown.
      if (const auto& picture = message.get<Tag::UserAvatar>(); !picture.image.rgba.empty()) app.account.picture = picture.image;
      return Task::none();
    case Tag::AccountMenuToggle:
      app.account.menu_open = !app.account.menu_open;
      return Task::none();
    case Tag::AccountSettingsOpen:
      settings_open(app);
      return Task::none();
    case Tag::SetDisplay:
      app.account.profile_display_name = message.get<Tag::SetDisplay>().value;
      return Task::none();
    case Tag::SetFirst:
      app.account.profile_first_name = message.get<Tag::SetFirst>().value;
      return Task::none();
    case Tag::SetLast:
      app.account.profile_last_name = message.get<Tag::SetLast>().value;
      return Task::none();
    case Tag::ProfileSave:
      return profile_save(app);
    case Tag::ProfileSaved:
      return profile_saved(app, message.get<Tag::ProfileSaved>());
    case Tag::AvatarPick:
      return avatar_pick(app);
    case Tag::AvatarUploaded: {
      const auto& result = message.get<Tag::AvatarUploaded>();
      if (!result) {
        update_log()->warn("picture upload failed: {}", result.error());
        // A failed upload reports on the same line as a profile save, replacing whatever stood
        // there.
        app.account.profile_message = result.error();
        return Task::none();
      }
      return fetch_me(app);
    }
    case Tag::PwCurrent:
      app.account.password_current = message.get<Tag::PwCurrent>().value;
      return Task::none();
    case Tag::PwNew:
      app.account.password_new = message.get<Tag::PwNew>().value;
      return Task::none();
    case Tag::PwConfirm:
      app.account.password_confirm = message.get<Tag::PwConfirm>().value;
      return Task::none();
    case Tag::PasswordChange:
      return password_change(app);
    case Tag::PasswordChanged:
      password_changed(app, message.get<Tag::PasswordChanged>());
      return Task::none();
    case Tag::BoardMenu:
      // The pointer's place is stored when the menu opens, so later pointer moves do not change
      // the anchor.
      app.home.menus.board_anchor = app.window.pointer;
      app.home.menus.board = message.get<Tag::BoardMenu>();
      return Task::none();
    case Tag::BoardMenuClose:
      // Also the rename dialog's cancel, a project's too: no menu comes back under it.
      app.home.menus.board.reset();
      app.home.menus.project.reset();
      app.home.menus.rename.reset();
      return Task::none();
    case Tag::BoardMenuRename:
      // The exchange closes the menu and hands over its board in one step; with no menu open,
      // nothing is renamed.
      if (auto board = std::exchange(app.home.menus.board, std::nullopt)) open_rename(app, false, *board);
      return Task::none();
    case Tag::SignOut:
      return sign_out(app);
    default:
      misrouted(message);
      return Task::none();
  }
}

}  // namespace varkel_shell::arms
