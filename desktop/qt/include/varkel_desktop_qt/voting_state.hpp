#pragma once
// What the voting panels show, as the views read it: one record per present panel under
// "setup", "invitation", "banner", "organizer" and "results". Refreshed after every run of
// messages, as the time left changes with the clock.
#include <QObject>
#include <QVariantMap>

#include <varkel_shell/app.hpp>

namespace varkel_desktop_qt {

class VotingState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap panels READ panels NOTIFY changed)

 public:
  using QObject::QObject;

  void refresh(const varkel_shell::App& app, double now_ms);
  [[nodiscard]] const QVariantMap& panels() const { return panels_; }

 Q_SIGNALS:
  void changed();

 private:
  QVariantMap panels_;
};

}  // namespace varkel_desktop_qt
