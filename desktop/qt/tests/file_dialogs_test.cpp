// The file dialogs: Qt's own dialog shown from an arm of update and answered, with update never
// re-entered meanwhile; the fixed answers of unwatched runs; and the previews decoded once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <QApplication>
#include <QAbstractButton>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QTimer>

#include <varkel_base/clock.hpp>
#include <varkel_desktop_qt/board_surface.hpp>
#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_desktop_qt/file_dialogs.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/thumb_image.hpp>
#include <varkel_shell/update.hpp>

namespace varkel_desktop_qt {
namespace {

using varkel_shell::App;
using varkel_shell::Message;
using varkel_shell::Tag;
using varkel_shell::Task;

// Drops each operation without calling back, so no service answer can mix into the recorded steps:
// update sees just the ticks, the posted messages and what the dialog answers.
class NoCalls final : public Calls {
 public:
  void run(varkel_shell::Operation, std::function<void(Message)>) override {}
};

// Counts its steps.
struct CountingBoard final : SurfaceBoard {
  void apply_input_now(varkel_core::input::InputEvent) override {}
  void queue_pointer(varkel_core::input::PointerKind, std::uint16_t, std::uint16_t, float, float) override {}
  void queue_key(bool, const std::string&, const std::string&) override {}
  void set_modifiers(varkel_core::input::Modifiers) override {}
  void step(std::uint32_t, std::uint32_t, float) override { ++steps; }
  std::shared_ptr<const BoardFrame> frame() const override { return nullptr; }
  varkel_core::preview::CursorStyle cursor() const override { return {}; }
  bool text_editing() const override { return false; }
  bool single_table_cell_selected() const override { return false; }
  int steps = 0;
};

// Polls the event loop for up to a minute.
bool wait_until(const std::function<bool()>& done) {
  // Measured on the steady clock, since the tests' ManualClock moves only when told to and would
  // never reach the deadline.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done() && std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asked once more, so a condition met during the last round counts even when the deadline has
  // passed.
  return done();
}

TEST(FileDialogsTest, ADialogTaskAnswersWithThePathOnceUpdateHasReturned) {
  const auto dir = std::filesystem::temp_directory_path() / ("varkel-dialogs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto backup = dir / "roadmap.varkel";
  std::ofstream(backup) << "backup";

  varkel_base::clock::ManualClock clock{1000.0};
  varkel_shell::NoBoards boards;
  QtFileDialogs dialogs;
  // Each update's tag as it starts and as it ends; ticks left out.
  std::vector<std::string> steps;
  // Updates in progress. A dialog run inside update would spin its own event loop there, and a
  // message delivered by that loop would start a second update while this is still 1.
  int depth = 0;
  bool reentered = false;
  Core core{[&](App& app, Message message) {
              const auto tag = message.tag();
              if (tag == Tag::Tick) return Task::none();
              reentered = reentered || depth > 0;
              ++depth;
              steps.push_back("start " + std::string(name(tag)));
              auto task = varkel_shell::update(app, std::move(message), varkel_shell::UpdateContext{clock});
              steps.push_back("end " + std::string(name(tag)));
              --depth;
              return task;
            },
            [](const App&) { return varkel_shell::Subscriptions{.tick_period_ms = 5.0}; },
            &boards,
            &dialogs};
  NoCalls calls;
  // The import dialog is open: its file button asks.
  App app;
  // Gives the chosen path somewhere to land: the check on `import->file` below dereferences this.
  app.home.import.emplace();
  Bridge bridge(std::move(app), std::move(core), calls);
  bridge.start(Task::none());
  CountingBoard board;
  BoardSurface surface;
  surface.set_board(&board);
  // Lets the surface see when the bridge is busy, which it still is while the dialog is open,
  // though update itself has returned by then.
  surface.set_held([&bridge] { return bridge.updating(); });

  QString title;
  // Stays -1 if the callback that accepts the dialog never ran, which keeps that apart from a true
  // count of 0.
  int steps_while_open = -1;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    // Null until the dialog is up, so the timer keeps polling every 10 ms until it finds one.
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    // Without this the timer would fire again during the 50 ms before the dialog is accepted and
    // post HomeSearch several times.
    answer.stop();
    title = dialog->windowTitle();
    EXPECT_TRUE(bridge.updating());
    bridge.post(Message::make<Tag::HomeSearch>(varkel_shell::Text{"plan"}));
    surface.request_frame();
    dialog->selectFile(QString::fromStdString(backup.string()));
    // Enough rounds of the dialog's own loop for the message, the step and a few ticks to be due.
    QTimer::singleShot(50, dialog, [&, dialog] {
      // Read before accepting, as the board may be stepped again once the dialog has closed.
      steps_while_open = board.steps;
      // The cast is needed because QFileDialog declares its own accept() protected, while
      // QDialog's is public; the call is virtual and still reaches the file dialog's.
      static_cast<QDialog*>(dialog)->accept();
    });
  });
  // Started before the dialog is asked for: once its modal loop runs, only an event handled by
  // that loop can answer it.
  answer.start(10);
  bridge.post(Message::make<Tag::ImportPick>());
  // HomeSearch is the last message due, so its effect shows that the dialog's answer has been
  // handled too.
  ASSERT_TRUE(wait_until([&] { return bridge.app().home.search == "plan"; }));
  QCoreApplication::processEvents();

