// Copy and paste: what each clipboard message asks of the clipboard and of the active board.
#include <gtest/gtest.h>

#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using testing::lines;

// The state one clipboard test needs. A message goes through update, the returned task is printed
// as lines, and the calls made on the board pile up in session.clipboard_calls across sends.
struct Clipboard {
  varkel_base::clock::ManualClock clock{1'000.0};
  testing::FakeSession session;
  App app;

  // The clipboard arms do nothing without an active board, so one is set up front; the last test
  // takes it away again.
  Clipboard() { session.active = "b-one"; }
  Lines send(Message message) { return lines(testing::drive(app, std::move(message), UpdateContext{clock}, session)); }
  // Keeps the task itself instead of its printed lines, for a test that has to call the task's
  // continuation.
  Task task(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session); }
};

TEST(ClipboardTest, CopiesGoToTheClipboardOnlyWhenThereIsSomethingToCopy) {
  Clipboard t;
  EXPECT_EQ(t.send(Message::make<Tag::CopySelection>()), Lines{});
  t.session.copied = R"({"schema_version":1})";
  EXPECT_EQ(t.send(Message::make<Tag::CopySelection>()), Lines{R"(clipboard {"schema_version":1})"});
  EXPECT_EQ(t.send(Message::make<Tag::TextCopy>()), Lines{});
  t.session.text_selection = "two words";
  EXPECT_EQ(t.send(Message::make<Tag::TextCopy>()), Lines{"clipboard two words"});
  EXPECT_EQ(t.send(Message::make<Tag::TextCut>()), Lines{"clipboard two words"});
  // The session is asked even when it has nothing to give, hence two entries each for copying and
  // for reading the selected text. The cut makes a single call that both returns the text and
  // deletes it.
  EXPECT_EQ(t.session.clipboard_calls, (Lines{"copy", "copy", "selected text", "selected text", "cut"}));
}

TEST(ClipboardTest, ACutOnAReadOnlyBoardOnlyCopies) {
  Clipboard t;
  t.session.text_selection = "kept";
  t.session.read_only = true;
  // The text still reaches the clipboard, and the empty call list shows that nothing was deleted:
  // the fake records a cut only on a writable board.
  EXPECT_EQ(t.send(Message::make<Tag::TextCut>()), Lines{"clipboard kept"});
  EXPECT_EQ(t.session.clipboard_calls, Lines{});
}

TEST(ClipboardTest, PastesReadTheClipboardAndHandTheTextToTheBoard) {
  Clipboard t;
  EXPECT_EQ(t.send(Message::make<Tag::PasteRequest>()), Lines{"read clipboard as ClipboardPasted"});
  EXPECT_EQ(t.send(Message::make<Tag::TextPasteRequest>()), Lines{"read clipboard as TextPasted"});
  auto read = t.task(Message::make<Tag::PasteRequest>());
  // Plays the clipboard's answer by hand to see which message the text comes back in.
  const Message answer = std::get<task::ClipboardRead>(read.value()).then("{}");
  EXPECT_EQ(answer.get<Tag::ClipboardPasted>(), std::optional<std::string>("{}"));

  // No text (an image on the clipboard) or blanks: nothing.
  for (const std::optional<std::string>& text : {std::optional<std::string>(), std::optional<std::string>(" \n\t ")}) {
    EXPECT_EQ(t.send(Message::make<Tag::ClipboardPasted>(text)), Lines{});
  }
  // Text pasting is less strict than element pasting: only missing or empty text is dropped here,
  // since blanks are text too.
  for (const std::optional<std::string>& text : {std::optional<std::string>(), std::optional<std::string>("")}) {
    EXPECT_EQ(t.send(Message::make<Tag::TextPasted>(text)), Lines{});
  }
  // Checked before the real pastes below, because the list keeps growing.
  EXPECT_EQ(t.session.clipboard_calls, Lines{});
  EXPECT_EQ(t.send(Message::make<Tag::ClipboardPasted>(std::optional<std::string>("{}"))), Lines{});
  EXPECT_EQ(t.send(Message::make<Tag::TextPasted>(std::optional<std::string>(" a "))), Lines{});
  // The two spaces before the a are the record's separator and the pasted text's own blank, which
  // must survive.
  EXPECT_EQ(t.session.clipboard_calls, (Lines{"paste elements {}", "paste text  a "}));
}

TEST(ClipboardTest, WithoutABoardNothingIsReadOrWritten) {
  Clipboard t;
  t.session.active.reset();
  // There is something to copy and to cut, so only the missing board can explain the empty
  // results.
  t.session.copied = "{}";
  t.session.text_selection = "x";
  for (auto message : {Message::make<Tag::CopySelection>(), Message::make<Tag::PasteRequest>(),
                       Message::make<Tag::TextCopy>(), Message::make<Tag::TextCut>(),
                       Message::make<Tag::TextPasteRequest>(),
                       Message::make<Tag::ClipboardPasted>(std::optional<std::string>("{}")),
                       Message::make<Tag::TextPasted>(std::optional<std::string>("x"))}) {
    EXPECT_EQ(t.send(std::move(message)), Lines{});
  }
  EXPECT_EQ(t.session.clipboard_calls, Lines{});
}

}  // namespace
}  // namespace varkel_shell
