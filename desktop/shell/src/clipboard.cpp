/*
 * Carries out copy, cut and paste for whole elements and for text being edited. Copying takes text
 * from the session and writes it to the clipboard, while pasting needs two messages: a request
 * starts the read, and a second message brings the text back to be inserted.
 */
#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

// With no text the clipboard keeps what it held, instead of being overwritten with an empty
// string.
Task write_if_any(std::optional<std::string> text) {
  return text ? Task::clipboard_write(std::move(*text)) : Task::none();
}

// Nothing is copied, read or pasted without an active board when the task runs; a paste goes
// to the board active when the clipboard's text arrives.
template <class F>
Task on_active_board(F act) {
  return Task::board([act = std::move(act)](BoardSession& session) {
    return session.active_board() ? act(session) : Task::none();
  });
}

}  // namespace

Task clipboard(const Message& message) {
  switch (message.tag()) {
    case Tag::CopySelection:
      return on_active_board([](BoardSession& session) { return write_if_any(session.copy_selection()); });
    case Tag::PasteRequest:
      return on_active_board([](BoardSession&) {
        return Task::clipboard_read(
            [](std::optional<std::string> text) { return Message::make<Tag::ClipboardPasted>(std::move(text)); });
      });
    case Tag::ClipboardPasted:
      // Text made only of blanks is dropped for elements, but the original text is passed on
      // untrimmed.
      if (const auto& text = message.get<Tag::ClipboardPasted>(); text && !trim_blanks(*text).empty()) {
        return on_active_board([text = *text](BoardSession& session) {
          session.paste_elements(text);
          return Task::none();
        });
      }
      break;
    case Tag::TextCopy:
      return on_active_board([](BoardSession& session) { return write_if_any(session.selected_text()); });
    case Tag::TextCut:
      return on_active_board([](BoardSession& session) { return write_if_any(session.cut_text()); });
    case Tag::TextPasteRequest:
      return on_active_board([](BoardSession&) {
        return Task::clipboard_read(
            [](std::optional<std::string> text) { return Message::make<Tag::TextPasted>(std::move(text)); });
      });
    case Tag::TextPasted:
      // Only empty text is dropped here: a single space or line break is a valid paste into text,
      // unlike the element paste above.
      if (const auto& text = message.get<Tag::TextPasted>(); text && !text->empty()) {
        return on_active_board([text = *text](BoardSession& session) {
          session.paste_text(text);
          return Task::none();
        });
      }
      break;
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
