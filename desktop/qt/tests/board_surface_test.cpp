// The board surface: its drawing size, the buttons and the wheel as the board takes them,
// input reaching the board at once, no picture before the board's first frame, and no window
// frame for a board frame already shown.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <vector>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QWheelEvent>

#include <varkel_desktop_qt/board_surface.hpp>
#include <varkel_desktop_qt/surface_input.hpp>

namespace varkel_desktop_qt {
namespace {

namespace input = varkel_core::input;
using surface_input::MouseButton;

// The size is scaled first and rounded afterwards: 800.5 at scale 2 is 1601, where rounding first
// would give 1602. The result is then held between 1 and the largest 32-bit value, so an empty or
// negative surface still has one pixel to draw into.
TEST(SurfaceRules, PhysicalSizeRoundsHalvesAwayFromZeroAndIsAtLeastOne) {
  struct Case {
    double width, height, scale;
    std::array<std::uint32_t, 2> physical;
  };
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  // 100.25 falls to 100 while the exact half 10.5 goes up to 11. In the last case -5 is raised to
  // 1, and 1e12, which does not fit in 32 bits, stops at kMax instead of wrapping round.
  for (const Case& c : {Case{0, 0, 1, {1, 1}}, Case{800.5, 600.5, 2, {1601, 1201}}, Case{100.25, 10.5, 1, {100, 11}},
                        Case{-5, 1e12, 1, {1, kMax}}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(surface_input::physical_size(c.width, c.height, c.scale), c.physical);
  }
}

TEST(SurfaceRules, ButtonsAndWheelSteps) {
  using surface_input::Button;
  // A Button pairs the button's number with its bit in the mask of held buttons. The two orders
  // differ: the right button is number 2 with bit 2, the middle one is number 1 with bit 4.
  EXPECT_EQ(surface_input::button(MouseButton::Left), (Button{0, 1}));
  EXPECT_EQ(surface_input::button(MouseButton::Right), (Button{2, 2}));
  EXPECT_EQ(surface_input::button(MouseButton::Middle), (Button{1, 4}));
  // Back and Forward have no Button, so the surface has nothing to pass on for them.
  EXPECT_EQ(surface_input::button(MouseButton::Back), std::nullopt);
  EXPECT_EQ(surface_input::button(MouseButton::Forward), std::nullopt);
  // With no pixel distance from the device, one wheel step counts as 40 pixels. The sign is turned
  // round, so a step up of 1 becomes -40; the -0.0 on the other axis compares equal to 0.0.
  EXPECT_EQ(surface_input::wheel_pixels(std::nullopt, {0.0f, 1.0f}), (std::array{-0.0f, -40.0f}));
  // A pixel distance wins over the steps when both are there: 3.5 gives -3.5 and the step of 1 is
  // not added.
  EXPECT_EQ(surface_input::wheel_pixels(std::array{0.0f, 3.5f}, {0.0f, 1.0f}), (std::array{-0.0f, -3.5f}));
}

// Keeps what the surface hands the board; a frame is there once `publish` says so.
struct FakeBoard final : SurfaceBoard {
  // Events that come whole are kept as they are, in the same list as the queued pointers and keys,
  // so a test sees the order in which the board got them.
  void apply_input_now(input::InputEvent event) override { inputs.push_back(std::move(event)); }
  // The call carries no modifiers. The event is stamped with those last given to set_modifiers, so
  // a surface that told the board of a modifier too late would show up here as a wrong stamp.
  void queue_pointer(input::PointerKind kind, std::uint16_t button, std::uint16_t buttons, float x, float y) override {
    inputs.push_back(input::Pointer{.x = x, .y = y, .button = button, .buttons = buttons, .kind = kind, .modifiers = held});
  }
  // Stored with `released` as the opposite of `pressed`, and with the modifiers held at the time
  // of the call.
  void queue_key(bool pressed, const std::string& code, const std::string& text) override {
    inputs.push_back(input::Key{.code = code, .key = text, .released = !pressed, .modifiers = held});
  }
  // Counts each call, even one that changes nothing, so a test can tell whether the surface
  // repeats modifiers the board already has.
  void set_modifiers(input::Modifiers modifiers) override {
    held = modifiers;
    ++modifier_changes;
  }
  // Only records the size and scale. It publishes no frame by itself, so a test decides separately
  // when there is a picture.
  void step(std::uint32_t width, std::uint32_t height, float scale) override { steps.push_back({width, height, scale}); }
  std::shared_ptr<const BoardFrame> frame() const override { return published; }
  varkel_core::preview::CursorStyle cursor() const override { return style; }
  bool text_editing() const override { return editing; }
  bool single_table_cell_selected() const override { return single_cell; }
  varkel_core::preview::CursorStyle style;
  bool editing = false;
  bool single_cell = false;
  std::vector<input::InputEvent> inputs;
  struct Step {
    std::uint32_t width, height;
    float scale;
  };
  std::vector<Step> steps;
  // Null until a test sets it, which stands for a board that has not drawn its first frame.
  std::shared_ptr<const BoardFrame> published;
  input::Modifiers held;
  int modifier_changes = 0;
};

// A 200 x 100 surface at (50, 20) in a 400 x 300 window.
class SurfaceItem : public ::testing::Test {
 protected:
  // The board is set before the window is shown, so the surface has its board from the first event
  // on. The position of (50, 20) is what the tests subtract from window coordinates to get the
  // surface's own.
  void SetUp() override {
    window.resize(400, 300);
    surface = new BoardSurface(window.contentItem());
    surface->setPosition({50, 20});
    surface->setSize({200, 100});
    surface->set_board(&board);
    window.show();
  }
  // `at` is in window coordinates, and the event goes through the window so that Qt Quick picks
  // the item and translates the point. `held` follows Qt's rule for the state after the event: a
  // press includes its own button, a release leaves it out. sendEvent returns only when the event
  // is handled, so results can be checked at once.
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, window.mapToGlobal(at), button, held, Qt::NoModifier);
    QGuiApplication::sendEvent(&window, &event);
  }
  // Leaves out keys and wheels, keeping the order. The pointers are copies, so they stay as they
  // were when later events arrive.
  [[nodiscard]] std::vector<input::Pointer> pointers() const {
    std::vector<input::Pointer> out;
    for (const auto& event : board.inputs) {
      if (const auto* p = std::get_if<input::Pointer>(&event)) out.push_back(*p);
    }
    return out;
  }

