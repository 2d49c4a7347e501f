#include <varkel_desktop_qt/event_filter.hpp>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWindow>

namespace varkel_desktop_qt {

using varkel_shell::Message;
using varkel_shell::Tag;

namespace {

// A text field with the focus takes Escape as its own.
bool typing_into(const QObject* focus) {
  return focus != nullptr && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit"));
}

}  // namespace

bool EventFilter::eventFilter(QObject* watched, QEvent* event) {
  // The window passes its events on to its items, which this filter would see again; a dialog's
  // windows are not the main window.
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
        post_(Message::make<Tag::FocusPrevious>());
        return true;
      }
      if (key->key() == Qt::Key_Tab) {
        post_(Message::make<Tag::FocusNext>());
        return true;
      }
      // The tool is given up and its popup closed whichever control has the focus (often the
      // tool's own button, which opened the popup); the key still reaches that control, and the
      // board cancels what it drags.
      if (key->key() == Qt::Key_Escape && !typing_into(window_->focusObject()) && !board_edits_text_()) {
        post_(Message::make<Tag::CancelTool>());
      }
      return false;
    }
    case QEvent::MouseMove: {
      const auto position = static_cast<QMouseEvent*>(event)->position();
      post_(Message::make<Tag::PointerMoved>(
          varkel_shell::Vec2{static_cast<float>(position.x()), static_cast<float>(position.y())}));
      return false;
    }
    case QEvent::Resize: {
      const auto size = static_cast<QResizeEvent*>(event)->size();
      post_(Message::make<Tag::WindowResized>(
          varkel_shell::Size{static_cast<float>(size.width()), static_cast<float>(size.height())}));
      return false;
    }
    default:
      return false;
  }
}

}  // namespace varkel_desktop_qt
