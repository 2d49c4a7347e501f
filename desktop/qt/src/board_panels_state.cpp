#include <varkel_desktop_qt/board_panels_state.hpp>

#include <QString>
#include <QStringList>

#include <varkel_shell/timer.hpp>

namespace varkel_desktop_qt {

namespace {

using varkel_shell::TimerControl;
using varkel_shell::TimerStatus;

QString control_name(TimerControl control) {
  switch (control) {
    case TimerControl::Minus: return QStringLiteral("minus");
    case TimerControl::Label: return QStringLiteral("label");
    case TimerControl::Plus: return QStringLiteral("plus");
    case TimerControl::Divider: return QStringLiteral("divider");
    case TimerControl::Chip10Min: return QStringLiteral("chip10m");
    case TimerControl::Chip5Min: return QStringLiteral("chip5m");
    case TimerControl::Chip3Min: return QStringLiteral("chip3m");
    case TimerControl::Add30Sec: return QStringLiteral("add30s");
    case TimerControl::Add1Min: return QStringLiteral("add1m");
    case TimerControl::Add5Min: return QStringLiteral("add5m");
    case TimerControl::Stop: return QStringLiteral("stop");
    case TimerControl::StartPause: return QStringLiteral("startPause");
    case TimerControl::Close: return QStringLiteral("close");
  }
  return {};
}

QVariantMap timer_of(const varkel_shell::Timer& timer, double now_ms) {
  const auto view = varkel_shell::timer_view(timer, now_ms);
  QStringList controls;
  for (const auto control : view.controls) controls.push_back(control_name(control));
  return {{"label", QString::fromStdString(view.label)},
          {"warning", view.warning},
          {"running", timer.status == TimerStatus::Running},
          {"controls", controls},
          {"fillWeight", static_cast<int>(view.fill_weight)},
          {"restWeight", static_cast<int>(view.rest_weight)},
          {"fillAlpha", static_cast<double>(view.fill_alpha)}};
}

}  // namespace

void BoardPanelsState::refresh(const varkel_shell::App& app, double now_ms) {
  const auto& tabs = app.tabs;
  const auto board = app.active_tab < tabs.size() ? tabs[app.active_tab].board_id : std::nullopt;
  const auto timer = board ? app.timers.find(*board) : app.timers.end();
  auto next = timer != app.timers.end() && timer->second.shown ? timer_of(timer->second, now_ms) : QVariantMap();
  if (next == timer_) return;
  timer_ = std::move(next);
  Q_EMIT timerChanged();
}

}  // namespace varkel_desktop_qt
