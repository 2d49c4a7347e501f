// The board panels' state: the active board's countdown only while shown, and a change
// announced only when what the overlay shows changed.
#include <gtest/gtest.h>

#include <QStringList>

#include <varkel_desktop_qt/board_panels_state.hpp>
#include <varkel_shell/board_panels.hpp>
#include <varkel_shell/board_screen.hpp>

namespace varkel_desktop_qt {
namespace {

using varkel_shell::TimerStatus;

// Tab 0 is Home and has no board; tabs 1 and 2 hold boards "a" and "b", and "a" starts active.
varkel_shell::App two_boards() {
  varkel_shell::App app;
  app.tabs.open = {{std::nullopt, "Home"}, {"a", "A"}, {"b", "B"}};
  app.tabs.active = 1;
  return app;
}

// The only shown timer belongs to "b", so with "a" active the first refresh gives an empty map and
// no signal.
TEST(BoardPanelsState, TheOverlayShowsTheActiveBoardsShownTimerOnly) {
  auto app = two_boards();
  app.timers["b"].shown = true;
  BoardPanelsState state;
  int changed = 0;
  QObject::connect(&state, &BoardPanelsState::timerChanged, [&changed] { ++changed; });
  state.refresh(app, 0.0);
  EXPECT_TRUE(state.timer().isEmpty());
  EXPECT_EQ(changed, 0);

  // Switching to "b" brings up its timer, whose untouched state reads 05:00, with one signal. The
  // refresh 10 ms later shows the same and must stay silent.
  app.tabs.active = 2;
  state.refresh(app, 0.0);
  EXPECT_EQ(state.timer().value("label").toString(), QStringLiteral("05:00"));
  EXPECT_EQ(changed, 1);
  state.refresh(app, 10.0);
  EXPECT_EQ(changed, 1);

  // Home has no board, so the timer disappears again.
  app.tabs.active = 0;
  state.refresh(app, 0.0);
  EXPECT_TRUE(state.timer().isEmpty());
}

// The timer ends at 11200 ms and is first read at 1200 ms, which leaves 10000 ms and the label
// 00:10.
TEST(BoardPanelsState, ARunningTimerInItsLastSecondsWarnsAndBlinks) {
  auto app = two_boards();
  auto& timer = app.timers["a"];
  timer.shown = true;
  timer.status = TimerStatus::Running;
  timer.duration_sec = 60;
  timer.ends_at = 1200.0 + 10'000.0;
  BoardPanelsState state;
  state.refresh(app, 1200.0);
  const auto& view = state.timer();
  EXPECT_EQ(view.value("label").toString(), QStringLiteral("00:10"));
  EXPECT_TRUE(view.value("warning").toBool());
  EXPECT_TRUE(view.value("running").toBool());
  EXPECT_EQ(view.value("controls").toStringList(),
            (QStringList{"label", "divider", "add30s", "add1m", "add5m", "stop", "startPause", "close"}));
  EXPECT_DOUBLE_EQ(view.value("fillAlpha").toDouble(), static_cast<double>(0.85f));
  // 600 ms later the fill has dropped from 0.85 to 0.3, the other phase of the blink.
  state.refresh(app, 1800.0);
  EXPECT_DOUBLE_EQ(state.timer().value("fillAlpha").toDouble(), static_cast<double>(0.3f));
}

// Two users are online: "me", whose picture is loaded, and "u2", with a blank name and a picture
// address that has no image. The followed id "gone" is not among them, so the status falls back to
// a general word for a user.
TEST(BoardPanelsState, PresenceMarksMeTheFollowedUserAndLoadedPicturesOnly) {
  auto app = two_boards();
  app.sign_in.user = varkel_shell::UserInfo{};
  app.sign_in.user->id = "me";
  app.screen.online_users = {{"me", "Anna", "https://x/a.png"}, {"u2", "  ", "https://x/b.png"}};
  app.pictures.images["https://x/a.png"] = varkel_shell::Image{};
  app.screen.follow.following = "gone";
  // The spaces and the capital letter check that the search is trimmed and ignores case.
  app.screen.summon_search = "  U2 ";
  BoardPanelsState state;
  state.refresh(app, 0.0);
  const auto& presence = state.presence();
  EXPECT_EQ(presence.value("boardId").toString(), QStringLiteral("a"));
  EXPECT_EQ(presence.value("count").toInt(), 2);
  const auto status = presence.value("status").toMap();
  EXPECT_EQ(status.value("kind").toString(), QStringLiteral("following"));
  EXPECT_EQ(status.value("text").toString(), QStringLiteral("Слежу за пользователь"));
  const auto rows = presence.value("rows").toList();
  ASSERT_EQ(rows.size(), 2);
  const auto anna = rows[0].toMap();
  const auto blank = rows[1].toMap();
  EXPECT_TRUE(anna.value("me").toBool());
  EXPECT_FALSE(blank.value("me").toBool());
  EXPECT_EQ(blank.value("name").toString(), QStringLiteral("u2"));
  EXPECT_TRUE(anna.value("avatar").toString().startsWith(QStringLiteral("image://avatars/")));
  // An address alone is not enough: without a loaded image the avatar stays empty.
  EXPECT_TRUE(blank.value("avatar").toString().isEmpty());
  // A blank name is searched by its id; the menu opens under the summon button.
  const auto found = state.summon().value("rows").toList();
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].toMap().value("id").toString(), QStringLiteral("u2"));

  // The same user now leads a showing, and the 2 given here appears in the status text.
  app.screen.follow = {std::nullopt, "me", 2, true};
  state.refresh(app, 0.0);
  EXPECT_EQ(state.presence().value("status").toMap().value("text").toString(), QStringLiteral("Вы ведёте показ (2)"));
}