  EXPECT_EQ(title.toStdString(), "Выберите файл доски");
  EXPECT_EQ(bridge.app().home.import->file, backup);
  EXPECT_FALSE(reentered);
  // The dialog is shown once update has returned, and its answer handled before what was sent
  // meanwhile.
  EXPECT_EQ(steps, (std::vector<std::string>{"start ImportPick", "end ImportPick", "start ImportFileChosen",
                                             "end ImportFileChosen", "start HomeSearch", "end HomeSearch"}));
  EXPECT_FALSE(bridge.updating());
  EXPECT_EQ(steps_while_open, 0) << "the board is not stepped while the dialog is open";
  // Asked again with the dialog gone, to show that the count of 0 came from the hold and not from
  // a surface that never steps.
  surface.request_frame();
  EXPECT_TRUE(wait_until([&] { return board.steps == 1; }));
  std::filesystem::remove_all(dir);
}

// The dialog's own labels and buttons, as a screen reader reads them.
std::vector<std::string> texts_of(const QFileDialog& dialog) {
  std::vector<std::string> texts;
  for (const auto* label : dialog.findChildren<QLabel*>()) {
    if (label->isVisible()) texts.push_back(label->text().toStdString());
  }
  for (const auto* button : dialog.findChildren<QAbstractButton*>()) {
    // Buttons with only an icon have no text and are left out.
    if (button->isVisible() && !button->text().isEmpty()) texts.push_back(button->text().toStdString());
  }
  return texts;
}

TEST(FileDialogsTest, TheToolkitsOwnDialogTextsAreRussian) {
  ASSERT_TRUE(use_russian_toolkit_texts(*QCoreApplication::instance()));
  QtFileDialogs dialogs;
  std::vector<std::string> texts;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // Visibility matters here because texts_of skips hidden widgets: read too early, the dialog
    // would give an empty list.
    if (dialog == nullptr || !dialog->isVisible()) return;
    answer.stop();
    texts = texts_of(*dialog);
    dialog->reject();
  });
  answer.start(10);
  // Blocks in the dialog's loop until the timer rejects it; a cancelled dialog answers nullopt.
  EXPECT_EQ(dialogs.save_file("Сохранить доску", "board.varkel"), std::nullopt);
  // An empty list would pass every count of 0 below.
  ASSERT_FALSE(texts.empty());
  // Some labels are listed with their ampersand because text() keeps the shortcut marker.
  for (const char* english : {"Look in:", "File &name:", "Files of type:", "&Save", "Save", "Cancel"}) {
    EXPECT_EQ(std::ranges::count(texts, std::string(english)), 0) << english << " among " << ::testing::PrintToString(texts);
  }
  EXPECT_EQ(std::ranges::count(texts, std::string("Отмена")), 1) << ::testing::PrintToString(texts);
}

