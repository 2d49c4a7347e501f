// The colour section with its picker open in a 1280 x 720 window on the X server (run under
// Xvfb): each of 200 pointer moves of a drag on the saturation-value square goes out as its
// message, comes back as the section's new colour and is timed to the swap that shows it,
// against a frame of the unchanged window (medians).
//   desktop color_picker drag_moves=200 frame_ms=<t> idle_frame_ms=<t> ratio=<frame_ms/idle_frame_ms>
#include <cstdio>
#include <vector>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "bench_timing.hpp"
#include "bench_window.hpp"

#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/views.hpp>
#include <varkel_shell/colors.hpp>

namespace {

using varkel_desktop_bench::Clock;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;

// Every wait in the drag must see its own frame, so the move count is also the exact number of
// timed samples, and the press adds one more report that is not timed.
constexpr int kMoves = 200;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kHue = 200.0F;

// Builds the value assigned to the section's colors property. The hex text is computed from the
// same hue, saturation and value as the numeric entries, so the parts of one state agree with each
// other.
QVariantMap picker_state(float saturation, float value) {
  return QVariantMap{{"recent", QStringList{"#123456", "#ABCDEF"}},
                     {"custom", QStringList{"#654321"}},
                     {"pickerOpen", true},
                     {"hue", kHue},
                     {"saturation", saturation},
                     {"value", value},
                     {"hexInput", QString::fromStdString(varkel_shell::colors::hsv_to_hex(kHue, saturation, value))}};
}

// Delivers the event synchronously: its handlers have run by the time this returns. The button is
// the one whose state changed and held is what remains down afterwards, so a press passes left and
// left, a drag move none and left, and a release left and none.
void mouse(QQuickWindow& window, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, at, window.mapToGlobal(at), button, held, Qt::NoModifier);
  QGuiApplication::sendEvent(&window, &event);
}

}  // namespace

int main(int argc, char** argv) {
  // A backend chosen in the environment wins; the default has to be in place before the window's
  // scene graph starts.
  if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) qputenv("QSG_RHI_BACKEND", "opengl");
  QGuiApplication application(argc, argv);
  varkel_desktop_qt::use_compiled_in_fonts();

  varkel_desktop_bench::SwapWindow shown;
  if (!shown.show(kWidth, kHeight)) {
    std::fprintf(stderr, "desktop_bench_color_picker: the window never showed\n");
    return 1;
  }

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // Declared ahead of the shell because its callback captures it by reference. It stays null while
  // the component is being created, and the callback skips messages until then.
  QQuickItem* section = nullptr;
  int reports = 0;
  // The state's part of the round trip: the reported pair becomes the section's colour.
  varkel_desktop_qt::Shell shell([&](varkel_shell::Message message) {
    // Messages are told apart by payload alone: one carrying a Vec2 is taken as a saturation and
    // value pair, and others are ignored. Setting the property here closes the loop within the
    // handling of the message.
    if (const auto* sv = std::get_if<varkel_shell::Vec2>(&message.payload()); sv != nullptr && section != nullptr) {
      ++reports;
      section->setProperty("colors", picker_state(sv->x, sv->y));
    }
  });
  varkel_desktop_qt::install_views(engine, shell);
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Varkel\n"
                    "ColorSection { x: 40; y: 40; tag: \"SelFillColor\"; current: \"#E91E63\"\n"
                    "  palette: [\"none\", \"#FFEB3B\", \"#FFC107\", \"#FF9800\", \"#E91E63\", \"#FF5722\", \"#4CAF50\",\n"
                    "            \"#8BC34A\", \"#00BCD4\", \"#2196F3\", \"#3F51B5\", \"#9C27B0\", \"#795548\", \"#607D8B\",\n"
                    "            \"#9E9E9E\", \"#000000\", \"#FFFFFF\"] }\n",
                    QUrl(QStringLiteral("qrc:/bench/Picker.qml")));
  section = qobject_cast<QQuickItem*>(component.create());
  if (section == nullptr) {
    std::fprintf(stderr, "desktop_bench_color_picker: %s\n", component.errorString().toStdString().c_str());
    return 1;
  }
  // The picker's state is set before the section joins the window, so the first frame already
  // includes the open picker.
  section->setProperty("colors", picker_state(0.5F, 0.5F));
  int before = shown.swaps();
  section->setParentItem(shown.window.contentItem());
  if (!shown.swapped_after(before)) return 1;
  const auto* square = section->findChild<QQuickItem*>(QStringLiteral("square"));
  if (square == nullptr) return 1;
  const auto at = [&](int i) {
    // Steps wrap inside the square, with x from 5 to 184 and y from 5 to 134. Move 1 lands on (12,
    // 8) and move 26 on (7, 83), since 182 wraps to 2. Neighbouring points always differ, so no
    // move repeats the previous colour.
    return square->mapToScene(QPointF(5 + (i * 7) % 180, 5 + (i * 3) % 130));
  };

  // Idle: a frame asked for with nothing changed.
  std::vector<double> idle;
  for (int i = 0; i < kMoves; ++i) {
    before = shown.swaps();
    const auto start = Clock::now();
    // An unchanged scene asks for no frame by itself, so without this request the wait below would
    // have nothing to see.
    shown.window.update();
    if (!shown.swapped_after(before)) return 1;
    idle.push_back(ms_between(start, Clock::now()));
  }

  std::vector<double> frames;
  mouse(shown.window, QEvent::MouseButtonPress, at(0), Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= kMoves; ++i) {
    before = shown.swaps();
    const auto start = Clock::now();
    mouse(shown.window, QEvent::MouseMove, at(i), Qt::NoButton, Qt::LeftButton);
    if (!shown.swapped_after(before)) return 1;
    frames.push_back(ms_between(start, Clock::now()));
  }
  mouse(shown.window, QEvent::MouseButtonRelease, at(kMoves), Qt::LeftButton, Qt::NoButton);
  // The 200 moves and the press must give 201 reports. A lost or doubled report would mean that
  // some timed frames did not show exactly one new colour, so the medians are not printed.
  if (reports != kMoves + 1) {
    std::fprintf(stderr, "desktop_bench_color_picker: %d reports for %d moves and the press\n", reports, kMoves);
    return 1;
  }
  const double frame_ms = median(frames);
  const double idle_ms = median(idle);
  std::printf("desktop color_picker drag_moves=%d frame_ms=%.2f idle_frame_ms=%.2f ratio=%.3f\n", kMoves, frame_ms,
              idle_ms, frame_ms / idle_ms);
  // Setting the parent item gave the section a place in the scene but no owner, so it is deleted
  // here, while the engine and the window still exist.
  delete section;
  return 0;
}
