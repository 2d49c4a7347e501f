#pragma once
// The window a view benchmark draws in on the X server: shown white at a size, counting the
// frames it has swapped, and a pointer move delivered to it as the system would.
#include <atomic>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>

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

}  // namespace varkel_desktop_bench
