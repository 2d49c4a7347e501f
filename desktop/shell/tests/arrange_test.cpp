// The selection's structural commands as the board session receives them, the layout sort as
// an edit, and the link editor.
#include <gtest/gtest.h>

#include <varkel_shell/boot.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using varkel_base::clock::ManualClock;
using varkel_base::json::Json;
using Strings = std::vector<std::string>;

// The app comes from boot itself, not from a prepared state. The session must stay declared before
// app, because members are initialised in that order and app's initialiser already uses it.
struct ArrangeShell {
  ManualClock clock{1'000'000.0};
  testing::FakeSession session;
  App app = testing::at_start(session, [&] {
               return boot(Boot{"http://api", "http://assets/", std::filesystem::path("/state/window.json")}, session);
             }).app;

  Task send(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session); }
  // Puts a single item in the selection directly, without the board reporting it. The ui JSON is
  // where the commands find the item's present sort or link; null means it has none.
  void select(std::uint64_t id, std::string type, Json ui = nullptr) {
    app.selection.current = SelectionState{{SelItem{id, std::move(type), {}, false, std::move(ui)}}, 0, 0, 1, 1};
  }
};

TEST(ArrangeTest, CommandsGoToTheBoardSession) {
  ArrangeShell shell;
  shell.select(3, "shape");
  // The loop takes each message by copy, since the elements of a braced list are const and could
  // not be moved from.
  for (auto message : {Message::make<Tag::SelZNudge>(1), Message::make<Tag::SelZNudge>(-1),
                       Message::make<Tag::SelAlign>(Option{"left"}), Message::make<Tag::SelGroup>(),
                       Message::make<Tag::SelUngroup>(), Message::make<Tag::SelLock>(true),
                       Message::make<Tag::SelLock>(false)})
    EXPECT_TRUE(shell.send(std::move(message)).is_none());
  EXPECT_EQ(shell.session.board_calls, (Strings{"z 1", "z -1", "align left", "group", "ungroup", "lock", "unlock"}));
}

// Delete is passed on to the board both times, with and without a selection here, and the link
// editor closes in either case.
TEST(ArrangeTest, DeleteClearsTheSelectionAndTheLinkEditorEvenWithNothingSelected) {
  ArrangeShell shell;
  shell.app.selection.link_editor_open = true;
  (void)shell.send(Message::make<Tag::SelDelete>());
  shell.select(3, "shape");
  shell.app.selection.link_editor_open = true;
  (void)shell.send(Message::make<Tag::SelDelete>());
  EXPECT_EQ(shell.app.selection.current, std::nullopt);
  EXPECT_FALSE(shell.app.selection.link_editor_open);
  EXPECT_EQ(shell.session.board_calls, (Strings{"delete", "delete"}));
}

// Five messages give four edits. Choosing "manual" writes a null sort, and a direction sent while
// the sort is manual writes nothing. A first key on an item without a sort starts with "asc"; a
// new key on a sorted item keeps its "desc".
TEST(ArrangeTest, TheLayoutSortIsAnEdit) {
  ArrangeShell shell;
  shell.select(8, "layout", Json{{"layout", Json{{"sort", Json{{"key", "manual"}}}}}});
  shell.app.selection.menu = "layout-sort";
  (void)shell.send(Message::make<Tag::SelLayoutSort>(Id{"manual"}));
  EXPECT_EQ(shell.app.selection.menu, std::nullopt);
  (void)shell.send(Message::make<Tag::SelLayoutSortDir>(Option{"desc"}));
  shell.select(9, "shape");
  (void)shell.send(Message::make<Tag::SelLayoutSort>(Id{"name"}));
  shell.select(8, "layout", Json{{"layout", Json{{"sort", Json{{"key", "name"}, {"direction", "desc"}}}}}});
  (void)shell.send(Message::make<Tag::SelLayoutSort>(Id{"added_to_layout"}));
  // The edits above did not change the selection's ui, which still says "name" and "desc". That is
  // why the last edit carries the key "name" and not "added_to_layout".
  shell.app.selection.menu = "layout-dir";
  (void)shell.send(Message::make<Tag::SelLayoutSortDir>(Option{"asc"}));
  // Picking a direction leaves its menu open, while picking a key closed the sort menu above.
  EXPECT_EQ(shell.app.selection.menu, "layout-dir");
  EXPECT_EQ(shell.session.edits, (Strings{
                                     R"(layout 8 {"layout":{"sort":null}})",
                                     R"(layout 9 {"layout":{"sort":{"direction":"asc","key":"name"}}})",
                                     R"(layout 8 {"layout":{"sort":{"direction":"desc","key":"added_to_layout"}}})",
                                     R"(layout 8 {"layout":{"sort":{"direction":"asc","key":"name"}}})",
                                 }));
}

// Opening copies the selected item's link into the input and asks for the focus. Closing only
// lowers the flag, with no task and no edit, so typed text is neither saved nor lost.
TEST(ArrangeTest, TheLinkEditorOpensOnTheCurrentLinkWithTheFocusAndClosesKeepingTheText) {
  ArrangeShell shell;
  shell.select(5, "shape", Json{{"link", Json{{"url", "https://a.b"}}}});
  const auto opened = shell.send(Message::make<Tag::SelLinkToggle>());
  EXPECT_TRUE(shell.app.selection.link_editor_open);
  EXPECT_EQ(shell.app.selection.link_input, "https://a.b");
  EXPECT_EQ(testing::lines(opened), Strings{"focus sel-link-input"});
  shell.app.selection.link_input = "typed";
  EXPECT_TRUE(shell.send(Message::make<Tag::SelLinkToggle>()).is_none());
  EXPECT_FALSE(shell.app.selection.link_editor_open);
  EXPECT_EQ(shell.app.selection.link_input, "typed");
}

TEST(ArrangeTest, CellsMergeOnlyWithASelection) {
  ArrangeShell shell;
  (void)shell.send(Message::make<Tag::SelMergeCells>());
  shell.select(6, "table-cell");
  (void)shell.send(Message::make<Tag::SelMergeCells>());
  // Two messages but one call: the first had no selection and so no id to pass.
  EXPECT_EQ(shell.session.board_calls, Strings{"merge cells 6"});
}

}  // namespace
}  // namespace varkel_shell
