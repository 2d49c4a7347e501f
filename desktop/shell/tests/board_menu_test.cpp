// The board screen's top panel and board menu: the title, the display settings, an element
// selected or framed by its id, and image export with its notice.
#include <gtest/gtest.h>

#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_dialogs.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using testing::lines;

// The board screen on its second tab, with a hand-moved clock. Delay tasks are kept in timers
// instead of being waited for, so four seconds pass in one call to advance.
struct BoardMenu {
  varkel_base::clock::ManualClock clock{1'000.0};
  testing::FakeSession session;
  testing::FakeDialogs dialogs;
  App app = testing::restored_app({Tab{std::nullopt, "Home"}, Tab{"b-plan", "Plan"}}, 1);
  // Delays waiting on the fake clock: when each is due and its task.
  std::vector<std::pair<double, task::Delay>> timers;

  // The session must agree with the active tab, because display settings go to the session's
  // active board.
  BoardMenu() { session.active = "b-plan"; }
  Task task(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session, dialogs); }
  Lines send(Message message) {
    Task job = task(std::move(message));
    Lines out = lines(job);
    // Only a task that is itself a Delay is kept; one nested inside another task would not be seen
    // here. The due time is fixed now, as the present time plus the delay.
    if (auto* delay = std::get_if<task::Delay>(&job.value())) timers.emplace_back(clock.now_ms() + delay->ms, *delay);
    return out;
  }
  // The clock moved on, each timer due meanwhile delivered as the bridge does.
  void advance(double ms) {
    clock.advance(ms);
    // Whether a timer is still wanted is asked when it falls due, against the app as it is then,
    // and it is removed whatever the answer. The message goes through task, not send: send could
    // append to timers while erase_if is walking over it.
    std::erase_if(timers, [&](const auto& timer) {
      if (timer.first > clock.now_ms()) return false;
      if (!timer.second.still_wanted || timer.second.still_wanted(app)) (void)task(timer.second.message);
      return true;
    });
  }
};

TEST(BoardMenuTest, ATitleCommitRenamesTheTabAndTheServiceOnce) {
  BoardMenu t;
  (void)t.send(Message::make<Tag::TitleEditStart>());
  EXPECT_TRUE(t.app.screen.title_editing);
  EXPECT_EQ(t.app.screen.title_draft, "Plan");
  (void)t.send(Message::make<Tag::TitleInput>(Text{"  Roadmap  "}));
  // One commit trims the draft, renames the tab, tells the session and sends the patch to the
  // service.
  EXPECT_EQ(t.send(Message::make<Tag::TitleCommit>()), Lines{"patch board b-plan [Roadmap]"});
  EXPECT_FALSE(t.app.screen.title_editing);
  EXPECT_EQ(t.app.tabs.open[1].title, "Roadmap");
  EXPECT_EQ(t.session.titles.at("b-plan"), "Roadmap");
  // A second commit with nothing typed in between sends no second patch.
  EXPECT_EQ(t.send(Message::make<Tag::TitleCommit>()), Lines{});

  (void)t.send(Message::make<Tag::TitleInput>(Text{"   "}));
  // Set by hand to show that a blank draft still ends the editing, while the old title stays and
  // nothing is sent.
  t.app.screen.title_editing = true;
  EXPECT_EQ(t.send(Message::make<Tag::TitleCommit>()), Lines{});
  EXPECT_FALSE(t.app.screen.title_editing);
  EXPECT_EQ(t.app.tabs.open[1].title, "Roadmap");

  // Signed out: the rename stays here.
  t.app.sign_in.token.reset();
  (void)t.send(Message::make<Tag::TitleInput>(Text{"Local"}));
  // Without a token there is no request, yet the tab takes the new title.
  EXPECT_EQ(t.send(Message::make<Tag::TitleCommit>()), Lines{});
  EXPECT_EQ(t.app.tabs.open[1].title, "Local");
}

TEST(BoardMenuTest, ARefusedRenameShowsTheFailureNotice) {
  BoardMenu t;
  (void)t.send(Message::make<Tag::BoardRenamed>(Done(std::unexpected("HTTP 403 Forbidden"))));
  EXPECT_EQ(t.app.screen.status_notice, "Не удалось переименовать доску");
  EXPECT_TRUE(t.app.screen.status_notice_error);
}

