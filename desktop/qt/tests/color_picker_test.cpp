// The picker's square and hue bar in a window on the offscreen platform: what a press and a
// drag report, and that a release ends the drag wherever it happens. Their colours are drawn
// only by a hardware renderer: the kit gallery checks them under a virtual X server.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>

#include <varkel_desktop_qt/color_picker.hpp>

namespace varkel_desktop_qt {
namespace {

using varkel_shell::Message;
using varkel_shell::Tag;

// A 190 x 140 square at (20, 10) and a 190 x 14 bar at (20, 160) in a 300 x 200 window.
class ColorPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(300, 200);
    square = new SvSquare(window.contentItem());
    square->setPosition({20, 10});
    square->setSize({190, 140});
    square->set_shell(&shell);
    bar = new HueBar(window.contentItem());
    bar->setPosition({20, 160});
    bar->setSize({190, 14});
    bar->set_shell(&shell);
    window.show();
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, window.mapToGlobal(at), button, held, Qt::NoModifier);
    QGuiApplication::sendEvent(&window, &event);
  }
  void press(QPointF at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
  void move(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
  void release(QPointF at) { mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
  [[nodiscard]] varkel_shell::Vec2 sv(std::size_t i) const {
    EXPECT_EQ(sent.at(i).tag(), Tag::SelCustomSv);
    return std::get<varkel_shell::Vec2>(sent.at(i).payload());
  }
  [[nodiscard]] float hue(std::size_t i) const {
    EXPECT_EQ(sent.at(i).tag(), Tag::SelCustomHue);
    return std::get<float>(sent.at(i).payload());
  }

  std::vector<Message> sent;
  Shell shell{[this](Message message) { sent.push_back(std::move(message)); }};
  QQuickWindow window;
  SvSquare* square = nullptr;
  HueBar* bar = nullptr;
};

TEST_F(ColorPicker, APressReportsAtOnceAndADragIsPinnedToTheEdges) {
  press({20 + 95, 10 + 70});
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_FLOAT_EQ(sv(0).x, 0.5F);
  EXPECT_FLOAT_EQ(sv(0).y, 0.5F);
  EXPECT_TRUE(square->dragging());
  move({20 + 190, 10 + 300});
  move({-50, -50});
  ASSERT_EQ(sent.size(), 3U);
  EXPECT_FLOAT_EQ(sv(1).x, 1.0F);
  EXPECT_FLOAT_EQ(sv(1).y, 0.0F);
  EXPECT_FLOAT_EQ(sv(2).x, 0.0F);
  EXPECT_FLOAT_EQ(sv(2).y, 1.0F);
  // Released outside: the drag ends and nothing more is reported.
  release({290, 190});
  EXPECT_FALSE(square->dragging());
  move({20 + 95, 10 + 70});
  EXPECT_EQ(sent.size(), 3U);
  EXPECT_EQ(square->cursor().shape(), Qt::CrossCursor);
}

TEST_F(ColorPicker, TheHueBarRunsFromZeroTo360) {
  press({20 + 19, 167});
  EXPECT_FLOAT_EQ(hue(0), 36.0F);
  move({280, 100});
  move({0, 167});
  ASSERT_EQ(sent.size(), 3U);
  EXPECT_FLOAT_EQ(hue(1), 360.0F);
  EXPECT_FLOAT_EQ(hue(2), 0.0F);
  release({0, 0});
  EXPECT_FALSE(bar->dragging());
}

TEST_F(ColorPicker, OnlyALeftPressInsideStartsADrag) {
  mouse(QEvent::MouseButtonPress, {115, 80}, Qt::RightButton, Qt::RightButton);
  mouse(QEvent::MouseButtonRelease, {115, 80}, Qt::RightButton, Qt::NoButton);
  press({5, 5});
  move({115, 80});
  release({115, 80});
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace varkel_desktop_qt