TEST(FileDialogsTest, FixedAnswersStandInForEveryDialogAndKeepTheFilter) {
  const varkel_shell::FileFilter backups{"Резервная копия Varkel", {"varkel", "zip"}};
  // One path a line; the newline at the end does not add a third, empty path.
  const auto answers = test_pick_files("/b/a.varkel\n/b/c.png\n");
  ASSERT_TRUE(answers);
  QtFileDialogs dialogs(answers);
  EXPECT_EQ(dialogs.open_file("t", backups), std::filesystem::path("/b/a.varkel"));
  EXPECT_EQ(dialogs.open_files("t"), (std::vector<std::filesystem::path>{"/b/a.varkel", "/b/c.png"}));
  EXPECT_EQ(dialogs.save_file("t", "board.varkel"), std::filesystem::path("/b/a.varkel"));
  QtFileDialogs picture(test_pick_files("/b/c.png"));
  // png is not among the filter's varkel and zip; the same path is answered below when no filter
  // is given.
  EXPECT_EQ(picture.open_file("t", backups), std::nullopt) << "a file the filter does not take";
  EXPECT_EQ(picture.open_file("t", std::nullopt), std::filesystem::path("/b/c.png"));
  EXPECT_EQ(test_pick_files(nullptr), std::nullopt);
  EXPECT_EQ(test_pick_files("\n"), std::nullopt);
}

std::vector<std::uint8_t> png_of(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

// The CRC-32 that PNG chunks carry, one bit at a time. `0U - (crc & 1U)` is all ones when the low
// bit is set and zero otherwise, so the polynomial is applied without a branch. The characters
// 123456789 give 0xCBF43926.
std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

// Most significant byte first, as PNG stores integers: 8000 is 0x1F40 and becomes 00 00 1F 40.
void put_be32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

TEST(ThumbImageTest, DecodedOnceScaledToTheWidthAndNeverPastTheDeclaredLimit) {
  QImage wide(1000, 20, QImage::Format_RGBA8888);
  wide.fill(QColor(0x3B, 0x82, 0xF6));
  const auto thumb = thumb_image::decode(png_of(wide));
  EXPECT_EQ(thumb.width, 480U);
  // 20 × 480 / 1000 is 9.6, rounded down.
  EXPECT_EQ(thumb.height, 9U);
  ASSERT_EQ(thumb.rgba.size(), 480U * 9U * 4U);
  EXPECT_EQ((std::array{thumb.rgba[0], thumb.rgba[1], thumb.rgba[2], thumb.rgba[3]}),
            (std::array<std::uint8_t, 4>{0x3B, 0x82, 0xF6, 0xFF}));
  QImage small(64, 48, QImage::Format_RGB32);
  small.fill(Qt::white);
  // Already narrower than 480, so it is not enlarged.
  EXPECT_EQ(thumb_image::decode(png_of(small)).width, 64U);

  // The same small picture whose header declares 8000 × 6000: not decoded.
  auto huge = png_of(small);
  // The signature takes 8 bytes and the header chunk's length and type 4 each, which puts the
  // width at 16 and the height at 20.
  put_be32(huge.data() + 16, 8000);
  put_be32(huge.data() + 20, 6000);
  // The checksum at 29 covers the 4 type bytes and 13 data bytes from 12 on. It is made to match
  // again so that a bad checksum is not what stops the decoding.
  put_be32(huge.data() + 29, crc32_of(huge.data() + 12, 17));
  EXPECT_TRUE(thumb_image::decode(huge).rgba.empty());
  // Few pixels, but a side longer than any picture the service hands over.
  put_be32(huge.data() + 16, 5000);
  // 5000 × 10 is only 50,000 pixels, against 48 million above, so a limit on the pixel count alone
  // would let it through.
  put_be32(huge.data() + 20, 10);
  put_be32(huge.data() + 29, crc32_of(huge.data() + 12, 17));
  EXPECT_TRUE(thumb_image::decode(huge).rgba.empty());
  const std::vector<std::uint8_t> text{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  // Bytes that are no picture, or none at all, give an empty result rather than an exception.
  EXPECT_TRUE(thumb_image::decode(text).rgba.empty());
  EXPECT_TRUE(thumb_image::decode({}).rgba.empty());
}

}  // namespace
}  // namespace varkel_desktop_qt
