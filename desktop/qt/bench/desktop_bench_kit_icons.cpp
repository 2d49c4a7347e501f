// A tool bar of 40 tinted icon buttons in a 1280 x 720 window on the X server (run under Xvfb):
// the first frame that shows it, its icons drawn from their SVGs, against a frame after the
// pointer moved onto another button (median of 20), which draws no SVG again.
//   desktop kit_icons icons=40 first_ms=<t> again_ms=<t> ratio=<again_ms/first_ms>
#include <cstdio>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "bench_timing.hpp"
#include "bench_window.hpp"

#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/views.hpp>
#include <varkel_shell/icon.hpp>

namespace {

using varkel_desktop_bench::Clock;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;

constexpr int kIcons = 40;
constexpr int kSamples = 20;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The tool bar: one button for each of the first 40 icons, in two rows of 20.
QByteArray toolbar() {
  std::string names;
  for (int i = 0; i < kIcons; ++i) {
    if (i > 0) names += ", ";
    names += '"' + std::string(varkel_shell::kIcons[static_cast<std::size_t>(i)].name) + '"';
  }
  return QByteArray::fromStdString(
      "import QtQuick\nimport Varkel\n"
      "Grid { x: 8; y: 8; columns: 20; spacing: 2\n"
      "  Repeater { model: [" + names + "]\n"
      "    TbIconButton { required property string modelData; iconName: modelData; tag: \"Tick\" } } }\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) qputenv("QSG_RHI_BACKEND", "opengl");
  QGuiApplication application(argc, argv);
  varkel_desktop_qt::use_compiled_in_fonts();

  varkel_desktop_bench::SwapWindow shown;
  if (!shown.show(kWidth, kHeight)) {
    std::fprintf(stderr, "desktop_bench_kit_icons: the window never showed\n");
    return 1;
  }

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  varkel_desktop_qt::Shell shell([](varkel_shell::Message) {});
  auto* icons = varkel_desktop_qt::install_views(engine, shell);
  QQmlComponent component(&engine);
  component.setData(toolbar(), QUrl(QStringLiteral("qrc:/bench/Toolbar.qml")));

  // The tool bar made and shown: each icon's SVG drawn in its colour on the way.
  int before = shown.swaps();
  const auto start = Clock::now();
  auto* bar = qobject_cast<QQuickItem*>(component.create());
  if (bar == nullptr) {
    std::fprintf(stderr, "desktop_bench_kit_icons: %s\n", component.errorString().toStdString().c_str());
    return 1;
  }
  bar->setParentItem(shown.window.contentItem());
  if (!shown.swapped_after(before)) return 1;
  const double first_ms = ms_between(start, Clock::now());
  const auto drawn = icons->renders();

  // The pointer onto one button, then another: only their backgrounds change.
  std::vector<double> again;
  for (int i = 0; i < kSamples; ++i) {
    const auto* button = bar->childItems().at(i % kIcons);
    before = shown.swaps();
    const auto hover_start = Clock::now();
    shown.move_pointer(button->mapToScene(QPointF(button->width() / 2, button->height() / 2)));
    if (!shown.swapped_after(before)) return 1;
    again.push_back(ms_between(hover_start, Clock::now()));
  }
  if (drawn != kIcons || icons->renders() != drawn) {
    std::fprintf(stderr, "desktop_bench_kit_icons: %zu SVG drawings for %d icons, %zu after the hovers\n", drawn,
                 kIcons, icons->renders());
    return 1;
  }
  const double again_ms = median(again);
  std::printf("desktop kit_icons icons=%d first_ms=%.2f again_ms=%.2f ratio=%.3f\n", kIcons, first_ms, again_ms,
              again_ms / first_ms);
  delete bar;
  return 0;
}
