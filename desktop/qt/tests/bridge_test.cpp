// The bridge on Qt's offscreen platform: order and once-only delivery of messages, the tick's
// timer, the window events that become messages, the clipboard tasks and the views' state.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <QClipboard>
#include <QApplication>
#include <QImage>
#include <QJSEngine>
#include <QKeyEvent>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>
#include <QWindow>

#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_shell/boot.hpp>
#include <varkel_shell/home.hpp>
#include <varkel_desktop_qt/event_filter.hpp>
#include <varkel_desktop_qt/shell_state.hpp>

namespace varkel_desktop_qt {
namespace {

using varkel_shell::App;
using varkel_shell::Message;
using varkel_shell::Tag;
using varkel_shell::Task;

// Makes the one application object that the windows, clipboard, timers and event loop of these
// tests need. It is an environment and not a fixture because Qt allows one application object at a
// time, and it has to live through all the tests.
class Application : public ::testing::Environment {
 public:
  void SetUp() override {
    // Must come before the application is made, which is when Qt chooses its platform. With the
    // offscreen one the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv for as long as it lives, so they are static
    // and outlast this method.
    static int argc = 1;
    static char name[] = "desktop_qt_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  // Destroyed here, while the test program still runs, and not among the static objects at exit,
  // where Qt's own statics may already be gone.
  void TearDown() override { app_.reset(); }

 private:
  // A widgets application, as the program is: the file dialogs are widgets.
  std::unique_ptr<QApplication> app_;
};
// Registered while the program's globals are made, before the tests start. GoogleTest takes
// ownership of the object, so nothing here deletes it; the pointer exists only to have the call
// run.
const auto* const kApplication = ::testing::AddGlobalTestEnvironment(new Application);

// A list's role by the name the views read it by.
int role(const QAbstractItemModel& list, const char* name) { return list.roleNames().key(name, -1); }

// Calls answered on a thread of their own, as the pool answers them.
class ThreadCalls final : public Calls {
 public:
  // Takes login provider calls only; std::get throws for another operation. `deliver` runs on the
  // new thread, so each use also tests that the bridge accepts an answer from outside its own
  // thread.
  void run(varkel_shell::Operation operation, std::function<void(Message)> deliver) override {
    auto& fetch = std::get<varkel_shell::FetchLoginProviders>(operation);
    threads_.emplace_back([then = std::move(fetch.then), deliver = std::move(deliver)] {
      deliver(then(varkel_shell::Providers{false, true, false}));
    });
  }
  // A std::thread destroyed while still joinable ends the program, so each one is joined first.
  ~ThreadCalls() override {
    for (auto& thread : threads_) thread.join();
  }

 private:
  std::vector<std::thread> threads_;
};

// Records what update saw (but the ticks of the running timer), and whether it was ever entered twice.
struct Recorder {
  std::vector<Message> seen;
  int depth = 0;
  // Stays true once set, so a single nested call at any time in the test is found at its end.
  bool reentered = false;
  double period = 100.0;
  // What update returns for a message. By default it starts nothing; a test replaces it to have a
  // message lead to another.
  std::function<Task(const Message&)> answer = [](const Message&) { return Task::none(); };