TEST(BoardMenuTest, DisplaySettingsGoToTheActiveBoardOnly) {
  BoardMenu t;
  // With no active board the choice is remembered on the screen but reaches no board.
  t.session.active.reset();
  (void)t.send(Message::make<Tag::GridTypeSet>(Option{"dots"}));
  EXPECT_EQ(t.app.screen.grid_type, "dots");
  EXPECT_EQ(t.session.board_calls, Lines{});

  t.session.active = "b-plan";
  (void)t.send(Message::make<Tag::GridTypeSet>(Option{"dots"}));
  (void)t.send(Message::make<Tag::StickerAuthorsToggle>());
  (void)t.send(Message::make<Tag::StickerAuthorsToggle>());
  (void)t.send(Message::make<Tag::PrivacyModeToggle>());
  (void)t.send(Message::make<Tag::BoardBgColor>(Rgb{255, 128, 0}));
  (void)t.send(Message::make<Tag::SelectById>(SyncedId{77}));
  (void)t.send(Message::make<Tag::FocusById>(SyncedId{78}));
  // The toggle sends the state it arrives at, true and then false. Colours go out as fractions,
  // 128 / 255 = 0.50196, and twice: once for the active board and once as the background for
  // boards built later.
  EXPECT_EQ(t.session.board_calls,
            (Lines{R"(config grid {"gridType":"dots"})", R"(config sticker {"showAuthors":true})",
                   R"(config sticker {"showAuthors":false})", "privacy on", "background 1 0.50196 0",
                   "new board background 1 0.50196 0", "select 77", "focus 78"}));
  EXPECT_EQ(t.app.screen.board_bg, (Rgb{255, 128, 0}));
  EXPECT_TRUE(t.app.screen.privacy_mode);

  (void)t.send(Message::make<Tag::MenuFlyout>(MaybeOption{"grid"}));
  EXPECT_EQ(t.app.screen.open_flyout, std::optional<std::string_view>("grid"));
  (void)t.send(Message::make<Tag::MenuFlyout>(MaybeOption{}));
  EXPECT_EQ(t.app.screen.open_flyout, std::nullopt);
}

// A board is drawn in the colour the background menu marks: white until another is chosen.
// Boards built already keep theirs when they become active again.
TEST(BoardMenuTest, ABoardIsBuiltWithTheBackgroundTheMenuMarks) {
  BoardMenu t;
  (void)t.send(Message::make<Tag::OpenBoard>(BoardRef{"b-new", "New"}));
  // Opening a board that is not loaded hands over the colour first, here white as 1 1 1.
  EXPECT_EQ(t.session.board_calls, (Lines{"new board background 1 1 1"}));
  // The fake does not load boards by itself, so b-new is marked as built by hand; the calls so far
  // are dropped to leave just those of the next three messages.
  t.session.loaded.insert("b-new");
  t.session.board_calls.clear();
  (void)t.send(Message::make<Tag::BoardBgColor>(Rgb{0xE3, 0xF2, 0xFD}));
  (void)t.send(Message::make<Tag::OpenBoard>(BoardRef{"b-blue", "Blue"}));
  (void)t.send(Message::make<Tag::OpenBoard>(BoardRef{"b-new", "New"}));
  // The colour choice gives the first two lines and opening b-blue the third. Going back to b-new
  // adds none, because it is already loaded. 0xE3 is 227, and 227 / 255 = 0.8902.
  EXPECT_EQ(t.session.board_calls,
            (Lines{"background 0.8902 0.94902 0.99216", "new board background 0.8902 0.94902 0.99216",
                   "new board background 0.8902 0.94902 0.99216"}));
}

