// A 1280 x 720 clip of 30 frames a second played for its 2 s in a 1280 x 720 window on the X
// server (run under Xvfb), decoded by ffmpeg from a local web server, over a board: each new
// picture from the tick that takes it to the swap that shows it, against a frame of the unchanged
// board (medians); and the textures made against the pictures shown. The board stands as the
// window-sized picture the board surface shows, so that its idle frame draws what a board's does.
//   desktop video_play_1280x720 fps=30 shown_ms=<t> idle_ms=<t> ratio=<shown_ms/idle_ms>
//     uploads=<n> frames=<n>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "bench_timing.hpp"

#include <varkel_desktop_media/audio_output.hpp>
#include <varkel_desktop_media/decoders.hpp>
#include <varkel_desktop_media/video.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/shell_state.hpp>
#include <varkel_desktop_qt/video_state.hpp>
#include <varkel_desktop_qt/video_surface.hpp>
#include <varkel_desktop_qt/views.hpp>
#include <varkel_utils/net/static_server.hpp>

namespace {

using varkel_desktop_bench::Clock;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;
using varkel_desktop_bench::spin_until;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kIdleSamples = 30;
constexpr float kSeconds = 2.0f;
// Shorter than the 33.3 ms a picture of a 30 fps clip lasts, so about two ticks fall on each
// picture and the loop below must tell a new picture from a repeated one.
constexpr auto kTick = std::chrono::milliseconds(16);

}  // namespace

int main(int argc, char** argv) {
  // A backend already named in the environment wins; the default has to be set before the window
  // starts its renderer, which reads the variable.
  if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) qputenv("QSG_RHI_BACKEND", "opengl");
  QGuiApplication application(argc, argv);

  const auto root = std::filesystem::temp_directory_path() / "varkel-bench-video-play";
  std::filesystem::create_directories(root);
  // The folder name is fixed and the folder stays after the run, so -y lets ffmpeg overwrite an
  // earlier clip instead of asking.
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=2 -f lavfi -i "
                           "sine=frequency=440:duration=2 -shortest " +
                           (root / "clip.avi").string();
  const std::string board = "ffmpeg -v error -y -f lavfi -i testsrc=size=1280x720 -frames:v 1 " + (root / "board.png").string();
  if (std::system(make.c_str()) != 0 || std::system(board.c_str()) != 0) {
    std::fprintf(stderr, "desktop_bench_video_play: ffmpeg could not make the clip\n");
    return 1;
  }
  auto server = varkel_utils::net::static_server::StaticServer::start(root);
  if (!server) {
    std::fprintf(stderr, "desktop_bench_video_play: no web server\n");
    return 1;
  }

  varkel_desktop_qt::WallClock clock;
  varkel_desktop_media::FfmpegDecoders decoders;
  varkel_desktop_media::QtAudioOutputs outputs;
  // Declared after the clock, decoders and outputs it is given and before the state that is given
  // it, so destruction in reverse order takes the state first and the player before its inputs.
  varkel_desktop_media::video::Player player(decoders, outputs, clock);
  varkel_desktop_qt::VideoState state(player);
  varkel_shell::App app;
  varkel_desktop_qt::Shell shell([](varkel_shell::Message) {});
  QQmlEngine engine;
  varkel_desktop_qt::install_views(engine, shell);
  QQuickWindow window;
  window.resize(kWidth, kHeight);
  QQmlComponent board_component(&engine);
  board_component.setData("import QtQuick\nImage {}", QUrl());
  auto* board_picture = qobject_cast<QQuickItem*>(board_component.createWithInitialProperties(
      {{QStringLiteral("source"), QUrl::fromLocalFile(QString::fromStdString((root / "board.png").string()))}}));
  if (board_picture == nullptr) {
    std::fprintf(stderr, "desktop_bench_video_play: %s\n", board_component.errorString().toStdString().c_str());
    return 1;
  }
  // This sets only the visual parent, not the owner, hence the delete at the end. The video layer
  // is added to the same parent later and so draws over the board.
  board_picture->setParentItem(window.contentItem());
  board_picture->setSize(QSizeF(kWidth, kHeight));
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Varkel/VideoLayer.qml")));
  // The state is passed as an initial property so that the layer's bindings have it from their
  // first evaluation.
  auto* layer = qobject_cast<QQuickItem*>(
      component.createWithInitialProperties({{QStringLiteral("videoState"), QVariant::fromValue(&state)}}));
  if (layer == nullptr) {
    std::fprintf(stderr, "desktop_bench_video_play: %s\n", component.errorString().toStdString().c_str());
    return 1;
  }
  layer->setParentItem(window.contentItem());
  layer->setSize(QSizeF(kWidth, kHeight));
  int swaps = 0;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swaps] { ++swaps; }, Qt::DirectConnection);
  window.show();
  // Waits for a swap later than the count the caller read: with 7 read, it ends once the count is
  // 8.
  const auto swapped = [&](int before) { return spin_until([&] { return swaps > before; }); };
  if (!swapped(0)) return 1;

  // Timed before play is called, so no video work falls into the idle frames.
  std::vector<double> idle;
  for (int i = 0; i < kIdleSamples; ++i) {
    const int before = swaps;
    const auto start = Clock::now();
    // An unchanged scene is not redrawn by itself; without this request there might be no swap to
    // wait for.
    window.update();
    if (!swapped(before)) return 1;
    idle.push_back(ms_between(start, Clock::now()));
  }

  const std::array<float, 4> card{0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight)};
  player.play(1, server.value()->origin() + "/clip.avi", kSeconds);
  std::vector<double> shown;
  std::uint64_t number = 0;
  // Bounds the loop should the player stay active long after the 2 s clip.
  const auto until = Clock::now() + std::chrono::minutes(1);
  while (player.active_entity() && Clock::now() < until) {
    // Taken before the player advances, so a sample covers taking the picture, refreshing the
    // state and drawing.
    const auto tick = Clock::now();
    player.advance();
    // The player is asked again because advancing may have ended the clip; the state then gets no
    // card.
    state.refresh(app, player.active_entity() ? std::optional(card) : std::nullopt);
    const auto& picture = player.picture();
    // Only a changed number is timed: ticks that find pictures 1, 1, 2 add two samples.
    if (picture && picture->number != number) {
      number = picture->number;
      const int before = swaps;
      if (!swapped(before)) return 1;
      shown.push_back(ms_between(tick, Clock::now()));
    }
    // Waits out the rest of the tick, counted from its start: after a 10 ms swap 6 ms remain,
    // after a 20 ms one none.
    spin_until([&] { return Clock::now() >= tick + kTick; });
  }
  if (shown.empty()) {
    std::fprintf(stderr, "desktop_bench_video_play: no picture shown\n");
    return 1;
  }
  const auto* surface = layer->findChild<varkel_desktop_qt::VideoSurface*>(QStringLiteral("videoSurface"));
  const double shown_ms = median(shown);
  const double idle_ms = median(idle);
  // The frames figure is the number of timed pictures, so any the player passed over between ticks
  // are not in it.
  std::printf("desktop video_play_1280x720 fps=30 shown_ms=%.3f idle_ms=%.3f ratio=%.3f uploads=%llu frames=%zu\n",
              shown_ms, idle_ms, shown_ms / idle_ms, static_cast<unsigned long long>(surface->uploads()), shown.size());
  // Both items go while the window, the engine and the state they use still exist, as those locals
  // are destroyed only when main returns.
  delete layer;
  delete board_picture;
  return 0;
}
