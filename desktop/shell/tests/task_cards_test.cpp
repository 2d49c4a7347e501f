// A task card's dictionaries and members, asked for per board, and the card edits that reach
// each selected card with its own status and tags.
#include <gtest/gtest.h>

#include <varkel_shell/task_cards.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using testing::lines;
using varkel_base::json::Json;

// A selected task card. The ui object carries the card's current status and tags, which decide
// what an edit changes.
SelItem card(std::uint64_t id, Json ui) { return SelItem{id, "task-card", {}, false, std::move(ui)}; }
// Gives "t1" the label "t1-label" and the colour #111111, the same values dictionaries() loads, so
// a tag on a card and its dictionary entry agree.
Json tag(std::string_view id) { return Json{{"id", id}, {"label", std::string(id) + "-label"}, {"color", "#111111"}}; }

// Home, A and B with board A active. Tests choose the selected cards by hand, deliver dictionaries
// as messages, and read the edits recorded in the session.
struct Cards {
  varkel_base::clock::ManualClock clock{1'000.0};
  testing::FakeSession session;
  App app = testing::restored_app({Tab{std::nullopt, "Home"}, Tab{"A", "A"}, Tab{"B", "B"}}, 1);

  Task task(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session); }
  Lines send(Message message) { return lines(task(std::move(message))); }
  // Clears the open menu first, so the toggle starts from a closed menu whichever one the last
  // call opened.
  Lines open(std::string_view menu) {
    app.selection.menu.reset();
    return send(Message::make<Tag::SelMenuToggle>(Option{std::string(menu)}));
  }
  void select(std::vector<SelItem> items) { app.selection.current = SelectionState{std::move(items), 0, 0, 10, 10}; }
  // dict_board is set by hand to stand for a menu that has asked. Without it the loaded project
  // would be dropped as an answer nobody waits for.
  void dictionaries(std::string board, std::string project) {
    app.tc.dict_board = board;
    (void)send(Message::make<Tag::TcProjectLoaded>(
        TcProject{board, project, {{"s1", "Todo", "#111111"}, {"s2", "Done", "#222222"}}, {{"t1", "t1-label", "#111111"}, {"t2", "t2-label", "#111111"}}}));
  }
  // Turns the operation a message starts into its answer, using the operation's own then. The
  // answer is returned undelivered, so a test can change the selection or look at the state before
  // passing it on.
  template <class Operation, class Result>
  Message answer(Message message, Result result) {
    Task job = task(std::move(message));
    return std::get<Operation>(std::get<task::Call>(job.value()).operation).then(std::move(result));
  }
};

TEST(TaskCardsTest, InitialsColoursAndDates) {
  // At most two letters: "a b c" gives "AB". Latin letters are raised to capitals, Cyrillic ones
  // stay as typed, and three spaces give one space.
  const std::vector<std::pair<std::string_view, std::string_view>> names{
      {"ann lee", "AL"}, {"Bob", "B"}, {"a b c", "AB"}, {"мария иванова", "ми"}, {"", ""}, {"   ", " "}};
  for (const auto& [name, initials] : names) EXPECT_EQ(task_cards::initials(name), initials) << name;
  EXPECT_EQ(task_cards::member_color("a"), "#22C55E");
  EXPECT_EQ(task_cards::member_color(""), "#4C6FFF");
  // 2024 is a leap year, so 29 February exists. An empty date is accepted, and spaces around a
  // date do not matter.
  for (const auto* fine : {"2024-02-29", "", "  2024-03-01 "}) EXPECT_FALSE(task_cards::date_input_faulty(fine)) << fine;
  // In turn: no 29 February in 2023, missing zeros, day first, month 13 and month 00.
  for (const auto* faulty : {"2023-02-29", "2024-1-5", "31.12.2024", "2024-13-45", "2024-00-10"})
    EXPECT_TRUE(task_cards::date_input_faulty(faulty)) << faulty;
}

