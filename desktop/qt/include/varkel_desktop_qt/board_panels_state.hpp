#pragma once
// What the board screen's panels show, as the views read it: the active board's countdown
// overlay under "timer" (absent while hidden). Refreshed after every run of messages, as the
// time left changes with the clock.
#include <QObject>
#include <QVariantMap>

#include <varkel_shell/app.hpp>

namespace varkel_desktop_qt {

class BoardPanelsState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap timer READ timer NOTIFY timerChanged)

 public:
  using QObject::QObject;

  void refresh(const varkel_shell::App& app, double now_ms);
  [[nodiscard]] const QVariantMap& timer() const { return timer_; }

 Q_SIGNALS:
  void timerChanged();

 private:
  QVariantMap timer_;
};

}  // namespace varkel_desktop_qt