TEST(BoardMenuTest, AnExportProposesASafeNameAndShowsItsNotice) {
  BoardMenu t;
  t.app.screen.open_menu = "board";
  // No answer is prepared, so the save dialog is cancelled. The menu closes all the same, and the
  // proposed name is still recorded for the check on saves below.
  EXPECT_EQ(t.send(Message::make<Tag::ExportPng>()), Lines{});
  EXPECT_EQ(t.app.screen.open_menu, std::nullopt);
  EXPECT_EQ(t.app.screen.status_notice, std::nullopt) << "cancelled: no notice";

  // Slashes are taken out and dots kept, so this title proposes "....x.jpg". A title of spaces
  // falls back to "board".
  t.app.tabs.open[1].title = "../../x";
  t.dialogs.answers = {"/tmp/out/x.jpg"};
  // The dialog's answer is used as the target path as it is; the proposed name plays no further
  // part.
  EXPECT_EQ(t.send(Message::make<Tag::ExportJpeg>()), Lines{"export image b-plan jpeg to /tmp/out/x.jpg"});
  EXPECT_EQ(t.app.screen.status_notice, "Генерация JPG…");
  t.app.tabs.open[1].title = "   ";
  (void)t.send(Message::make<Tag::ExportSvg>());
  EXPECT_EQ(t.dialogs.saves, (std::vector<std::pair<std::string, std::string>>{
                                 {"Сохранить", "Plan.png"}, {"Сохранить", "....x.jpg"}, {"Сохранить", "board.svg"}}));

  t.app.tabs.active = 0;
  EXPECT_EQ(t.send(Message::make<Tag::ExportPdf>()), Lines{});
  EXPECT_EQ(t.dialogs.saves.size(), 3u) << "the home tab asks nothing";
}

TEST(BoardMenuTest, ASavedNoticeClearsAfterFourSecondsUnlessAnotherCameMeanwhile) {
  BoardMenu t;
  // Only a success brings a timer. It carries a condition, because another notice may have taken
  // the place by the time it falls due.
  EXPECT_EQ(t.send(Message::make<Tag::ExportDone>(TextResult("/tmp/out/Plan.png"))),
            Lines{"after 4000 ms StatusClear if still wanted"});
  EXPECT_EQ(t.app.screen.status_notice, "Сохранено: Plan.png");
  // One millisecond short of the limit the notice still stands; the next one makes the timer due.
  t.advance(3999);
  EXPECT_EQ(t.app.screen.status_notice, "Сохранено: Plan.png");
  t.advance(1);
  EXPECT_EQ(t.app.screen.status_notice, std::nullopt);

  // A failure a second after a success stays past the success's timer.
  (void)t.send(Message::make<Tag::ExportDone>(TextResult("/tmp/out/Plan.png")));
  t.advance(1000);
  EXPECT_EQ(t.send(Message::make<Tag::ExportDone>(TextResult(std::unexpected("HTTP 500")))), Lines{});
  // The clock is now 5000 ms past the success, so its 4000 ms timer has come due, but the notice
  // on screen is no longer the one it was set for.
  t.advance(4000);
  EXPECT_EQ(t.app.screen.status_notice, "Ошибка экспорта");
  EXPECT_TRUE(t.app.screen.status_notice_error);
  // The user's dismissal clears any notice, and the support banner's text is not its to clear.
  t.app.support.message = "Обращение отправлено.";
  (void)t.send(Message::make<Tag::StatusClear>());
  EXPECT_EQ(t.app.screen.status_notice, std::nullopt);
  EXPECT_EQ(t.app.support.message, "Обращение отправлено.");
}

TEST(BoardMenuTest, TheExportAndSupportBannersAreDismissedApart) {
  BoardMenu t;
  (void)t.send(Message::make<Tag::ExportDone>(TextResult(std::unexpected("HTTP 500"))));
  (void)t.send(Message::make<Tag::SupportReportSent>(Done(std::unexpected("support report failed: HTTP 500"))));
  ASSERT_TRUE(t.app.support.message);
  // Copied before the dismissal, so the later check compares against the text as it was shown.
  const auto support = *t.app.support.message;
  (void)t.send(Message::make<Tag::StatusClear>());
  EXPECT_EQ(t.app.screen.status_notice, std::nullopt);
  EXPECT_EQ(t.app.support.message, support) << "a later support banner stays";
  // The flag belongs to the message that stays, so dismissing the export notice must leave it as a
  // failure too.
  EXPECT_FALSE(t.app.support.message_ok);
  (void)t.send(Message::make<Tag::ExportDone>(TextResult(std::unexpected("HTTP 500"))));
  (void)t.send(Message::make<Tag::SupportMessageDismiss>());
  // The same the other way round: dismissing the support message leaves the export notice alone.
  EXPECT_EQ(t.app.support.message, std::nullopt);
  EXPECT_EQ(t.app.screen.status_notice, "Ошибка экспорта");
}

}  // namespace
}  // namespace varkel_shell
