// The user's picture cut to the round avatar the account views draw.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <varkel_desktop_qt/user_picture.hpp>

namespace varkel_desktop_qt {
namespace {

std::vector<std::uint8_t> png(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888);
  image.fill(QColor(200, 30, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

TEST(UserPictureTest, AWidePictureFillsTheCircleAndLeavesTheCornersClear) {
  const auto avatar = user_picture::circular_avatar(png(300, 120));
  ASSERT_EQ(avatar.width, user_picture::kSide);
  ASSERT_EQ(avatar.height, user_picture::kSide);
  ASSERT_EQ(avatar.rgba.size(), std::size_t{72} * 72 * 4);
  const auto pixel = [&](std::size_t x, std::size_t y) { return &avatar.rgba[(y * 72 + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_EQ(pixel(71, 71)[3], 0);
  EXPECT_EQ(pixel(36, 36)[0], 200);
  EXPECT_EQ(pixel(36, 36)[3], 255);
  // The square is filled edge to edge along the middle rows and columns.
  EXPECT_EQ(pixel(36, 1)[3], 255);
  EXPECT_EQ(pixel(1, 36)[3], 255);
}

TEST(UserPictureTest, BytesThatAreNoPictureGiveNothing) {
  const std::vector<std::uint8_t> text{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_TRUE(user_picture::circular_avatar(text).rgba.empty());
  EXPECT_TRUE(user_picture::circular_avatar({}).rgba.empty());
}

}  // namespace
}  // namespace varkel_desktop_qt