TEST(TaskCardsTest, DictionariesBelongToTheBoardTheyWereAskedFor) {
  Cards t;
  EXPECT_EQ(t.open("tc-status"), (Lines{"tc members of A", "tc project of A"}));
  // The same board's menus never ask again.
  EXPECT_TRUE(t.open("tc-tags").empty());
  EXPECT_TRUE(t.open("tc-tags").empty());
  const auto project_of = [](std::string board, std::string project) {
    return Message::make<Tag::TcProjectLoaded>(TcProject{board, project, {{"s1", "Todo", "#111111"}}, {}});
  };

  // From here the active board moves between A and B, and an answer counts only if it belongs to
  // the board that asked last.
  t.app.tabs.active = 2;
  EXPECT_EQ(t.open("tc-assignee"), (Lines{"tc members of B", "tc project of B"}));
  t.app.tabs.active = 1;
  // A's late answer arrives while A is active again but before A's menu asked anew: B asked last.
  (void)t.send(project_of("A", "pA"));
  EXPECT_FALSE(t.app.tc.project_id);
  // B's menu took over the dictionaries, so A has to ask for both again, unlike the repeated menus
  // above.
  EXPECT_EQ(t.open("tc-status"), (Lines{"tc members of A", "tc project of A"}));
  t.app.tabs.active = 2;
  EXPECT_EQ(t.open("tc-status"), (Lines{"tc members of B", "tc project of B"}));
  (void)t.send(project_of("A", "pA"));
  // Now A's answer comes while B is both active and the last to ask, and it is dropped again; only
  // B's own project is taken.
  EXPECT_FALSE(t.app.tc.project_id);
  (void)t.send(project_of("B", "pB"));
  EXPECT_EQ(t.app.tc.project_id, "pB");

  // A member's picture is fetched once; a board no longer active drops its members.
  const TcMembers members{"B", {{"u1", "Ann", "#22C55E", "http://pic/u1"}}};
  EXPECT_EQ(t.send(Message::make<Tag::TcMembersLoaded>(members)), (Lines{"avatar http://pic/u1"}));
  EXPECT_EQ(t.app.tc.members, members.members);
  t.app.tabs.active = 1;
  (void)t.send(Message::make<Tag::TcMembersLoaded>(TcMembers{"B", {}}));
  // B's empty list arrives while A is active. Had it been taken, the members would now be empty.
  EXPECT_EQ(t.app.tc.members, members.members);
}