  QQuickWindow window;
  BoardSurface* surface = nullptr;
  FakeBoard board;
};

TEST_F(SurfaceItem, ButtonsKeepTheirMaskAndAReleaseOutsideStillReachesTheBoard) {
  // Window point (60, 30) less the surface's (50, 20) is (10, 10), the position checked below.
  mouse(QEvent::MouseButtonPress, {60, 30}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonPress, {60, 30}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
  mouse(QEvent::MouseButtonPress, {60, 30}, Qt::BackButton, Qt::LeftButton | Qt::RightButton | Qt::BackButton);
  // Left is bit 1 and right is bit 2, together 3. The back button is held as well but adds no bit.
  EXPECT_EQ(surface->buttons(), 3u);
  mouse(QEvent::MouseButtonRelease, {60, 30}, Qt::RightButton, Qt::LeftButton);
  // The point lies outside the surface, but the surface took the press and so still gets its
  // release. Without it the board would think the left button was held for good. (10, 5) less (50,
  // 20) gives (-40, -15).
  mouse(QEvent::MouseButtonRelease, {10, 5}, Qt::LeftButton, Qt::NoButton);
  const auto seen = pointers();
  // Five events went in and four came out: the press of the back button makes no pointer event.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].kind, input::PointerKind::Down);
  EXPECT_EQ(seen[0].buttons, 1u);
  EXPECT_FLOAT_EQ(seen[0].x, 10.0f);
  EXPECT_FLOAT_EQ(seen[0].y, 10.0f);
  EXPECT_EQ(seen[1].button, 2u);
  EXPECT_EQ(seen[1].buttons, 3u);
  EXPECT_EQ(seen[2].kind, input::PointerKind::Up);
  EXPECT_EQ(seen[2].button, 2u);
  EXPECT_EQ(seen[2].buttons, 1u);
  // Relative to the surface, so left of and above it.
  EXPECT_EQ(seen[3].kind, input::PointerKind::Up);
  EXPECT_EQ(seen[3].buttons, 0u);
  EXPECT_FLOAT_EQ(seen[3].x, -40.0f);
  EXPECT_FLOAT_EQ(seen[3].y, -15.0f);
}

TEST_F(SurfaceItem, APressOnTheBoardClosesThePopupsAndOneOutsideIsNotTheBoards) {
  std::vector<varkel_shell::Tag> published;
  surface->set_publish([&](varkel_shell::Message message) { published.push_back(message.tag()); });
  for (const auto button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton, Qt::BackButton}) {
    mouse(QEvent::MouseButtonPress, {60, 30}, button, button);
    mouse(QEvent::MouseButtonRelease, {60, 30}, button, Qt::NoButton);
  }
  // Four buttons were pressed but only three messages came: the back button closes no popup, and
  // the releases publish nothing.
  EXPECT_EQ(published, std::vector<varkel_shell::Tag>(3, varkel_shell::Tag::ClosePopups));
  published.clear();
  // The inputs of the presses on the board are dropped here, so that whatever is found below comes
  // from the events outside it.
  board.inputs.clear();

  mouse(QEvent::MouseButtonPress, {10, 5}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {10, 5}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(published.empty());
  // An angle of 120 is one step of a common mouse wheel. The pixel distance is left empty, so the
  // step is what counts.
  QWheelEvent outside({10, 5}, window.mapToGlobal(QPointF{10, 5}), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
  QGuiApplication::sendEvent(&window, &outside);
  EXPECT_TRUE(pointers().empty());
  // The press outside must not leave a bit in the mask either, or the next move over the board
  // would look like a drag.
  EXPECT_EQ(surface->buttons(), 0u);

  // (100, 50) in the window is (50, 30) on the surface, and one step up with no pixel distance is
  // -40. The control key travels with the event.
  QWheelEvent inside({100, 50}, window.mapToGlobal(QPointF{100, 50}), {}, {0, 120}, Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
  QGuiApplication::sendEvent(&window, &inside);
  ASSERT_EQ(board.inputs.size(), 1u);
  const auto& wheel = std::get<input::Wheel>(board.inputs[0]);
  EXPECT_FLOAT_EQ(wheel.x, 50.0f);
  EXPECT_FLOAT_EQ(wheel.y, 30.0f);
  EXPECT_FLOAT_EQ(wheel.delta_y, -40.0f);
  EXPECT_TRUE(wheel.modifiers.ctrl);
}

TEST(SurfaceInput, KeysTakeTheWebCodesTheBoardReads) {
  struct Case {
    int key;
    std::uint32_t scan;
    const char* code;
  };
  // The first rows have scan code 0, so the Qt key alone must be enough for Latin letters and
  // digits. The Cyrillic key is no Latin letter, and its code comes from the scan code. Return and
  // the keypad's Enter share one code, and a key outside the table gives an empty string.
  for (const auto& c : {Case{Qt::Key_A, 0, "KeyA"}, Case{Qt::Key_Z, 0, "KeyZ"}, Case{Qt::Key_7, 0, "Digit7"},
                        Case{0x0421, 54, "KeyC"},  // the Cyrillic letter on the key that carries C
                        Case{Qt::Key_Backspace, 22, "Backspace"}, Case{Qt::Key_Return, 36, "Enter"},
                        Case{Qt::Key_Enter, 104, "Enter"}, Case{Qt::Key_Left, 113, "ArrowLeft"},
                        Case{Qt::Key_Delete, 119, "Delete"}, Case{Qt::Key_Space, 65, "Space"},
                        Case{Qt::Key_Apostrophe, 48, "Quote"}, Case{Qt::Key_Shift, 50, "ShiftLeft"},
                        Case{Qt::Key_VolumeUp, 123, ""}}) {
    EXPECT_EQ(surface_input::key_code(c.key, c.scan), c.code) << c.key;
  }
  const surface_input::Held none;
  // Only a modifier key changes what is held: its press sets its own flag, its release clears that
  // flag and keeps the others, and a letter such as A leaves everything as it was.
  EXPECT_EQ(surface_input::held_after_key(none, Qt::Key_Control, true), (surface_input::Held{.ctrl = true}));
  EXPECT_EQ(surface_input::held_after_key({.shift = true, .ctrl = true}, Qt::Key_Shift, false),
            (surface_input::Held{.ctrl = true}));
  EXPECT_EQ(surface_input::held_after_key({.alt = true}, Qt::Key_A, true), (surface_input::Held{.alt = true}));
}

TEST_F(SurfaceItem, APressTakesTheKeysWhichReachTheBoardWithTheirModifiers) {
  std::vector<varkel_shell::Tag> published;
  surface->set_publish([&](varkel_shell::Message message) { published.push_back(message.tag()); });
  mouse(QEvent::MouseButtonPress, {60, 30}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {60, 30}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(surface->hasActiveFocus());
  EXPECT_EQ(published, (std::vector{varkel_shell::Tag::ClosePopups}));
  published.clear();
  // The click may already have told the board its modifiers, so the later check counts from here
  // and not from zero.
  const int changes = board.modifier_changes;
  // No scan code is given, so the codes expected below come from the Qt keys alone. The event goes
  // to the window, which hands it to the item with the focus the click gave.
  const auto key = [&](QEvent::Type type, int code, Qt::KeyboardModifiers held, const QString& text = {}) {
    QKeyEvent event(type, code, held, text);
    QGuiApplication::sendEvent(&window, &event);
  };
  key(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, "h");
  key(QEvent::KeyRelease, Qt::Key_H, Qt::NoModifier, "h");
  key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  key(QEvent::KeyPress, Qt::Key_E, Qt::ShiftModifier, QString::fromUtf8("É"));
  // This release still names shift among the event's modifiers, yet the board must see it let go.
  // That is why the expected line below has no shift: the released key is taken out of the held
  // ones first.
  key(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
  key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b");
  std::vector<std::string> seen;
  for (const auto& event : board.inputs) {
    if (const auto* k = std::get_if<input::Key>(&event)) {
      seen.push_back(fmt::format("{} {} '{}'{}", k->released ? "up" : "down", k->code, k->key, k->modifiers.shift ? " shift" : ""));
    }
  }
  // A release carries no text even though the event had "h". The text of a press goes on
  // unchanged, capital accented letters and the backspace character included.
  EXPECT_EQ(seen, (std::vector<std::string>{"down KeyH 'h'", "up KeyH ''", "down ShiftLeft '' shift", "down KeyE 'É' shift",
                                            "up ShiftLeft ''", "down Backspace '\b'"}));
  // Six key events but two changes: the modifiers are handed over only when they differ from the
  // last ones.
  EXPECT_EQ(board.modifier_changes, changes + 2) << "shift held, then let go";
  EXPECT_TRUE(published.empty());

  // The platform's command key with Z and Y is the application's undo and redo.
  const auto before = board.inputs.size();
  // With control held the text is a control character, so the choice has to rest on the key and
  // not on the text.
  key(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, "\x1a");
  key(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\x1a");
  key(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier, "\x19");
  EXPECT_EQ(published, (std::vector{varkel_shell::Tag::Undo, varkel_shell::Tag::Redo, varkel_shell::Tag::Redo}));
  // A key that became an application message must not reach the board too, or one press would act
  // twice.
  EXPECT_EQ(board.inputs.size(), before);
  // C and V copy and paste what the board's state says: the edited text, else the elements.
  published.clear();
  key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "\x03");
  // The surface asks the board at each key press, so the change counts for the very next key
  // without any step between.
  board.editing = true;
  key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "\x16");
  EXPECT_EQ(published, (std::vector{varkel_shell::Tag::CopySelection, varkel_shell::Tag::TextPasteRequest}));
  EXPECT_EQ(board.inputs.size(), before);
}

TEST(SurfaceInput, CommandKeysFollowTheBoardsState) {
  using varkel_shell::Tag;
  struct Case {
    std::string_view code;
    surface_input::CommandContext context;
    std::optional<Tag> message;
  };
  // Text editing is looked at before the single cell. A selected cell alone only turns the paste
  // into a text paste. X outside a text has no message, nor has A even within one.
  const Case cases[] = {
      {"KeyC", {}, Tag::CopySelection},
      {"KeyV", {}, Tag::PasteRequest},
      {"KeyV", {.single_table_cell = true}, Tag::TextPasteRequest},
      {"KeyX", {}, std::nullopt},
      {"KeyC", {.text_editing = true}, Tag::TextCopy},
      {"KeyX", {.text_editing = true}, Tag::TextCut},
      {"KeyV", {.text_editing = true, .single_table_cell = true}, Tag::TextPasteRequest},
      {"KeyA", {.text_editing = true}, std::nullopt},
      {"KeyZ", {.shift = true, .text_editing = true}, Tag::Redo},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(surface_input::command_key_message(c.code, c.context), c.message)
        << c.code << " editing " << c.context.text_editing << " cell " << c.context.single_table_cell;
  }
}

// Qt Quick repeats the last hover after each frame it draws: a repeat is no input, or a resting
// pointer would keep the board drawing.
TEST_F(SurfaceItem, AHoverRepeatedInPlaceIsNoInput) {
  const auto hover = [&](QPointF at, Qt::KeyboardModifiers held) {
    // The event goes straight to the surface in its own coordinates, past the window, so the test
    // alone decides when a hover repeats.
    QHoverEvent event(QEvent::HoverMove, at, surface->mapToGlobal(at), at, held);
    QCoreApplication::sendEvent(surface, &event);
    return pointers().size();
  };
  EXPECT_EQ(hover({10, 10}, Qt::NoModifier), 1u);
  EXPECT_EQ(hover({10, 10}, Qt::NoModifier), 1u);
  EXPECT_EQ(hover({12, 10}, Qt::NoModifier), 2u);
  // The same place with another modifier is input, because the board may act differently with
  // shift held.
  EXPECT_EQ(hover({12, 10}, Qt::ShiftModifier), 3u);
  EXPECT_EQ(hover({12, 10}, Qt::ShiftModifier), 3u);
  // A press in between is input of its own; the hover after it at the same place is a repeat.
  mouse(QEvent::MouseButtonPress, {62, 30}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {62, 30}, Qt::LeftButton, Qt::NoButton);
  // Three hovers plus the press and the release make 5. The window point (62, 30) is (12, 10) on
  // the surface, and the click had no modifiers, so this hover matches the last pointer event and
  // adds nothing.
  EXPECT_EQ(hover({12, 10}, Qt::NoModifier), 5u);
  EXPECT_EQ(pointers().back().kind, input::PointerKind::Up);
}

// The step runs once the events before it are handled.
void handle_events() { QCoreApplication::sendPostedEvents(); }

// Runs the event loop until the condition holds, for at most a minute.
template <class Condition>
bool events_until(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    // A timeout is reported by the result and not by a failure here, so callers have to check it.
    if (std::chrono::steady_clock::now() > until) return false;
    // Posted and system events are handled for about 10 ms at most before the condition is looked
    // at again.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

TEST_F(SurfaceItem, AStepTakesTheBoardAtItsPhysicalSizeAndTheFirstFrameMakesTheNode) {
  surface->setSize({800.5, 600.5});
  // Two requests before the loop runs must fold into one step, or several changes in one turn
  // would each make the board draw.
  surface->request_frame();
  surface->request_frame();
  handle_events();
  EXPECT_EQ(board.steps.size(), 1u) << "one step for the requests made meanwhile";
  const QImage empty = window.grabWindow();
  ASSERT_FALSE(board.steps.empty());
  const auto& last = board.steps.back();
  // The expected size uses the window's own pixel ratio, so the check holds on screens of any
  // scale.
  const auto [width, height] = surface_input::physical_size(800.5, 600.5, window.effectiveDevicePixelRatio());
  EXPECT_EQ(last.width, width);
  EXPECT_EQ(last.height, height);
  // No frame yet: nothing is drawn over the window's colour.
  EXPECT_EQ(empty.pixelColor(60, 30), window.color());

  // Two pixels of four bytes each: a red one, then a blue one.
  auto frame = std::make_shared<BoardFrame>(BoardFrame{2, 1, 1, {255, 0, 0, 255, 0, 0, 255, 255}});
  board.published = frame;
  // One surface unit for each board pixel, so that the colour read at the corner is the red pixel
  // and not a blend of the two.
  surface->setSize({2, 1});
  surface->setPosition({0, 0});
  surface->request_frame();
  handle_events();
  const QImage shot = window.grabWindow();
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(255, 0, 0));
}

TEST_F(SurfaceItem, OnlyANewBoardFrameMakesTheWindowDrawAgain) {
  // Atomic, because afterRendering may come from Qt Quick's render thread and the direct
  // connection counts on that thread.
  std::atomic<int> drawn{0};
  QObject::connect(&window, &QQuickWindow::afterRendering, &window, [&drawn] { ++drawn; }, Qt::DirectConnection);
  board.published = std::make_shared<BoardFrame>(BoardFrame{2, 1, 1, {255, 0, 0, 255, 0, 0, 255, 255}});
  surface->request_frame();
  ASSERT_TRUE(events_until([&] { return drawn > 0; }));
  // Whatever the window still had to draw for the first frame: until 100 ms pass without a draw.
  int seen = drawn;
  auto quiet_since = std::chrono::steady_clock::now();
  // Each further draw starts the 100 ms again. Without this wait a late draw for the first frame
  // would be counted against the unchanged board below.
  ASSERT_TRUE(events_until([&] {
    if (drawn != seen) {
      seen = drawn;
      quiet_since = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - quiet_since > std::chrono::milliseconds(100);
  }));
  const int before = drawn;
  const std::size_t steps = board.steps.size();
  for (int i = 0; i < 20; ++i) {
    surface->request_frame();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Shows that the requests really led to steps; otherwise the check for no drawing would pass
  // because nothing had run.
  EXPECT_GT(board.steps.size(), steps);
  EXPECT_EQ(drawn, before) << "the unchanged board made the window draw";

  // A new frame object, with its third number raised from 1 to 2 and the first pixel now blue,
  // must bring the window to draw again.
  board.published = std::make_shared<BoardFrame>(BoardFrame{2, 1, 2, {0, 0, 255, 255, 0, 0, 255, 255}});
  surface->request_frame();
  EXPECT_TRUE(events_until([&] { return drawn > before; }));
}

TEST_F(SurfaceItem, TheCursorFollowsTheBoardsToolAfterEachStep) {
  using varkel_core::preview::CursorStyle;
  // A custom style that has no matching shape falls back to the arrow.
  for (const auto& [style, shape] : {std::pair{CursorStyle(CursorStyle::Grab), Qt::OpenHandCursor},
                                     std::pair{CursorStyle(CursorStyle::NeswResize), Qt::SizeBDiagCursor},
                                     std::pair{CursorStyle::custom("zoom-in"), Qt::ArrowCursor}}) {
    board.style = style;
    surface->request_frame();
    // The cursor is read from the board during the step, so it must run before the shape is
    // checked.
    handle_events();
    EXPECT_EQ(surface->cursor().shape(), shape);
  }
}

}  // namespace
}  // namespace varkel_desktop_qt
