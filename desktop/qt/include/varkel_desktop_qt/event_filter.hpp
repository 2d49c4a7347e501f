#pragma once
// The window's events that become messages whatever widget handles them: Tab and Shift+Tab
// (consumed, so that focus moves once, by the message's task), pointer moves and resizes.
#include <functional>

#include <QObject>

#include <varkel_shell/message.hpp>

namespace varkel_desktop_qt {

class EventFilter final : public QObject {
  Q_OBJECT

 public:
  explicit EventFilter(std::function<void(varkel_shell::Message)> post, QObject* parent = nullptr)
      : QObject(parent), post_(std::move(post)) {}

 // Consumes the Tab keys of a window; everything else passes on.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(varkel_shell::Message)> post_;
};

}  // namespace varkel_desktop_qt