// The 600 ids count down from the largest 64-bit value. The first would lose digits as a double
// and doesn't fit a signed integer, so the test expects it as exact text.
TEST(BoardPanelsState, TheObjectsListHoldsTheFirstRowsOnlyWhileOpen) {
  auto app = two_boards();
  for (std::uint64_t i = 0; i < 600; ++i) app.screen.entities.push_back({"shape", std::nullopt, ~std::uint64_t{0} - i});
  BoardPanelsState state;
  auto& rows = *state.object_rows();
  int resets = 0;
  QObject::connect(&rows, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
  // No menu is open yet, so the model stays empty despite the 600 elements.
  state.refresh(app, 0.0);
  EXPECT_TRUE(state.objects().isEmpty());
  EXPECT_EQ(rows.rowCount(), 0);

  app.screen.open_menu = "entities";
  state.refresh(app, 0.0);
  // The list stops at 500 of the 600 rows.
  ASSERT_EQ(rows.rowCount(), 500);
  const auto first = rows.index(0);
  EXPECT_EQ(rows.data(first, ObjectRowsModel::ObjectIdRole).toString(), QStringLiteral("18446744073709551615"));
  EXPECT_EQ(rows.data(first, ObjectRowsModel::LabelRole).toString(), QStringLiteral("Фигура"));
  EXPECT_EQ(rows.data(first, ObjectRowsModel::IconRole).toString(), QStringLiteral("tool-shape"));
  EXPECT_DOUBLE_EQ(state.objects().value("x").toDouble(),
                   *varkel_shell::board_menu_x("entities", varkel_shell::board_screen::title_box_width(app)));
  // The open menu and the elements are as before, so the count of resets stays at the one from
  // opening.
  state.refresh(app, 0.0);
  EXPECT_EQ(resets, 1) << "unchanged rows are not made again";

  // Closed, the list's elements change without a row made; opened again, they are shown.
  app.screen.open_menu.reset();
  app.screen.entities.resize(3);
  state.refresh(app, 0.0);
  EXPECT_TRUE(state.objects().isEmpty());
  EXPECT_EQ(resets, 1);
  app.screen.open_menu = "entities";
  state.refresh(app, 0.0);
  EXPECT_EQ(rows.rowCount(), 3);
}

// Collecting every marked label and comparing the whole list proves both that the right colour is
// marked and that no second one is.
TEST(BoardPanelsState, OnlyTheCurrentBackgroundIsMarked) {
  auto app = two_boards();
  app.screen.board_bg = {0xF5, 0xF5, 0xF5};
  BoardPanelsState state;
  state.refresh(app, 0.0);
  QStringList current;
  for (const auto& colour : state.settings().value("colours").toList()) {
    if (colour.toMap().value("current").toBool()) current.push_back(colour.toMap().value("label").toString());
  }
  EXPECT_EQ(current, QStringList{"Light Gray"});
}

// The message is already set while the dialog is open, and the banner text must stay empty until
// the dialog is gone. The export notice is flagged as an error, so it must not read as a success.
TEST(BoardPanelsState, TheSupportBannerWaitsForTheDialogAndAFailureIsNoSuccess) {
  auto app = two_boards();
  app.support.message = "Не удалось отправить обращение: сеть";
  app.support.message_ok = false;
  app.support.dialog.emplace();
  app.screen.status_notice = "Не удалось экспортировать";
  app.screen.status_notice_error = true;
  BoardPanelsState state;
  state.refresh(app, 0.0);
  EXPECT_TRUE(state.banners().value("supportText").toString().isEmpty());
  EXPECT_FALSE(state.banners().value("exportOk").toBool());
  app.support.dialog.reset();
  state.refresh(app, 0.0);
  EXPECT_EQ(state.banners().value("supportText").toString(), QStringLiteral("Не удалось отправить обращение: сеть"));
  EXPECT_FALSE(state.banners().value("supportOk").toBool());
}

// All three text fields hold only white space, which counts as empty, so the form can't be sent at
// first.
TEST(BoardPanelsState, TheSupportFormShowsTheActiveBoardsPageTheFileNamesAndWhetherItMayGo) {
  auto app = two_boards();
  app.config.asset_base_url = "https://a/";
  app.support.what = "  ";
  app.support.expected = "\t";
  app.support.actual = " ";
  // The second path has no file name, so the form shows a general word in its place.
  app.support.attachments = {"/home/anna/shot.png", "/"};
  BoardPanelsState state;
  state.refresh(app, 0.0);
  // Filled fields alone don't produce a form; it appears once the dialog exists.
  EXPECT_TRUE(state.support().isEmpty());

  app.support.dialog.emplace();
  app.support.message = "Не удалось отправить обращение: сеть";
  state.refresh(app, 0.0);
  const auto& form = state.support();
  EXPECT_EQ(form.value("boardUrl").toString(), QStringLiteral("https://a/board/a"));
  EXPECT_EQ(form.value("attachments").toStringList(), (QStringList{"shot.png", "Файл"}));
  EXPECT_FALSE(form.value("canSubmit").toBool());
  EXPECT_EQ(form.value("status").toString(), QStringLiteral("Не удалось отправить обращение: сеть"));

  // One field with real text is enough to allow sending, even though the other two are still
  // blank. Home has no board, so the page address becomes empty without blocking the form.
  app.support.actual = " x ";
  app.tabs.active = 0;
  state.refresh(app, 0.0);
  EXPECT_TRUE(state.support().value("canSubmit").toBool());
  EXPECT_EQ(state.support().value("boardUrl").toString(), QString());
}

}  // namespace
}  // namespace varkel_desktop_qt
