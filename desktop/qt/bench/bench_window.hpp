#pragma once
// The window a view benchmark draws in on the X server: shown white at a size, counting the
// frames it has swapped, and a pointer move delivered to it as the system would; and the views
// made in it.
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <varkel_desktop_qt/shell_state.hpp>
#include <varkel_desktop_qt/views.hpp>

#include "bench_timing.hpp"

namespace varkel_desktop_bench {

class SwapWindow {
 public:
  // False when the window never showed its first frame.
  bool show(int width, int height) {
    window.resize(width, height);
    window.setColor(Qt::white);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] { ++swaps_; }, Qt::DirectConnection);
    window.show();
    return spin_until([&] { return window.isExposed(); }) && swapped_after(swaps() - 1);
  }
  [[nodiscard]] int swaps() const { return swaps_.load(); }
  // Runs the event loop until a frame after `before` swapped; false after a minute.
  bool swapped_after(int before) {
    return spin_until([&] { return swaps_.load() > before; });
  }
  void move_pointer(QPointF to) {
    QMouseEvent move(QEvent::MouseMove, to, window.mapToGlobal(to), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QGuiApplication::sendEvent(&window, &move);
  }

  QQuickWindow window;

 private:
  std::atomic<int> swaps_{0};
};

// The views' engine with a shell whose messages go nowhere.
class Views {
 public:
  Views() {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    varkel_desktop_qt::install_views(engine, shell_);
  }
  // A screen of the module (its file's name) made over the window's content at the window's
  // size, reading the state; none (with the component's error under the program's name) when
  // it could not be made. It goes before the engine; the state must outlive the views.
  QQuickItem* show(SwapWindow& shown, const char* file, varkel_desktop_qt::ShellState& state, const char* program) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Varkel/") + QString::fromUtf8(file)));
    auto* view = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("shellState"), QVariant::fromValue(&state)},
         {QStringLiteral("width"), shown.window.width()},
         {QStringLiteral("height"), shown.window.height()}}));
    if (view == nullptr) {
      std::fprintf(stderr, "%s: %s\n", program, component.errorString().toStdString().c_str());
      return nullptr;
    }
    view->setParentItem(shown.window.contentItem());
    made_.emplace_back(view);
    return view;
  }

  QQmlEngine engine;

 private:
  varkel_desktop_qt::Shell shell_{[](varkel_shell::Message) {}};
  std::vector<std::unique_ptr<QQuickItem>> made_;
};

}  // namespace varkel_desktop_bench