  // The functions keep a pointer to this recorder, so it must outlive the bridge. The tests get
  // that by declaring it first.
  Core core() {
    return Core{[this](App&, Message message) {
                  // Ticks come whenever the timer fires, so recording them would make the counts
                  // and positions below depend on timing.
                  if (message.tag() == Tag::Tick) return Task::none();
                  // Above zero here means that an earlier call has not returned yet: update was
                  // entered from within itself.
                  reentered = reentered || depth > 0;
                  ++depth;
                  seen.push_back(message);
                  auto task = answer(message);
                  --depth;
                  return task;
                },
                [this](const App&) { return varkel_shell::Subscriptions{.tick_period_ms = period}; }};
  }
};

void process_until(const std::function<bool()>& done) {
  // Gives up after a fixed number of rounds and says nothing about it, so that a lost message
  // cannot hang the tests. Callers check the outcome themselves afterwards.
  for (int round = 0; round < 100000 && !done(); ++round) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(BridgeTest, AMessageEmittedByUpdateRunsAfterIt) {
  Recorder recorder;
  recorder.answer = [](const Message& message) {
    if (message.tag() == Tag::ZoomIn) return Task::emit(Message::make<Tag::ZoomOut>());
    return Task::none();
  };
  ThreadCalls calls;
  Bridge bridge(App{}, recorder.core(), calls);
  // Both messages are posted before the loop runs. ZoomIn's update then emits ZoomOut while Undo
  // is already waiting, so the emitted message goes behind it: ZoomIn, Undo, ZoomOut.
  bridge.post(Message::make<Tag::ZoomIn>());
  bridge.post(Message::make<Tag::Undo>());
  process_until([&] { return recorder.seen.size() >= 3; });
  ASSERT_EQ(recorder.seen.size(), 3U);
  EXPECT_EQ(recorder.seen[0].tag(), Tag::ZoomIn);
  EXPECT_EQ(recorder.seen[1].tag(), Tag::Undo);
  EXPECT_EQ(recorder.seen[2].tag(), Tag::ZoomOut);
  // Running the emitted message straight from within ZoomIn's update would have set this flag.
  EXPECT_FALSE(recorder.reentered);
}

TEST(BridgeTest, TenThousandMessagesFromEightThreadsRunOnceEach) {
  Recorder recorder;
  ThreadCalls calls;
  Bridge bridge(App{}, recorder.core(), calls);
  constexpr int kThreads = 8;
  constexpr int kEach = 1250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each message gets a number of its own: thread t sends t * 1250 to t * 1250 + 1249, so the
    // eight threads cover 0 to 9999 without overlap.
    threads.emplace_back([&bridge, t] {
      for (int i = 0; i < kEach; ++i)
        bridge.post(Message::make<Tag::SelectTab>(static_cast<std::size_t>(t * kEach + i)));
    });
  }
  // The posting threads are joined before any event is handled, so posting must not wait for this
  // thread; if it did, the test would hang here.
  for (auto& thread : threads) thread.join();
  process_until([&] { return recorder.seen.size() >= kThreads * kEach; });
  // One more round, so that a message delivered twice at the end would still arrive and spoil the
  // count.
  QCoreApplication::processEvents();
  ASSERT_EQ(recorder.seen.size(), static_cast<std::size_t>(kThreads * kEach));
  std::set<std::size_t> indexes;
  for (const auto& message : recorder.seen) indexes.insert(message.get<Tag::SelectTab>());
  // The count above rules out extra deliveries. The set rules out one message lost and another run
  // twice, which would leave the count right.
  EXPECT_EQ(indexes.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_FALSE(recorder.reentered);
}

TEST(BridgeTest, CallsAnswerAsMessagesAndTheTickTimerChangesOnlyWithItsPeriod) {
  Recorder recorder;
  ThreadCalls calls;
  Bridge bridge(App{}, recorder.core(), calls);
  varkel_shell::NoBoards boards;
  // The boot task holds the provider call, which ThreadCalls answers from its own thread. The
  // answer must come back as an ordinary message through update.
  bridge.start(varkel_shell::boot(varkel_shell::Boot{"http://api", "", std::nullopt}, boards).task);
  process_until([&] { return !recorder.seen.empty(); });
  ASSERT_FALSE(recorder.seen.empty());
  EXPECT_EQ(recorder.seen[0], Message::make<Tag::LoginProvidersLoaded>(varkel_shell::Providers{false, true, false}));

  EXPECT_EQ(bridge.tick_timer().interval(), 100);
  // A QTimer gets a new id when it is started again, so an equal id shows that it was never
  // restarted. Restarting it after each message would push the next tick back for as long as
  // messages kept coming.
  const int timer = bridge.tick_timer().timerId();
  bridge.post(Message::make<Tag::ZoomIn>());
  process_until([&] { return recorder.seen.size() >= 2; });
  EXPECT_EQ(bridge.tick_timer().timerId(), timer) << "the same period keeps the running timer";
  // Changing the field alone does nothing. The bridge asks for the subscriptions again once a
  // message has been handled, hence the post that follows.
  recorder.period = 16.0;
  bridge.post(Message::make<Tag::ZoomIn>());
  process_until([&] { return recorder.seen.size() >= 3; });
  EXPECT_EQ(bridge.tick_timer().interval(), 16);
}

// Calls held until the test answers them.
class HeldCalls final : public Calls {
 public:
  // Nothing is answered here. The operation is kept along with its delivery function, since the
  // operation's own `then` is needed later to turn a result into a message.
  void run(varkel_shell::Operation operation, std::function<void(Message)> deliver) override {
    held.emplace_back(std::move(operation), std::move(deliver));
  }
  // The board list call at `index` answered with one board.
  void answer_boards(std::size_t index, const std::string& board_id) {
    // `at` throws for a call that was never started, so a wrong index fails the test instead of
    // reading past the end.
    auto& [operation, deliver] = held.at(index);
    deliver(std::get<varkel_shell::FetchBoardList>(operation).then({{board_id, "T", "2024", "p1", std::nullopt, false}}));
  }
  std::vector<std::pair<varkel_shell::Operation, std::function<void(Message)>>> held;
};

TEST(BridgeTest, AnswersOfCallsStartedBeforeASignOutAreDropped) {
  HeldCalls calls;
  varkel_shell::App signed_in;
  // Signed in before the bridge is made, so that the first board list call is one of a signed-in
  // user.
  signed_in.sign_in.token = "old";
  // The bridge's part alone: a sign-out here only begins a new sign-in generation.
  bool zoomed = false;
  Core core{[&zoomed](App& app, Message message) {
              if (message.tag() == Tag::SignOut) ++app.sign_in.generation;
              zoomed = zoomed || message.tag() == Tag::ZoomIn;
              if (message.tag() == Tag::BoardList) app.home.boards = message.get<Tag::BoardList>();
              return Task::none();
            },
            [](const App&) { return varkel_shell::Subscriptions{}; }};
  Bridge bridge(signed_in, core, calls);
  // The first call starts in generation 0 and stays unanswered through the sign-out.
  bridge.start(varkel_shell::refresh_boards_task(bridge.app()));
  bridge.post(Message::make<Tag::SignOut>());
  // The sign-out must have been handled before the second call starts, or both would belong to the
  // same generation.
  process_until([&] { return bridge.app().sign_in.generation == 1; });
  bridge.start(varkel_shell::refresh_boards_task(bridge.app()));
  // Both calls are open now: index 0 from before the sign-out, index 1 from after it.
  ASSERT_EQ(calls.held.size(), 2U);

  calls.answer_boards(0, "old-board");
  // Handled after the answer that came before it.
  bridge.post(Message::make<Tag::ZoomIn>());
  process_until([&] { return zoomed; });
  ASSERT_TRUE(zoomed);
  // Still empty: the old answer would have shown the previous user's boards to whoever signs in
  // next.
  EXPECT_EQ(bridge.app().home.boards, std::nullopt);
  // The call started after the sign-out is answered normally, so it is the generation that decides
  // and not the sign-out alone.
  calls.answer_boards(1, "new-board");
  process_until([&] { return bridge.app().home.boards.has_value(); });
  ASSERT_TRUE(bridge.app().home.boards.has_value());
  EXPECT_EQ(bridge.app().home.boards->at(0).id, "new-board");
}

TEST(BridgeTest, ClipboardTasksExchangePlainTextOnly) {
  Recorder recorder;
  ThreadCalls calls;
  Bridge bridge(App{}, recorder.core(), calls);
  // Starts a read and waits for its message. The default "nothing read" keeps a read that never
  // answered apart from one that answered with no text.
  auto read = [&] {
    recorder.seen.clear();
    bridge.start(Task::clipboard_read([](std::optional<std::string> text) {
      return Message::make<Tag::TextPasted>(std::move(text));
    }));
    process_until([&] { return !recorder.seen.empty(); });
    return recorder.seen.empty() ? std::optional<std::string>("nothing read") : recorder.seen[0].get<Tag::TextPasted>();
  };
  bridge.start(Task::clipboard_write("Привет, доска"));
  // Checked with no event handled in between: a write is done by the time the task has been
  // started.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Привет, доска");
  // The text goes through UTF-8 and back, which the Cyrillic letters would show if any step took
  // it for another encoding.
  EXPECT_EQ(read(), std::optional<std::string>("Привет, доска"));

  QImage image(4, 4, QImage::Format_RGBA8888);
  image.fill(Qt::red);
  QGuiApplication::clipboard()->setImage(image);
  // A clipboard with only an image answers with no value, which differs from an empty text, and
  // the message still comes.
  EXPECT_EQ(read(), std::nullopt);
}

TEST(EventFilterTest, TabKeysAreConsumedAndMovementsReported) {
  std::vector<Message> posted;
  QWindow window;
  // The last argument tells the filter whether the board is editing a text. Here it never is, so
  // Escape is free to give up the tool.
  EventFilter filter(&window, [&](Message message) { posted.push_back(std::move(message)); }, [] { return false; });
  QObject item;
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<Tag> tag;
    bool consumed;
  };
  // Shift with Tab goes back whether Qt names the key Backtab or Tab, while control changes
  // nothing. Consumed means the filter returns true and Qt passes the event no further.
  const Case cases[] = {
      {Qt::Key_Tab, Qt::NoModifier, Tag::FocusNext, true},
      {Qt::Key_Backtab, Qt::ShiftModifier, Tag::FocusPrevious, true},
      {Qt::Key_Tab, Qt::ShiftModifier, Tag::FocusPrevious, true},
      {Qt::Key_Tab, Qt::ControlModifier, Tag::FocusNext, true},
      // Escape gives up the tool and still reaches the focused control.
      {Qt::Key_Escape, Qt::NoModifier, Tag::CancelTool, false},
      {Qt::Key_A, Qt::NoModifier, std::nullopt, false},
  };
  for (const auto& c : cases) {
    posted.clear();
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    EXPECT_EQ(filter.eventFilter(&window, &press), c.consumed) << c.key;
    // An ordinary key posts nothing, so typing passes through the filter without any message.
    ASSERT_EQ(posted.size(), c.tag ? 1U : 0U);
    if (c.tag) {
      EXPECT_EQ(posted[0].tag(), *c.tag);
    }
    // What the window passes on to its items is not seen a second time.
    EXPECT_FALSE(filter.eventFilter(&item, &press));
    EXPECT_EQ(posted.size(), c.tag ? 1U : 0U);
  }

  posted.clear();
  QMouseEvent move(QEvent::MouseMove, QPointF(10.5, 20.0), QPointF(10.5, 20.0), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // Movements and sizes are only reported. Returning true for them would keep the window from
  // handling its own resize and the items from getting the pointer.
  EXPECT_FALSE(filter.eventFilter(&window, &move));
  QResizeEvent resize(QSize(1300, 900), QSize(1024, 768));
  EXPECT_FALSE(filter.eventFilter(&window, &resize));
  ASSERT_EQ(posted.size(), 2U);
  EXPECT_EQ(posted[0], Message::make<Tag::PointerMoved>(varkel_shell::Vec2{10.5F, 20.0F}));
  // The new size is reported, not the old 1024 by 768 that the event also carries.
  EXPECT_EQ(posted[1], Message::make<Tag::WindowResized>(varkel_shell::Size{1300.0F, 900.0F}));
}

// A file dialog's windows have sizes, pointers and keys of their own: none is the main window's.
TEST(EventFilterTest, AnotherWindowsEventsAreItsOwn) {
  std::vector<Message> posted;
  QWindow window;
  QWindow dialog;
  EventFilter filter(&window, [&](Message message) { posted.push_back(std::move(message)); }, [] { return false; });
  QResizeEvent resize(QSize(431, 32), QSize(640, 480));
  QMouseEvent move(QEvent::MouseMove, QPointF(204, 47), QPointF(204, 47), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Each of these would post a message if it were sent to the main window, and Tab would be
  // consumed as well. For the dialog both must be left alone, or its own fields could not be moved
  // through by key.
  for (QEvent* event : std::initializer_list<QEvent*>{&resize, &move, &tab, &escape}) {
    EXPECT_FALSE(filter.eventFilter(&dialog, event)) << event->type();
  }
  EXPECT_TRUE(posted.empty());
}

// Escape ends a text edit, on the board or in a field, and leaves the tool as it is.
TEST(EventFilterTest, EscapeInATextIsTheTexts) {
  std::vector<Message> posted;
  bool board_edits_text = true;
  QQuickWindow window;
  // The condition is asked again for each event, so changing the flag later takes effect without a
  // new filter.
  EventFilter filter(&window, [&](Message message) { posted.push_back(std::move(message)); },
                     [&] { return board_edits_text; });
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(filter.eventFilter(&window, &escape));
  EXPECT_TRUE(posted.empty());

  board_edits_text = false;
  QQmlEngine engine;
  QQmlComponent component(&engine);
  // The component is built from text, so the test needs no QML file; the empty address only means
  // that there is no base for relative paths.
  component.setData("import QtQuick\nTextInput { width: 100; height: 20 }", QUrl());
  std::unique_ptr<QQuickItem> field(qobject_cast<QQuickItem*>(component.create()));
  ASSERT_NE(field, nullptr) << component.errorString().toStdString();
  // This sets the visual parent only. The field still belongs to the unique_ptr, which is declared
  // after the window and therefore goes first.
  field->setParentItem(window.contentItem());
  window.show();
  field->forceActiveFocus();
  // Makes sure the field really has the focus; otherwise the check below would tell nothing about
  // text fields.
  ASSERT_EQ(window.focusObject(), field.get());
  // The board edits no text now, so it is the focused field alone that keeps CancelTool from being
  // posted.
  EXPECT_FALSE(filter.eventFilter(&window, &escape));
  EXPECT_TRUE(posted.empty());
  field->setFocus(false);
  EXPECT_FALSE(filter.eventFilter(&window, &escape));
  // With neither the board nor a field editing, the same key posts exactly one message.
  EXPECT_EQ(posted, (std::vector{Message::make<Tag::CancelTool>()}));
}

TEST(ShellStateTest, OnlyGroupsThatMovedNotify) {
  ShellState state;
  int providers = 0;
  int tab = 0;
  QObject::connect(state.auth(), &AuthViewState::changed, [&] { ++providers; });
  QObject::connect(state.tab_strip(), &TabStripState::changed, [&] { ++tab; });
  App app;
  state.refresh(app);
  // Taken after the first refresh, because that one may notify while the groups move from empty to
  // the app's state.
  const auto first = state.notifications();
  for (int tick = 0; tick < 1000; ++tick) state.refresh(app);
  EXPECT_EQ(state.notifications(), first);

  app.sign_in.providers.vk = true;
  state.refresh(app);
  // Exactly one in total, so the first refresh did not notify this group: its defaults already
  // matched a new App.
  EXPECT_EQ(providers, 1);
  EXPECT_TRUE(state.auth()->vk_enabled());
  EXPECT_EQ(tab, 0);

  app.tabs.open.push_back(varkel_shell::Tab{"b1", "Plan"});
  // Number 0 is the home tab, which is not part of `open`. That is why one open board gives two
  // rows and sits at index 1.
  app.tabs.active = 1;
  state.refresh(app);
  // The new tab and the changed active number arrive in one refresh and make one notification
  // between them.
  EXPECT_EQ(tab, 1);
  auto* tabs = state.tab_strip()->tabs();
  EXPECT_EQ(tabs->rowCount(), 2);
  EXPECT_EQ(tabs->data(tabs->index(1), role(*tabs, "title")).toString(), QStringLiteral("Plan"));

  int share = 0;
  int embed = 0;
  QObject::connect(state.sharing(), &SharingState::changed, [&] { ++share; });
  QObject::connect(state.embed_editor(), &EmbedEditorState::changed, [&] { ++embed; });
  app.embed_editor = varkel_shell::EmbedEditor{"<iframe>", "no address"};
  state.refresh(app);
  // The second refresh with the same editor must stay silent; each of the two groups is compared
  // on its own, so the sharing group does not move either.
  state.refresh(app);
  EXPECT_EQ(embed, 1);
  EXPECT_EQ(share, 0);
  EXPECT_EQ(state.embed_editor()->content(), QStringLiteral("<iframe>"));
  EXPECT_EQ(state.embed_editor()->error(), QStringLiteral("no address"));
  app.sharing.dialog = varkel_shell::ShareFields{};
  state.refresh(app);
  EXPECT_EQ(share, 1);
  EXPECT_TRUE(state.sharing()->open());
}

TEST(ShellStateTest, TheBoardScreenShowsTheToolsTheirPopupAndTheUploadBanners) {
  ShellState state;
  const auto* screen = state.board_screen();
  int changes = 0;
  QObject::connect(screen, &BoardScreenState::changed, [&] { ++changes; });
  App app;
  app.tabs.open.push_back(varkel_shell::Tab{"b1", "Plan"});
  app.tabs.active = 1;
  state.refresh(app);
  EXPECT_EQ(screen->current_tool(), QStringLiteral("select"));
  EXPECT_EQ(screen->upload_text(), QString());
  EXPECT_EQ(screen->tool_settings().value(QStringLiteral("penThickness")).toInt(), 3);
  // The title's box has a least width, which the short title "Plan" does not go beyond.
  EXPECT_EQ(screen->title_box_width(), 80.0);
  // Opening the board has already notified this group, so the count starts anew for the changes
  // below.
  changes = 0;
  app.screen.open_popup = "select";
  app.media.upload_progress = 33;
  app.media.upload_failure = "Не удалось загрузить файл";
  app.tools.table_rows = 4;
  state.refresh(app);
  state.refresh(app);
  // Four fields changed and the state was refreshed twice, yet the group notifies once: by group
  // and not by field, and only when something differs.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(screen->open_tool_popup(), QStringLiteral("select"));
  // The popup's place is an offset of -263 for the first tool, negative because the popup reaches
  // back before the tool's own button.
  EXPECT_EQ(screen->tool_popup_offset(), 25.0 - 288.0);
  EXPECT_EQ(screen->upload_text(), QStringLiteral("Загрузка… 33%"));
  EXPECT_EQ(screen->upload_error(), QStringLiteral("Не удалось загрузить файл"));
  EXPECT_EQ(screen->tool_settings().value(QStringLiteral("tableRows")).toInt(), 4);
}

TEST(ShellStateTest, TheBoardGroupFollowsTheBoardsLastFrameAndStaysQuietWhileItRests) {
  ShellState state;
  const auto* screen = state.board_screen();
  int changes = 0;
  QObject::connect(screen, &BoardScreenState::changed, [&] { ++changes; });
  App app;
  app.tabs.open.push_back(varkel_shell::Tab{"b1", "   "});
  app.tabs.active = 1;
  state.refresh(app);
  // Before the board's first frame: nothing to undo, zoom 100.
  EXPECT_EQ(screen->zoom_label(), QStringLiteral("100%  ▾"));
  EXPECT_FALSE(screen->can_undo() || screen->can_redo() || screen->picker_shown());
  EXPECT_EQ(screen->title(), QStringLiteral("Без названия"));

  varkel_shell::BoardView view;
  view.zoom_percent = 150;
  view.can_undo = true;
  view.camera = {100.0F, 50.0F};
  view.zoom = 2.0F;
  view.viewport = {1000.0F, 700.0F};
  view.remote_cursors = {{"Boris", {10.0F, 20.0F}, {1, 2, 3}}, {"", {30.0F, 40.0F}, {4, 5, 6}}};
  app.screen.view = view;
  app.screen.reaction_anchor = varkel_shell::ReactionAnchor{7, {100.0F, 50.0F}};
  // Whether the board is loaded is not part of App, so it is told to the state separately and
  // shows at the next refresh.
  state.set_board_loaded(true);
  state.refresh(app);
  EXPECT_TRUE(screen->loaded());
  EXPECT_EQ(screen->zoom_label(), QStringLiteral("150%  ▾"));
  EXPECT_TRUE(screen->can_undo());
  EXPECT_FALSE(screen->can_redo());
  // The anchor at the camera's centre: the middle of the view, less the picker's offsets.
  EXPECT_TRUE(screen->picker_shown());
  // The anchor is at the camera's centre, so it falls on the middle of the 1000 by 700 view, (500,
  // 350). The picker is put 20 to the left and 26 above.
  EXPECT_EQ(screen->picker_at(), QPointF(480.0, 324.0));
  // Both banners sit 70 above the lower edge, at 700 - 70 = 630, and are centred by their own
  // widths: 500 - 75 = 425 here and 500 - 180 = 320 for the error.
  EXPECT_EQ(screen->progress_banner_at(), QPointF(425.0, 630.0));
  EXPECT_EQ(screen->error_banner_at(), QPointF(320.0, 630.0));
  auto* cursors = state.remote_cursors();
  ASSERT_EQ(cursors->rowCount(), 2);
  EXPECT_EQ(cursors->data(cursors->index(0), role(*cursors, "name")).toString(), QStringLiteral("Boris"));
  EXPECT_EQ(cursors->data(cursors->index(1), role(*cursors, "tipY")).toDouble(), 40.0);

  // A thousand idle ticks notify nothing; a moving cursor changes its row alone.
  const auto before = state.notifications();
  for (int tick = 0; tick < 1000; ++tick) state.refresh(app);
  EXPECT_EQ(state.notifications(), before);
  std::vector<int> moved;
  // Only the first row of each change is kept, which is enough as long as changes come row by row.
  QObject::connect(cursors, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex&) { moved.push_back(from.row()); });
  int resets = 0;
  QObject::connect(cursors, &QAbstractItemModel::modelReset, [&] { ++resets; });
  changes = 0;
  app.screen.view.remote_cursors[1].tip = {31.0F, 41.0F};
  state.refresh(app);
  EXPECT_EQ(moved, std::vector<int>{1});
  // A moving cursor must not notify the whole group, or each movement of another user would have
  // the entire board screen read again.
  EXPECT_EQ(changes, 0);
  // Switched off, the list empties.
  app.screen.view.remote_cursors_shown = false;
  state.refresh(app);
  EXPECT_EQ(cursors->rowCount(), 0);
  // The cursor movement before it changed its row in place. This one reset comes from the list
  // being emptied, although the view still holds both cursors.
  EXPECT_EQ(resets, 1);
  EXPECT_FALSE(screen->remote_cursors_shown());
}

TEST(ShellStateTest, TheHomeMenusOpenWhereTheyFitWithTheTargetsMarkAndNotifyOnlyWhenMoved) {
  ShellState state;
  varkel_shell::App app;
  int menus = 0;
  int user = 0;
  QObject::connect(state.home_menus(), &HomeMenusState::changed, [&] { ++menus; });
  QObject::connect(state.home_user(), &HomeUserState::changed, [&] { ++user; });
  state.refresh(app);
  EXPECT_EQ(state.home_user()->name(), QStringLiteral("Гость"));
  EXPECT_EQ(state.home_user()->initial(), QStringLiteral("Г"));
  EXPECT_EQ(state.home_user()->email(), QString());
  // Here the first refresh does notify, since the guest's name and initial differ from an empty
  // group.
  EXPECT_EQ(user, 1);

  app.home.menus.board = varkel_shell::ProjOpt{"b9", "Roadmap"};
  // The anchor is where the menu was asked for. It is kept apart from the pointer, so the menu can
  // stay where it opened.
  app.home.menus.board_anchor = {100.0F, 100.0F};
  state.refresh(app);
  EXPECT_EQ(menus, 1);
  EXPECT_TRUE(state.home_menus()->board_open());
  EXPECT_EQ(state.home_menus()->board_at(), QPointF(8, 61));
  // Not in the list (none loaded yet): offered as a new favourite.
  EXPECT_FALSE(state.home_menus()->board_favorite());
  app.home.boards = varkel_shell::HomeBoards{{"b9", "Roadmap", "2024", "p1", std::nullopt, true}};
  state.refresh(app);
  EXPECT_TRUE(state.home_menus()->board_favorite());
  EXPECT_EQ(menus, 2);
  // The pointer moving on does not move an open menu.
  app.window.pointer = {500.0F, 300.0F};
  // The window is now only 250 high, so the menu is moved up from 61 to 8, the same distance it
  // already keeps from the left edge.
  app.window.size = varkel_shell::Size{800.0F, 250.0F};
  state.refresh(app);
  EXPECT_EQ(state.home_menus()->board_at(), QPointF(8, 8));
  state.refresh(app);
  // One for opening, one for the favourite mark and one for the move; the repeated refresh added
  // none.
  EXPECT_EQ(menus, 3);

  app.sign_in.user = varkel_shell::UserInfo{"u1", "ßen", "s@example.test", "", "", std::nullopt};
  app.account.picture = varkel_shell::Image{1, 1, {1, 2, 3, 255}};
  state.refresh(app);
  // The capital form of ß is two letters, so the initial is not always a single character.
  EXPECT_EQ(state.home_user()->initial(), QStringLiteral("SS"));
  EXPECT_EQ(state.home_user()->avatar(), QStringLiteral("image://avatars/user-1"));
  app.account.picture = varkel_shell::Image{1, 1, {9, 9, 9, 255}};
  state.refresh(app);
  // Qt Quick keeps images by their address. The number in it rises with each new picture, or the
  // view would go on showing the old one.
  EXPECT_EQ(state.home_user()->avatar(), QStringLiteral("image://avatars/user-2"));
  // One for the guest, one for the user and the first picture arriving together, and one for the
  // second picture.
  EXPECT_EQ(user, 3);
}

TEST(ShellStateTest, TheHomeListsAreMadeOnlyWhenWhatTheyShowMoved) {
  ShellState state;
  varkel_shell::App app;
  app.home.section = varkel_shell::HomeSection::Boards;
  app.home.boards = varkel_shell::HomeBoards{{"b1", "Plan", "2024-02", "", std::nullopt, false},
                                             {"b2", "Моя доска", "2024-03", "", std::nullopt, true}};
  state.refresh(app);
  auto* boards = state.section_boards();
  ASSERT_EQ(boards->rowCount(), 2);
  // The order shown is not the order of the answer: b2, which has the later date and is marked,
  // comes first.
  EXPECT_EQ(boards->data(boards->index(0), role(*boards, "boardId")).toString(), QStringLiteral("b2"));
  EXPECT_EQ(state.home_page()->page(), QStringLiteral("boards"));
  const auto before = state.notifications();
  // The pointer is part of the same App, so it brings a refresh for each movement. The lists must
  // not be made again for it.
  for (int move = 0; move < 100; ++move) {
    app.window.pointer = {static_cast<float>(move), 10.0F};
    state.refresh(app);
  }
  EXPECT_EQ(state.notifications(), before);
  // Spaces around the search are ignored and so is the case, for Cyrillic letters too: "  ДОСКА"
  // finds "Моя доска" and leaves out "Plan".
  app.home.search = "  ДОСКА";
  state.refresh(app);
  ASSERT_EQ(boards->rowCount(), 1);
  EXPECT_EQ(boards->data(boards->index(0), role(*boards, "title")).toString(), QStringLiteral("Моя доска"));
  app.account.password_new = "абвгдежз";
  state.refresh(app);
  EXPECT_TRUE(state.settings()->password_change_enabled());
}

// What a refresh keeps from one message to the next, against the changes that must still show.
TEST(ShellStateTest, KeptPartsAreMadeAgainWhenTheirSourceMoves) {
  ShellState state;
  App app;
  state.refresh(app);
  // Kept to show at the end that closing the dialog leads back to exactly this value.
  const auto closed_share = state.sharing()->dialog();

  app.home.thumbs["b1"] = varkel_shell::Image{1, 1, {1, 2, 3, 255}};
  state.refresh(app);
  // Another account's previews, as many as before.
  app.home.thumbs.clear();
  app.home.thumbs["b2"] = varkel_shell::Image{1, 1, {4, 5, 6, 255}};
  state.refresh(app);
  // The call hands over a plain pointer. In this test no engine takes the provider over, so the
  // unique_ptr frees it.
  std::unique_ptr<ThumbProvider> thumbs(state.make_thumb_provider());
  EXPECT_FALSE(thumbs->requestImage(QStringLiteral("b2"), nullptr, {}).isNull());

  app.home.projects = varkel_shell::HomeProjects{{"p1", "Roadmap", "2024", false}};
  state.refresh(app);
  ASSERT_EQ(state.home_dialogs()->project_options().size(), 1);
  // Changed in place: the list, its length and the project's id stay the same, and only the name
  // tells the refresh that the options must be made again.
  app.home.projects->front().name = "Plans";
  state.refresh(app);
  EXPECT_EQ(state.home_dialogs()->project_options().front().toMap().value(QStringLiteral("name")).toString(),
            QStringLiteral("Plans"));

  app.colors.custom = {"#123456"};
  state.refresh(app);
  EXPECT_EQ(state.board_screen()->color_picker().value(QStringLiteral("customColors")).toStringList(), QStringList{QStringLiteral("#123456")});

  app.sharing.dialog = varkel_shell::ShareFields{};
  app.sharing.dialog->search = "bo";
  state.refresh(app);
  EXPECT_EQ(state.sharing()->dialog().value(QStringLiteral("search")).toString(), QStringLiteral("bo"));
  // Closing must drop the search text as well; a leftover "bo" would make the value differ from
  // the closed one saved at the start.
  app.sharing.dialog.reset();
  state.refresh(app);
  EXPECT_EQ(state.sharing()->dialog(), closed_share);
}

TEST(ShellTest, SendMakesAnyMessageByNameWithThePayloadItCarries) {
  std::vector<Message> posted;
  Shell shell([&](Message message) { posted.push_back(std::move(message)); });
  shell.send(QStringLiteral("Tick"));
  shell.send(QStringLiteral("MenuFlyout"), QStringLiteral("sort"));
  // A null from a view means no option, and the message is still sent with an empty payload. An
  // invalid QVariant, used for TabHover below, is read the same way.
  shell.send(QStringLiteral("MenuFlyout"), QVariant::fromValue(nullptr));
  shell.send(QStringLiteral("SelMenuToggle"), QStringLiteral("fill"));
  // Numbers from JavaScript often arrive as doubles, so a whole double is accepted as an index.
  shell.send(QStringLiteral("SelectTab"), 2.0);
  shell.send(QStringLiteral("TabHover"), QVariant());
  // A negative number is fine for a payload with a sign. Only its kind is checked here, not
  // whether the thickness makes sense.
  shell.send(QStringLiteral("SetPenThickness"), -3);
  shell.send(QStringLiteral("CreateName"), QStringLiteral("План"));
  shell.send(QStringLiteral("OpenBoard"), QVariantMap{{QStringLiteral("id"), QStringLiteral("b1")},
                                                      {QStringLiteral("title"), QStringLiteral("Plan")}});
  // The text is a key for one of the known providers and is turned into its enum value.
  shell.send(QStringLiteral("LoginProvider"), QStringLiteral("vk"));
  shell.send(QStringLiteral("IframeEmbedEdit"), QStringLiteral("<iframe src=x>"));
  ASSERT_EQ(posted.size(), 11U);
  EXPECT_EQ(posted[0], Message::make<Tag::Tick>());
  EXPECT_EQ(posted[1], Message::make<Tag::MenuFlyout>(varkel_shell::MaybeOption{"sort"}));
  EXPECT_EQ(posted[2], Message::make<Tag::MenuFlyout>(varkel_shell::MaybeOption{}));
  EXPECT_EQ(posted[3], Message::make<Tag::SelMenuToggle>(varkel_shell::Option{"fill"}));
  EXPECT_EQ(posted[4], Message::make<Tag::SelectTab>(std::size_t{2}));
  EXPECT_EQ(posted[5], Message::make<Tag::TabHover>(std::nullopt));
  EXPECT_EQ(posted[6], Message::make<Tag::SetPenThickness>(-3));
  EXPECT_EQ(posted[7], Message::make<Tag::CreateName>(varkel_shell::Text{"План"}));
  EXPECT_EQ(posted[8], Message::make<Tag::OpenBoard>(varkel_shell::BoardRef{"b1", "Plan"}));
  EXPECT_EQ(posted[9], Message::make<Tag::LoginProvider>(varkel_shell::OAuthProvider::Vk));
  EXPECT_EQ(posted[10], Message::make<Tag::IframeEmbedEdit>(varkel_shell::EditorAction{"<iframe src=x>"}));
}

TEST(ShellTest, SendReadsAnObjectKeptInAViewsProperty) {
  std::vector<Message> posted;
  // The function given to the shell receives each message once it is made, so these tests need
  // neither a bridge nor an event loop.
  Shell shell([&](Message message) { posted.push_back(std::move(message)); });
  QJSEngine engine;
  QJSValue board = engine.newObject();
  board.setProperty(QStringLiteral("id"), QStringLiteral("b1"));
  board.setProperty(QStringLiteral("title"), QStringLiteral("Plan"));
  // An object kept in a view's property can arrive wrapped as a QJSValue and not as a QVariantMap.
  // Its fields must be read all the same, or the message would be refused.
  shell.send(QStringLiteral("BoardDeleteAsk"), QVariant::fromValue(board));
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(posted[0], Message::make<Tag::BoardDeleteAsk>(varkel_shell::BoardRef{"b1", "Plan"}));
}

TEST(ShellTest, SendNamesThePickListsChoicesByKey) {
  std::vector<Message> posted;
  Shell shell([&](Message message) { posted.push_back(std::move(message)); });
  // Keys must match exactly: "Public" with a capital and the empty text send nothing.
  for (const auto* key : {"private", "public", "Public", ""}) shell.send(QStringLiteral("CreateVisSel"), QString::fromLatin1(key));
  // The key of the last order is "name"; "byName", which looks like the enum's own name, is
  // refused. So five of the eight calls make a message.
  for (const auto* key : {"newest", "oldest", "name", "byName"}) shell.send(QStringLiteral("BoardSort"), QString::fromLatin1(key));
  const std::vector<Message> expected{Message::make<Tag::CreateVisSel>(varkel_shell::VisOpt::Private),
                                      Message::make<Tag::CreateVisSel>(varkel_shell::VisOpt::Public),
                                      Message::make<Tag::BoardSort>(varkel_shell::SortBy::NewestFirst),
                                      Message::make<Tag::BoardSort>(varkel_shell::SortBy::OldestFirst),
                                      Message::make<Tag::BoardSort>(varkel_shell::SortBy::ByName)};
  EXPECT_EQ(posted, expected);
}

TEST(ShellTest, SendWithAPayloadOfAnotherKindSendsNothing) {
  std::vector<Message> posted;
  Shell shell([&](Message message) { posted.push_back(std::move(message)); });
  // Tick carries nothing, so any payload is already the wrong kind.
  shell.send(QStringLiteral("Tick"), QStringLiteral("now"));
  shell.send(QStringLiteral("SelTextAlign"), 3);
  // An index has no sign. Converted without a check, -1 would become a huge position, and 1.5
  // would quietly turn into 1.
  shell.send(QStringLiteral("SelectTab"), -1);
  shell.send(QStringLiteral("SelectTab"), 1.5);
  // A text with a number in it is not read as a number, and 1e12 below does not fit in an int.
  shell.send(QStringLiteral("SetPenThickness"), QStringLiteral("3"));
  shell.send(QStringLiteral("SetPenThickness"), 1e12);
  shell.send(QStringLiteral("SelLock"), 1);
  // The title is missing. A message with only part of its fields is not sent with an empty one in
  // its place.
  shell.send(QStringLiteral("OpenBoard"), QVariantMap{{QStringLiteral("id"), QStringLiteral("b1")}});
  shell.send(QStringLiteral("BoardCreated"), QStringLiteral("b1"));
  shell.send(QStringLiteral("LoginProvider"), QStringLiteral("other"));
  shell.send(QStringLiteral("LoginProvider"), 1);
  shell.send(QStringLiteral("NoSuchMessage"));
  // Names are compared with their case, so "tick" is not Tick.
  shell.send(QStringLiteral("tick"));
  EXPECT_TRUE(posted.empty());
  // The same refusal again is not logged again, and a good message still goes.
  shell.send(QStringLiteral("Tick"), QStringLiteral("now"));
  // SelTextAlign was refused above for its number. The refusal belongs to that call alone, and the
  // same name with a text goes through.
  shell.send(QStringLiteral("SelTextAlign"), QStringLiteral("center"));
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(posted[0], Message::make<Tag::SelTextAlign>(varkel_shell::Option{"center"}));
}

}  // namespace
}  // namespace varkel_desktop_qt
