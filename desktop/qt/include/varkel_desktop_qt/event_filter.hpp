#pragma once
// The main window's events that become messages whatever item handles them: Tab and Shift+Tab
// (consumed, so that focus moves once, by the message's task), Escape outside text (which gives
// up the tool and its popup), pointer moves and resizes. Other windows, such as a file dialog's,
// keep their events: their sizes, positions and keys are not the main window's.
#include <functional>

#include <QObject>

#include <varkel_shell/message.hpp>

class QWindow;

namespace varkel_desktop_qt {

class EventFilter final : public QObject {
  Q_OBJECT

 public:
  // `board_edits_text` says whether the board takes Escape itself, to end a text edit.
  EventFilter(const QWindow* window, std::function<void(varkel_shell::Message)> post,
              std::function<bool()> board_edits_text, QObject* parent = nullptr)
      : QObject(parent), window_(window), post_(std::move(post)), board_edits_text_(std::move(board_edits_text)) {}

  // Consumes the Tab keys of the main window; everything else passes on.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const QWindow* window_;
  std::function<void(varkel_shell::Message)> post_;
  std::function<bool()> board_edits_text_;
};

}  // namespace varkel_desktop_qt
