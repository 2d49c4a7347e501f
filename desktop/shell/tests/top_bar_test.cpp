// The board's top bar: what the board session is asked, which flags of the state move, and
// the window task of a press on the tab strip.
#include <gtest/gtest.h>

#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_session.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using varkel_base::clock::ManualClock;

// Fixture for the top bar tests: send runs a message against the app, and the fake session logs
// what the board view was asked. No dialogs are passed. The clock moves only when a test advances
// it, which makes the gap between two presses exact.
struct TopBar {
  ManualClock clock{1'000.0};
  testing::FakeSession session;
  App app;

  Task send(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session); }
};

TEST(TopBarTest, ZoomCommandsGoToTheBoardAndResetAndFitCloseTheMenu) {
  TopBar t;
  t.session.active = "b";
  t.app.screen.zoom_menu_open = true;
  EXPECT_TRUE(t.send(Message::make<Tag::ZoomIn>()).is_none());
  EXPECT_TRUE(t.send(Message::make<Tag::ZoomOut>()).is_none());
  // Both zoom steps leave the menu open, so they can be repeated; reset and fit are final choices
  // and close it.
  EXPECT_TRUE(t.app.screen.zoom_menu_open);
  EXPECT_TRUE(t.send(Message::make<Tag::ZoomReset>()).is_none());
  EXPECT_FALSE(t.app.screen.zoom_menu_open);
  t.app.screen.zoom_menu_open = true;
  EXPECT_TRUE(t.send(Message::make<Tag::ZoomFit>()).is_none());
  EXPECT_FALSE(t.app.screen.zoom_menu_open);
  (void)t.send(Message::make<Tag::RemoteCursorsToggle>());
  // The log is never cleared in between, so this checks the order of all five commands as well as
  // their text.
  EXPECT_EQ(t.session.view_calls, (Lines{"zoom +", "zoom -", "zoom reset", "zoom fit", "cursors"}));
  // Without a board the menu still closes: the session ignores what it cannot do.
  t.session.active.reset();
  t.app.screen.zoom_menu_open = true;
  (void)t.send(Message::make<Tag::ZoomReset>());
  EXPECT_FALSE(t.app.screen.zoom_menu_open);
}

TEST(TopBarTest, MenusAndTheSupportDialogOpenAndClose) {
  TopBar t;
  (void)t.send(Message::make<Tag::ZoomMenuToggle>());
  EXPECT_TRUE(t.app.screen.zoom_menu_open);
  (void)t.send(Message::make<Tag::ZoomMenuToggle>());
  EXPECT_FALSE(t.app.screen.zoom_menu_open);
  (void)t.send(Message::make<Tag::PresenceToggle>());
  EXPECT_TRUE(t.app.screen.presence_open);
  (void)t.send(Message::make<Tag::PresenceToggle>());
  EXPECT_FALSE(t.app.screen.presence_open);

  // Leftovers are planted first: opening the dialog has to close the presence list and drop the
  // message of an earlier report.
  t.app.screen.presence_open = true;
  t.app.support.message = "sent";
  (void)t.send(Message::make<Tag::SupportReportOpen>());
  EXPECT_TRUE(t.app.support.dialog.has_value());
  EXPECT_FALSE(t.app.screen.presence_open);
  EXPECT_EQ(t.app.support.message, std::nullopt);

  // Closing must work in the middle of a send too. The dialog goes together with its sending flag,
  // and the old message is cleared.
  t.app.support.dialog->sending = true;
  t.app.support.message = "failed";
  EXPECT_TRUE(t.send(Message::make<Tag::SupportReportClose>()).is_none());
  EXPECT_FALSE(t.app.support.dialog.has_value());
  EXPECT_FALSE(t.app.support.dialog && t.app.support.dialog->sending);
  EXPECT_EQ(t.app.support.message, std::nullopt);
  // Menus and the dialog are the app's own state, so nothing here reaches the board view.
  EXPECT_TRUE(t.session.view_calls.empty());
}

TEST(TopBarTest, APressSoonAfterAnotherMaximisesElseItDrags) {
  struct Case {
    double gap_ms;
    WindowAction second;
  };
  // The limit of 400 ms is exclusive: a gap of 399 maximises, while exactly 400 starts another
  // drag.
  for (const auto& c : {Case{399.0, WindowAction::ToggleMaximized}, Case{400.0, WindowAction::StartDrag}}) {
    TopBar t;
    const auto action = [&] {
      const auto task = t.send(Message::make<Tag::TitleBarPress>());
      // The local variable does not hide the namespace of the same name, since only namespaces and
      // types are looked up before the double colon.
      const auto* window = std::get_if<task::Window>(&task.value());
      // A fatal assertion cannot be used in a lambda that returns a value, so a missing window
      // task is reported here and a default action is returned.
      EXPECT_NE(window, nullptr);
      return window ? window->action : WindowAction{};
    };
    EXPECT_EQ(action(), WindowAction::StartDrag);
    EXPECT_EQ(t.app.tabs.title_press_ms, 1'000.0);
    t.clock.advance(c.gap_ms);
    EXPECT_EQ(action(), c.second) << c.gap_ms;
    // The second press stores its own time as well, even when it maximised.
    EXPECT_EQ(t.app.tabs.title_press_ms, 1'000.0 + c.gap_ms);
  }
}

}  // namespace
}  // namespace varkel_shell
