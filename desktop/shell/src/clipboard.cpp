#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

Task write_if_any(std::optional<std::string> text) {
  return text ? Task::clipboard_write(std::move(*text)) : Task::none();
}

}  // namespace

Task clipboard(const Message& message, BoardSession& session) {
  // The paste goes to the board active when the clipboard's text arrives.
  if (!session.active_board()) return Task::none();
  switch (message.tag()) {
    case Tag::CopySelection:
      return write_if_any(session.copy_selection());
    case Tag::PasteRequest:
      return Task::clipboard_read(
          [](std::optional<std::string> text) { return Message::make<Tag::ClipboardPasted>(std::move(text)); });
    case Tag::ClipboardPasted:
      if (const auto& text = message.get<Tag::ClipboardPasted>(); text && !trim_blanks(*text).empty()) {
        session.paste_elements(*text);
      }
      break;
    case Tag::TextCopy:
      return write_if_any(session.selected_text());
    case Tag::TextCut:
      return write_if_any(session.cut_text());
    case Tag::TextPasteRequest:
      return Task::clipboard_read(
          [](std::optional<std::string> text) { return Message::make<Tag::TextPasted>(std::move(text)); });
    case Tag::TextPasted:
      if (const auto& text = message.get<Tag::TextPasted>(); text && !text->empty()) session.paste_text(*text);
      break;
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