TEST(TaskCardsTest, EveryCardKeepsItsOwnTagsAndStatus) {
  Cards t;
  t.dictionaries("A", "pA");
  // Two selected cards with nothing in common: card 1 has t1 and s1, card 2 has t2 and s2.
  t.select({card(1, Json{{"tags", Json::array({tag("t1")})}, {"status", "s1"}}),
            card(2, Json{{"tags", Json::array({tag("t2")})}, {"status", "s2"}})});
  (void)t.send(Message::make<Tag::SelTaskCardTagToggle>(Id{"t1"}));
  // Card 1 has t1 and loses it. Card 2 does not have it and gets no edit, so its own tags are not
  // overwritten.
  EXPECT_EQ(t.session.edits, (Lines{R"(task-card 1 {"tags":[]})"}));

  t.session.edits.clear();
  (void)t.send(Message::make<Tag::SelTaskCardTagToggle>(Id{"t2"}));
  // The selection still holds card 1 as it was selected, with t1, so t2 is added beside it. Card 2
  // already has t2 and gets no edit.
  EXPECT_EQ(t.session.edits, (Lines{R"(task-card 1 {"tags":[{"color":"#111111","id":"t1","label":"t1-label"},{"color":"#111111","id":"t2","label":"t2-label"}]})"}));

  t.session.edits.clear();
  (void)t.send(Message::make<Tag::TcEditorOpen>(Id{"status:s1"}));
  EXPECT_EQ(t.app.tc.editor_label, "Todo");
  (void)t.send(Message::make<Tag::TcEditorLabelInput>(Text{"  Later "}));
  // The label is trimmed to "Later", and "-" means that the colour is not being changed.
  EXPECT_EQ(t.send(Message::make<Tag::TcEditorApplyLabel>()), (Lines{"tc update status s1 [Later] - in pA"}));
  // Only card 1 has status s1, so only it gets the new label. Card 2 keeps s2.
  EXPECT_EQ(t.session.edits, (Lines{R"(task-card 1 {"status":"s1","statusColor":"#111111","statusLabel":"Later"})"}));
  // An empty label is not a change.
  (void)t.send(Message::make<Tag::TcEditorLabelInput>(Text{"   "}));
  EXPECT_TRUE(t.send(Message::make<Tag::TcEditorApplyLabel>()).empty());
}

TEST(TaskCardsTest, DatesAreCalendarDaysOrNothingIsSent) {
  Cards t;
  t.select({card(1, Json::object())});
  // Set by hand so that the check after the refused dates can show the menu is still open.
  t.app.selection.menu = "tc-date";
  // Clears the recorded edits before each attempt, so what it returns belongs to that attempt
  // alone.
  const auto apply = [&](std::string start, std::string end) {
    t.session.edits.clear();
    (void)t.send(Message::make<Tag::SelTaskCardStartInput>(Text{std::move(start)}));
    (void)t.send(Message::make<Tag::SelTaskCardEndInput>(Text{std::move(end)}));
    (void)t.send(Message::make<Tag::SelTaskCardDatesApply>());
    return t.session.edits;
  };
  // February 2024 ends on the 29th. The next attempt has two real days, but the end comes before
  // the start.
  EXPECT_TRUE(apply("2024-02-30", "").empty());
  EXPECT_TRUE(apply("2024-03-02", "2024-03-01").empty());
  EXPECT_EQ(t.app.selection.menu, "tc-date");
  // The start is sent trimmed, and an empty end is sent as an empty string.
  EXPECT_EQ(apply(" 2024-03-01 ", ""), (Lines{R"(task-card 1 {"endDate":"","startDate":"2024-03-01"})"}));

  t.session.edits.clear();
  (void)t.send(Message::make<Tag::SelTaskCardAssignee>(Id{"nobody"}));
  // The id matches no known member, so it is sent with an empty name and colour.
  EXPECT_EQ(t.session.edits, (Lines{R"(task-card 1 {"assignee":"nobody","assigneeColor":"","assigneeName":""})"}));
}

TEST(TaskCardsTest, NewEntriesGoToTheCardsAndProjectTheyWereAskedFor) {
  Cards t;
  t.dictionaries("A", "pA");
  t.select({card(1, Json{{"tags", Json::array({tag("t1")})}})});
  (void)t.send(Message::make<Tag::TcNewStart>(Option{"tag"}));
  (void)t.send(Message::make<Tag::TcNewLabelInput>(Text{"   "}));
  // A blank label creates nothing and leaves the new entry's input open.
  EXPECT_TRUE(t.send(Message::make<Tag::TcNewCreate>(Option{"tag"})).empty());
  EXPECT_EQ(t.app.tc.adding, "tag");

  (void)t.send(Message::make<Tag::TcNewLabelInput>(Text{" Urgent "}));
  // Card 1 is selected when the creation is asked for, and the answer carries that along until it
  // is delivered below.
  const Message created =
      t.answer<TcCreate>(Message::make<Tag::TcNewCreate>(Option{"tag"}), std::optional<TcTag>{TcTag{"t9", "Urgent", "#94A3B8"}});
  EXPECT_FALSE(t.app.tc.adding);
  // Another card is selected by the time the answer comes.
  t.select({card(2, Json::object())});
  EXPECT_EQ(lines(t.task(created)), (Lines{"tc project of A"}));
  // The new tag goes to card 1, beside its t1, although card 2 is the one selected now.
  EXPECT_EQ(t.session.edits,
            (Lines{R"(task-card 1 {"tags":[{"color":"#111111","id":"t1","label":"t1-label"},{"color":"#94A3B8","id":"t9","label":"Urgent"}]})"}));
  EXPECT_EQ(t.app.tc.tags.back().label, "Urgent");

  // An answer for another project adds nothing here.
  t.session.edits.clear();
  // A copy of the answer just used, changed only in its project, so the project alone explains why
  // it is ignored.
  TcItem other = created.get<Tag::TcCreated>();
  other.project_id = "pB";
  (void)t.send(Message::make<Tag::TcCreated>(other));
  EXPECT_TRUE(t.session.edits.empty());
}

TEST(TaskCardsTest, ACardLosesADeletedEntryOnlyOnceTheServiceDeletedIt) {
  Cards t;
  t.dictionaries("A", "pA");
  t.select({card(1, Json{{"status", "s1"}})});
  (void)t.send(Message::make<Tag::TcEditorOpen>(Id{"status:s1"}));
  const Message failed = t.answer<TcDelete>(Message::make<Tag::TcEditorDelete>(), false);
  // Two statuses were loaded, so the entry leaves the dictionary as soon as the delete is asked
  // for, while the card still has it.
  EXPECT_EQ(t.app.tc.statuses.size(), 1U);
  EXPECT_TRUE(t.session.edits.empty());
  // A refused delete loads the project again and still leaves the card alone.
  EXPECT_EQ(lines(t.task(failed)), (Lines{"tc project of A"}));
  EXPECT_TRUE(t.session.edits.empty());

  (void)t.send(Message::make<Tag::TcDictReload>(TcDictChange{"pA", "status", "s1", true}));
  // The change reported with true is the confirmed one: all three status fields of the card that
  // had s1 are emptied.
  EXPECT_EQ(t.session.edits, (Lines{R"(task-card 1 {"status":"","statusColor":"","statusLabel":""})"}));
}

}  // namespace
}  // namespace varkel_shell
