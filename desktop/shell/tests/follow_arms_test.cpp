// The top panel's menus and the follow, present and summon commands.
#include <gtest/gtest.h>

#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_session.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;

// Each test builds its own instance, so menu state and recorded calls never pass from one test to
// another. The tests read the outcome in two places: the fields of app.screen and
// session.follow_calls.
struct FollowArms {
  varkel_base::clock::ManualClock clock{1'000.0};
  testing::FakeSession session;
  App app = testing::restored_app({Tab{std::nullopt, "Home"}, Tab{"b-a", "A"}}, 1);

  void send(Message message) { (void)testing::drive(app, std::move(message), UpdateContext{clock}, session); }
};

TEST(FollowArmsTest, AMenuKeyTogglesItsMenuAndClosesWhatHangsOffTheOthers) {
  FollowArms t;
  t.send(Message::make<Tag::MenuToggle>(Option{"summon"}));
  EXPECT_EQ(t.app.screen.open_menu, "summon");
  t.send(Message::make<Tag::SummonPickerOpen>());
  // The flyout and the title edit are set by hand, so the next toggle has three things to close
  // besides the menu it replaces.
  t.app.screen.open_flyout = "grid";
  t.app.screen.title_editing = true;
  t.send(Message::make<Tag::MenuToggle>(Option{"settings"}));
  EXPECT_EQ(t.app.screen.open_menu, "settings");
  EXPECT_FALSE(t.app.screen.summon_picker_open);
  EXPECT_EQ(t.app.screen.open_flyout, std::nullopt);
  EXPECT_FALSE(t.app.screen.title_editing);
  // The key of the menu already open closes it, where a different key would switch to that menu.
  t.send(Message::make<Tag::MenuToggle>(Option{"settings"}));
  EXPECT_EQ(t.app.screen.open_menu, std::nullopt);
}

TEST(FollowArmsTest, ASummonClosesItsMenuEvenWhenNothingCouldBeSent) {
  FollowArms t;
  for (const bool sent : {true, false}) {
    // The fake's answer changes between the rounds while the expected screen does not: the menu,
    // the picker and the search text go either way.
    t.session.summon_sent = sent;
    t.send(Message::make<Tag::MenuToggle>(Option{"summon"}));
    t.send(Message::make<Tag::SummonPickerOpen>());
    t.send(Message::make<Tag::SummonSearchInput>(Text{"бор"}));
    EXPECT_EQ(t.app.screen.summon_search, "бор");
    t.send(Message::make<Tag::Summon>(MaybeText{"u-boris"}));
    EXPECT_EQ(t.app.screen.open_menu, std::nullopt);
    EXPECT_FALSE(t.app.screen.summon_picker_open);
    EXPECT_EQ(t.app.screen.summon_search, "");
  }
  t.send(Message::make<Tag::Summon>(MaybeText{}));
  // Each round records a line, even the one with summon_sent false, and the empty MaybeText
  // becomes "summon all".
  EXPECT_EQ(t.session.follow_calls, (Lines{"summon u-boris", "summon u-boris", "summon all"}));
}

TEST(FollowArmsTest, FollowAndPresentGoToTheBoardSession) {
  FollowArms t;
  t.send(Message::make<Tag::FollowUser>(Id{"u-chen"}));
  t.send(Message::make<Tag::FollowStop>());
  t.send(Message::make<Tag::PresentToggle>());
  t.send(Message::make<Tag::PresentJoin>());
  EXPECT_EQ(t.session.follow_calls, (Lines{"follow u-chen", "follow stop", "present", "present join"}));
}

}  // namespace
}  // namespace varkel_shell
