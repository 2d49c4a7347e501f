// The dispatcher: which messages stamp the change time, and the arms built so far, read as
// the tasks they return.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_shell/boot.hpp>
#include <varkel_shell/task_runner.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_dialogs.hpp"
#include "fake_session.hpp"

namespace varkel_shell {
namespace {

using varkel_base::clock::ManualClock;

// Fixture for the dispatcher tests: an app started by boot, with a window file path, a clock at
// 1,000,000 ms and a fake session. The task boot returns is dropped here, and BootTest looks at it
// separately. Since send hands back a task, tests can read what a message asks for as well as what
// it changed.
struct Shell {
  ManualClock clock{1'000'000.0};
  testing::FakeSession session;
  // Members are initialised in the order they are declared, and this initialiser uses the session,
  // so the session must stay above the app.
  App app = testing::at_start(session, [&] {
               return boot(Boot{"http://api", "http://assets/", std::filesystem::path("/state/window.json")}, session);
             }).app;

  Task send(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session); }
};

template <Tag T>
Message one_of() {
  // A tag whose payload is monostate is built without an argument, the others with a default
  // payload. The choice is made at compile time, so the form that does not fit a tag is never
  // instantiated.
  if constexpr (std::same_as<PayloadOf<T>, std::monostate>)
    return Message::make<T>();
  else
    return Message::make<T>(PayloadOf<T>{});
}

// A table of makers rather than a fold over every tag: a fold that long passes clang's nesting limit.
template <std::size_t... I>
std::vector<Message> one_of_each(std::index_sequence<I...>) {
  static constexpr std::array<Message (*)(), sizeof...(I)> kMakers{&one_of<static_cast<Tag>(I)>...};
  std::vector<Message> all;
  for (const auto make : kMakers) all.push_back(make());
  return all;
}

TEST(UpdateTest, EveryMessageButTickAndPointerMoveStampsTheChange) {
  // Each message gets a new shell, so the change time starts out empty and a stamp can only come
  // from that message.
  for (auto& message : one_of_each(std::make_index_sequence<kTagCount>{})) {
    Shell shell;
    // The tag is read before the message is moved away.
    const auto tag = message.tag();
    (void)shell.send(std::move(message));
    const bool leaves = tag == Tag::Tick || tag == Tag::PointerMoved;
    EXPECT_EQ(shell.session.last_change_ms, leaves ? std::nullopt : std::optional(1'000'000.0)) << name(tag);
  }
}

// Every message, in a state where the arms reach the board and the dialogs: update alone calls
// neither (the fakes fail the test when it does), and the tasks it returns do.
TEST(UpdateTest, TheSessionAndTheDialogsAreCalledOnlyFromTheTasksRun) {
  int session_calls = 0;
  int dialog_calls = 0;
  for (auto& message : one_of_each(std::make_index_sequence<kMessageCount>{})) {
    ManualClock clock{1'000'000.0};
    testing::FakeSession session;
    session.active = "b";
    testing::FakeDialogs dialogs;
    dialogs.answers = {std::filesystem::path("/f/a.png"), std::filesystem::path("/f/b.png")};
    dialogs.picked = {"/f/c.png"};
    // The state is filled so that few arms can stop early: a board tab is open beside the home
    // tab, a user is signed in, a flip card is selected, and an import and a support dialog are
    // under way.
    App app = testing::restored_app({{std::nullopt, "Home"}, {"b", "Board"}}, 1);
    app.sign_in.user = UserInfo{"u", "Ann", "ann@example.test", "", "", std::nullopt};
    app.selection.current = SelectionState{{SelItem{7, "flip-card", {}, false, nullptr}}, 0, 0, 1, 1};
    app.home.import.emplace();
    app.support.dialog.emplace();
    const auto tag = message.tag();
    // This calls update directly instead of going through send, so the fakes can be checked
    // between the update and the running of its task.
    auto job = update(app, std::move(message), UpdateContext{clock});
    EXPECT_EQ(session.calls_outside + dialogs.calls_outside, 0) << name(tag);
    // From here on calls are allowed: the fakes count those made before this flag is set as
    // outside a task.
    session.in_task = dialogs.in_task = true;
    (void)run_local(std::move(job), session, dialogs);
    // Every message but the pointer's move and a tick's empty answer stamps the change, or takes the tick.
    EXPECT_EQ(session.calls > 0, tag != Tag::PointerMoved && tag != Tag::BoardTickTaken) << name(tag);
    session_calls += session.calls;
    dialog_calls += dialogs.calls;
  }
  // Without these totals the test would also pass if no task ever reached a fake.
  EXPECT_GT(session_calls, 0);
  EXPECT_GT(dialog_calls, 0);
}

// The catalogue's feature column is the routing: an arm handed a tag it does not handle says so.
TEST(UpdateTest, EveryMessageReachesTheArmOfItsFeature) {
  // The capture must be in place before the first message is sent, as it sees only what is logged
  // during its lifetime.
  const varkel_base::testing::CapturedLog log("varkel::update", spdlog::level::err, kTagCount);
  for (auto& message : one_of_each(std::make_index_sequence<kTagCount>{})) {
    Shell shell;
    (void)shell.send(std::move(message));
  }
  std::vector<std::string> misrouted;
  std::ranges::copy_if(log.lines(), std::back_inserter(misrouted),
                       [](const std::string& line) { return line.find("reached the arm") != std::string::npos; });
  // Comparing with an empty list, rather than checking for emptiness, makes a failure print the
  // lines that were found.
  EXPECT_EQ(misrouted, std::vector<std::string>{});
}

TEST(UpdateTest, ArmsNotBuiltYetChangeNothingAndStartNothing) {
  Shell shell;
  EXPECT_TRUE(shell.send(Message::make<Tag::CancelTool>()).is_none());
  EXPECT_TRUE(shell.send(Message::make<Tag::SupportReportWhat>(Text{"a"})).is_none());
  // The single tab that boot opened is still the only one.
  EXPECT_EQ(shell.app.tabs.open.size(), 1U);
}

TEST(UpdateTest, UndoAndRedoGoToTheBoardSession) {
  Shell shell;
  EXPECT_TRUE(shell.send(Message::make<Tag::Undo>()).is_none());
  EXPECT_TRUE(shell.send(Message::make<Tag::Redo>()).is_none());
  EXPECT_EQ(shell.session.history, (std::vector<std::string>{"undo", "redo"}));
  EXPECT_FALSE(shell.app.screen.status_notice.has_value());
}

// A step others have since overwritten entirely is taken and changes nothing: the board
// screen says so for a while.
TEST(UpdateTest, AnUndoOrRedoThatChangedNothingSaysSo) {
  Shell shell;
  // The fake now reports that a step changed nothing, where the test above leaves it at its
  // default and expects no notice.
  shell.session.history_changes = false;
  for (const auto& [message, text] : {std::pair{Message::make<Tag::Undo>(), "Отмена ничего не изменила: это уже изменили другие"},
                                      std::pair{Message::make<Tag::Redo>(), "Повтор ничего не изменил: это уже изменили другие"}}) {
    // A task comes back this time, unlike after a step that changed something. Both messages run
    // on one shell, so the second text must replace the first.
    EXPECT_FALSE(shell.send(message).is_none());
    EXPECT_EQ(shell.app.screen.status_notice, text);
    EXPECT_FALSE(shell.app.screen.status_notice_error);
  }
}

TEST(UpdateTest, AReactionPickedAndCellsMergedGoToTheBoardSession) {
  Shell shell;
  // No picker open: nothing to react on.
  EXPECT_TRUE(shell.send(Message::make<Tag::ReactionPick>(Option{"🎉"})).is_none());
  shell.app.screen.reaction_anchor = ReactionAnchor{7, Vec2{1, 2}};
  EXPECT_TRUE(shell.send(Message::make<Tag::ReactionPick>(Option{"🎉"})).is_none());
  EXPECT_FALSE(shell.app.screen.reaction_anchor);
  // No selection: no cells to merge.
  EXPECT_TRUE(shell.send(Message::make<Tag::SelMergeCells>()).is_none());
  // The ids are sent in selection order, so cells 4 and 5 become "4,5" in the log below.
  shell.app.selection.current = SelectionState{{SelItem{4, "table-cell", {}, false, nullptr}, SelItem{5, "table-cell", {}, false, nullptr}}};
  EXPECT_TRUE(shell.send(Message::make<Tag::SelMergeCells>()).is_none());
  // Exactly two lines: the attempts without a picker and without a selection left nothing behind.
  // The 7 comes from the anchor, which the pick then cleared.
  EXPECT_EQ(shell.session.board_calls, (std::vector<std::string>{"react 7 🎉", "merge cells 4,5"}));
}

TEST(UpdateTest, FiveResizesWriteTheWindowFileOnceAfterTheLast) {
  Shell shell;
  std::vector<std::pair<double, std::string>> writes;
  // Plays the shell's timer: it advances the clock by 16 ms, sends a tick, and notes when a write
  // was asked for. Any other task fails the test. The last step may pass the end, as 16 does not
  // divide every span.
  auto tick_every_16ms_until = [&](double end) {
    while (shell.clock.now_ms() < end) {
      shell.clock.advance(16.0);
      auto task = shell.send(Message::make<Tag::Tick>());
      if (auto* write = std::get_if<task::WriteFile>(&task.value())) {
        EXPECT_EQ(write->path, std::filesystem::path("/state/window.json"));
        writes.emplace_back(shell.clock.now_ms(), write->text);
      } else {
        EXPECT_TRUE(task.is_none());
      }
    }
  };
  double last_resize = 0.0;
  for (int i = 0; i < 5; ++i) {
    last_resize = shell.clock.now_ms();
    (void)shell.send(Message::make<Tag::WindowResized>(Size{1000.0F + static_cast<float>(i), 700.5F}));
    tick_every_16ms_until(last_resize + 100.0);
    // Seven ticks of 16 ms reach 112, so the clock is set back to 100 to keep the resizes exactly
    // 100 ms apart.
    shell.clock.set(last_resize + 100.0);
  }
  tick_every_16ms_until(last_resize + 3000.0);
  ASSERT_EQ(writes.size(), 1U);
  const double after_last = writes[0].first - last_resize;
  // The wait must be longer than 500 ms, not equal to it. Ticks continue from 100 in steps of 16,
  // so one falls exactly on 500 and must not write; the next, at 516, does.
  EXPECT_GT(after_last, 500.0);
  EXPECT_LE(after_last, 516.0);
  // Only the last of the five sizes is written: 1000 plus 4 is 1004.
  EXPECT_EQ(writes[0].second, R"({"height":700.5,"width":1004.0})");
  EXPECT_EQ(shell.app.window.size, (Size{1004.0F, 700.5F}));
  // The pending mark is cleared by the write. Were it kept, the ticks up to 3000 ms would write
  // again and the count above would not be one.
  EXPECT_FALSE(shell.app.window.resize_pending_since);
}

TEST(UpdateTest, TicksWriteNothingWithoutAResizeOrWithoutAPlaceForTheFile) {
  Shell shell;
  for (int i = 0; i < 100; ++i) {
    shell.clock.advance(100.0);
    EXPECT_TRUE(shell.send(Message::make<Tag::Tick>()).is_none());
  }
  shell.app.config.window_path.reset();
  (void)shell.send(Message::make<Tag::WindowResized>(Size{800.0F, 600.0F}));
  shell.clock.advance(600.0);
  EXPECT_TRUE(shell.send(Message::make<Tag::Tick>()).is_none());
  // With no path there is nothing to write, yet the pending resize is still cleared once the wait
  // is over, so later ticks do not take it up again.
  EXPECT_FALSE(shell.app.window.resize_pending_since);
}

TEST(UpdateTest, PointerFocusAndProviderArms) {
  Shell shell;
  EXPECT_TRUE(shell.send(Message::make<Tag::PointerMoved>(Vec2{12.5F, 40.0F})).is_none());
  EXPECT_EQ(shell.app.window.pointer, (Vec2{12.5F, 40.0F}));

  const auto next = shell.send(Message::make<Tag::FocusNext>());
  const auto previous = shell.send(Message::make<Tag::FocusPrevious>());
  // The kind is asserted first, because std::get throws when the variant holds something else.
  ASSERT_TRUE(std::holds_alternative<task::Focus>(next.value()));
  ASSERT_TRUE(std::holds_alternative<task::Focus>(previous.value()));
  EXPECT_EQ(std::get<task::Focus>(next.value()).move, FocusMove::Next);
  EXPECT_EQ(std::get<task::Focus>(previous.value()).move, FocusMove::Previous);

  EXPECT_TRUE(shell.send(Message::make<Tag::LoginProvidersLoaded>(Providers{false, true, true})).is_none());
  EXPECT_FALSE(shell.app.sign_in.providers.google);
  EXPECT_TRUE(shell.app.sign_in.providers.yandex);
  EXPECT_TRUE(shell.app.sign_in.providers.vk);
}

TEST(BootTest, AsksTheServiceForItsProvidersAndKeepsTheAssetBaseAsGiven) {
  testing::FakeSession session;
  // The trailing slashes are deliberate: both addresses are expected back unchanged, with none
  // trimmed or added.
  auto [app, task] = testing::at_start(session, [&] { return boot(Boot{"http://api/", "a//", std::nullopt}, session); });
  EXPECT_EQ(app.config.asset_base_url, "a//");
  EXPECT_EQ(app.tabs.open.size(), 1U);
  EXPECT_FALSE(app.tabs.open[0].board_id);
  ASSERT_TRUE(std::holds_alternative<task::Call>(task.value()));
  const auto& call = std::get<FetchLoginProviders>(std::get<task::Call>(task.value()).operation);
  EXPECT_EQ(call.api_base, "http://api/");
  // The continuation is called by hand with a made-up answer, which shows the message a finished
  // request would produce without running the request.
  const auto answer = call.then(Providers{true, false, true});
  EXPECT_EQ(answer, Message::make<Tag::LoginProvidersLoaded>(Providers{true, false, true}));
}

TEST(TaskTest, ABatchDropsEmptyTasksAndAnEmptyBatchIsNone) {
  EXPECT_TRUE(Task::batch({}).is_none());
  EXPECT_TRUE(Task::batch({Task::none(), Task::none()}).is_none());
  const auto batch = Task::batch({Task::focus(FocusMove::Next), Task::none(), Task::clipboard_write("x")});
  ASSERT_TRUE(std::holds_alternative<task::Batch>(batch.value()));
  // The empty task in the middle is dropped, so two of the three remain.
  EXPECT_EQ(std::get<task::Batch>(batch.value()).tasks.size(), 2U);
}

TEST(ExitSaveTest, SavesTheActiveBoardOnlyWithinTheLimit) {
  testing::FakeSession session;
  // The task is run directly, without an update before it, so the fake has to be told that calls
  // are now allowed.
  session.in_task = true;
  (void)run_local(save_at_exit(), session);
  // With no active board the task runs but saves nothing.
  EXPECT_TRUE(session.saves.empty());
  session.active = "board-1";
  (void)run_local(save_at_exit(), session);
  ASSERT_EQ(session.saves.size(), 1U);
  // The session is given the limit of 2000 ms along with the board's id, so the save itself knows
  // how long it may take.
  EXPECT_EQ(session.saves[0], std::pair(std::string("board-1"), std::chrono::milliseconds(2000)));
}

}  // namespace
}  // namespace varkel_shell
