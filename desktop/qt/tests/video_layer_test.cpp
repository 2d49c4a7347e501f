// The video layer drawn offscreen: the playing picture stretched over its card, a texture made
// only for a new picture, and the control bar placed along the card's bottom edge, taking the
// presses it gets.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <varkel_desktop_media/testing/fakes.hpp>
#include <varkel_desktop_media/video.hpp>
#include <varkel_desktop_qt/shell_state.hpp>
#include <varkel_desktop_qt/video_state.hpp>
#include <varkel_desktop_qt/video_surface.hpp>
#include <varkel_desktop_qt/views.hpp>

namespace varkel_desktop_qt {
namespace {

using varkel_desktop_media::ffmpeg_run::Frame;

Frame solid(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> rgb, float timestamp) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t i = 0; i < width * height; ++i) bytes.insert(bytes.end(), rgb.begin(), rgb.end());
  return Frame{std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), timestamp, width, height};
}

bool near(QColor colour, int r, int g, int b) {
  return std::abs(colour.red() - r) <= 2 && std::abs(colour.green() - g) <= 2 && std::abs(colour.blue() - b) <= 2;
}

struct VideoLayerTest : ::testing::Test {
  varkel_desktop_media::testing::FakeDecoders decoders;
  varkel_desktop_media::testing::FakeOutputs outputs;
  varkel_base::clock::ManualClock clock;
  varkel_desktop_media::video::Player player{decoders, outputs, clock};
  VideoState state{player};
  varkel_shell::App app;
  std::vector<varkel_shell::Message> sent;
  Shell shell{[this](varkel_shell::Message message) { sent.push_back(std::move(message)); }};
  QQmlEngine engine;
  QQuickWindow window;
  QQuickItem* layer = nullptr;

  void SetUp() override {
    outputs.device = false;
    install_views(engine, shell);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Varkel/VideoLayer.qml")));
    layer = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("videoState"), QVariant::fromValue(&state)}}));
    ASSERT_NE(layer, nullptr) << component.errorString().toStdString();
    layer->setParentItem(window.contentItem());
    layer->setSize({400, 300});
    window.resize(400, 300);
    window.show();
  }
  void TearDown() override { delete layer; }

  // One tick: the frame step, then the state the views read.
  void tick(std::array<float, 4> rect) {
    player.advance();
    state.refresh(app, rect);
  }
  VideoSurface* surface() const { return layer->findChild<VideoSurface*>(QStringLiteral("videoSurface")); }
};

TEST_F(VideoLayerTest, ThePictureFillsTheCardAndANewOneMakesANewTexture) {
  player.play(9, "https://media.example/red.mp4", 10.0f);
  decoders.videos.back()->send(solid(4, 2, {255, 0, 0}, 0.0f));
  tick({40, 30, 200, 100});
  ASSERT_TRUE(state.active());
  const QImage red = window.grabWindow();
  // The bar covers the card's bottom 18 pixels.
  for (const QPoint at : {QPoint(41, 31), QPoint(140, 80), QPoint(238, 110)}) {
    EXPECT_TRUE(near(red.pixelColor(at), 255, 0, 0)) << at.x() << "," << at.y();
  }
  EXPECT_FALSE(near(red.pixelColor(20, 20), 255, 0, 0));
  EXPECT_EQ(surface()->uploads(), 1u);
  // The same picture drawn again after a move: no new texture.
  tick({50, 30, 200, 100});
  (void)window.grabWindow();
  EXPECT_EQ(surface()->uploads(), 1u);
  // A picture of another size.
  clock.advance(100.0);
  decoders.videos.back()->send(solid(8, 6, {0, 0, 255}, 0.04f));
  tick({50, 30, 200, 100});
  const QImage blue = window.grabWindow();
  EXPECT_TRUE(near(blue.pixelColor(150, 60), 0, 0, 255));
  EXPECT_EQ(surface()->uploads(), 2u);
}

TEST_F(VideoLayerTest, TheBarSitsOnTheCardsBottomEdgeAndTakesItsPresses) {
  player.play(9, "https://media.example/red.mp4", 100.0f);
  decoders.videos.back()->send(solid(4, 2, {255, 0, 0}, 0.0f));
  tick({40, 30, 200, 300});
  auto* bar = layer->findChild<QQuickItem*>(QStringLiteral("videoBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->position(), QPointF(40, 297));
  EXPECT_EQ(bar->size(), QSizeF(200, 33));
  EXPECT_EQ(state.label(), QStringLiteral("0:00 / 1:40"));
  (void)window.grabWindow();
  // A press between the bar's controls is the bar's, answered by a tick.
  auto* time = layer->findChild<QQuickItem*>(QStringLiteral("videoTime"));
  const QPointF at = time->mapToScene({time->width() + 1, time->height() / 2});
  QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &press);
  EXPECT_TRUE(press.isAccepted());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].tag(), varkel_shell::Tag::Tick);
  // The play button sends its message.
  auto* play = layer->findChild<QQuickItem*>(QStringLiteral("videoPlayPause"));
  QMetaObject::invokeMethod(play, "clicked");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].tag(), varkel_shell::Tag::VideoTogglePause);
  // No video of the active board: no layer.
  player.stop();
  state.refresh(app, std::array{40.0f, 30.0f, 200.0f, 300.0f});
  EXPECT_FALSE(layer->isVisible());
}

}  // namespace
}  // namespace varkel_desktop_qt
