// The user's picture cut to the round avatar the account views draw, and the spinner and arrow
// pictures built once per process.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <varkel_desktop_qt/arrow_images.hpp>
#include <varkel_desktop_qt/loading_spinner.hpp>
#include <varkel_desktop_qt/shell_state.hpp>
#include <varkel_desktop_qt/user_picture.hpp>

namespace varkel_desktop_qt {
namespace {

// Inputs are built in memory: small painted images go through PNG encoding to the avatar code,
// which takes bytes, while the spinner tests mostly hand painted frames straight to the cutting
// step. The avatar checks read single pixels whose coverage can be worked out by hand, and
// refusals show as an empty buffer or a null image. The last test uses the program's own spinner
// and arrows, so there it compares addresses as well as contents.
std::vector<std::uint8_t> encoded(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

// Red left of x = 25, green from 25 to 75, blue from 75.
std::vector<std::uint8_t> three_bands() {
  QImage image(100, 50, QImage::Format_RGBA8888);
  image.fill(QColor(0, 200, 0));
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x)
      if (x < 25 || x >= 75) image.setPixelColor(x, y, x < 25 ? QColor(200, 0, 0) : QColor(0, 0, 200));
  return encoded(image);
}

TEST(UserPictureTest, TheCentredSquareFillsTheCircleWithAOnePixelSoftEdge) {
  // The centred square of a 100 × 50 picture is x 25 to 74, exactly the green band, so a crop off
  // by a few pixels would let red or blue into the edges checked below.
  const auto avatar = user_picture::circular_avatar(three_bands());
  ASSERT_EQ(avatar.width, user_picture::kSide);
  ASSERT_EQ(avatar.height, user_picture::kSide);
  ASSERT_EQ(avatar.rgba.size(), std::size_t{72} * 72 * 4);
  // Four bytes a pixel, row after row; index 3 is alpha. The pointer reaches into avatar.rgba, so
  // the avatar must stay alive and unresized.
  const auto pixel = [&](int x, int y) { return &avatar.rgba[static_cast<std::size_t>(y * 72 + x) * 4]; };
  // The corner's centre is about 50 from the middle, well outside the radius of 36.
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_EQ(pixel(71, 71)[3], 0);
  EXPECT_EQ(pixel(36, 36)[3], 255);
  // Only the middle band reaches the avatar, edge to edge.
  for (const auto& [x, y] : {std::pair{1, 36}, {36, 36}, {70, 36}}) {
    // At x = 1 the pixel's centre is 34.5 from the middle, inside the soft edge, so the colour is
    // expected at full strength.
    EXPECT_EQ(pixel(x, y)[0], 0) << x;
    EXPECT_EQ(pixel(x, y)[1], 200) << x;
    EXPECT_EQ(pixel(x, y)[2], 0) << x;
  }
  // Pixel (0, 35) has its centre 35.5 from the middle: half covered.
  EXPECT_NEAR(pixel(0, 35)[3], 127, 1);
}

TEST(UserPictureTest, BytesThatAreNoPictureOrDeclareTooLargeAPictureGiveNothing) {
  const std::vector<std::uint8_t> text{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_TRUE(user_picture::circular_avatar(text).rgba.empty());
  EXPECT_TRUE(user_picture::circular_avatar({}).rgba.empty());
  // A few kilobytes of one-bit pixels whose header declares 25 million of them.
  QImage huge(5000, 5000, QImage::Format_Mono);
  huge.fill(0);
  const auto bytes = encoded(huge);
  // Keeps the case meaningful: the file itself is small, so the refusal has to come from the
  // declared dimensions.
  ASSERT_LT(bytes.size(), std::size_t{100'000});
  EXPECT_TRUE(user_picture::decode_checked(bytes).isNull());
  EXPECT_TRUE(user_picture::circular_avatar(bytes).rgba.empty());
  // Online users' pictures, cropped as they arrive, pass the same check: a side too long is
  // refused, and so is a small PNG whose header declares 60,000 × 60,000 pixels.
  QImage long_side(4200, 4, QImage::Format_Mono);
  long_side.fill(0);
  // 4200 × 4 is only 16,800 pixels, so the length of the side alone causes this refusal.
  EXPECT_TRUE(user_picture::circular_avatar(encoded(long_side)).rgba.empty());
  const std::vector<std::uint8_t> declared_huge{
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0xEA, 0x60, 0x00, 0x00, 0xEA, 0x60, 0x08, 0x06, 0x00, 0x00, 0x00, 0x80, 0xD2, 0x75, 0x42, 0x00, 0x00, 0x00,
      0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0xA0, 0x0C, 0x00, 0x00, 0x00, 0x40, 0x00, 0x01, 0xB7,
      0x34, 0x7C, 0xEF, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  EXPECT_TRUE(user_picture::circular_avatar(declared_huge).rgba.empty());
  // An ordinary picture still works after the refusals.
  EXPECT_EQ(user_picture::circular_avatar(three_bands()).rgba.size(), std::size_t{72 * 72 * 4});
  QImage largest(4096, 8, QImage::Format_Mono);
  largest.fill(0);
  // A side of 4096 is accepted where 4200 was not, which pins the limit between them.
  EXPECT_FALSE(user_picture::decode_checked(encoded(largest)).isNull());
}

// With the default mark nothing is painted: an empty QRect has right and bottom at -1, so neither
// loop runs. For a real mark both are the last pixel inside, hence the inclusive comparisons.
QImage canvas(QColor fill, QRect mark = {}) {
  QImage image(48, 48, QImage::Format_RGBA8888);
  image.fill(fill);
  for (int y = mark.top(); y <= mark.bottom(); ++y)
    for (int x = mark.left(); x <= mark.right(); ++x) image.setPixelColor(x, y, QColor(31, 79, 214));
  return image;
}

TEST(LoadingSpinnerTest, FramesAreCutToTheirContentAndShownForTheirDelays) {
  using loading_spinner::Frame;
  // Both white and transparent count as background. The cut is shared by the frames: it spans the
  // marks of the first two, and the third, which has none, still keeps its place and delay.
  const auto spinner = loading_spinner::from_frames({Frame{canvas(Qt::white, QRect(20, 10, 6, 2)), 10},
                                                     Frame{canvas(Qt::transparent, QRect(22, 14, 2, 2)), 80},
                                                     Frame{canvas(Qt::white), 80}});
  ASSERT_TRUE(spinner);
  // Ends are running sums, with the delay of 10 raised to 20: 20, 20 + 80, 100 + 80.
  EXPECT_EQ(spinner->frame_ends, (std::vector<std::uint32_t>{20, 100, 180}));
  EXPECT_EQ(spinner->total, 180U);
  // Content x 20..25, y 10..15: half 2, centre (22, 12), so x 16..28 and y 6..18.
  ASSERT_EQ(spinner->frames.size(), 3U);
  EXPECT_EQ(spinner->frames[0].size(), QSize(13, 13));
  // An end belongs to the next frame, so 20 already shows frame 1. Past the total the time wraps:
  // 190 - 180 = 10, frame 0.
  const std::pair<std::uint64_t, std::size_t> times[] = {{0, 0}, {19, 0}, {20, 1}, {99, 1}, {100, 2}, {179, 2}, {190, 0}};
  for (const auto& [elapsed, frame] : times) EXPECT_EQ(spinner->frame_at(elapsed), frame) << elapsed;
}

TEST(LoadingSpinnerTest, FramesWithoutContentOrNoFramesGiveNoSpinner) {
  using loading_spinner::Frame;
  QImage faint = canvas(Qt::transparent);
  // An alpha of 16 is too weak to count as content.
  faint.setPixelColor(3, 3, QColor(31, 79, 214, 16));
  EXPECT_FALSE(loading_spinner::from_frames({Frame{canvas(Qt::white), 50}, Frame{faint, 50}}));
  EXPECT_FALSE(loading_spinner::from_frames({}));
  const std::vector<std::uint8_t> text{'G', 'I', 'F', '8'};
  EXPECT_FALSE(loading_spinner::decode(text));
}

TEST(LoadingSpinnerTest, TheProgramsSpinnerAndArrowsAreBuiltOnce) {
  const auto* spinner = loading_spinner::spinner();
  ASSERT_NE(spinner, nullptr);
  // More than one frame is also what makes reading frames[1] below valid.
  EXPECT_GT(spinner->frames.size(), 1U);
  EXPECT_EQ(spinner, loading_spinner::spinner());
  EXPECT_EQ(undo_redo_image(Arrow::Undo).size(), QSize(32, 32));
  EXPECT_EQ(undo_redo_image(Arrow::Redo).size(), QSize(32, 32));
  EXPECT_EQ(&undo_redo_image(Arrow::Undo), &undo_redo_image(Arrow::Undo));

  loading_spinner::SpinnerProvider provider;
  QSize size;
  // The id is a frame index, and an empty requested size gives the frame at its own size.
  EXPECT_EQ(provider.requestImage(QStringLiteral("1"), &size, {}), spinner->frames[1]);
  EXPECT_EQ(size, spinner->frames[1].size());
  EXPECT_FALSE(provider.requestImage(QStringLiteral("now?7"), &size, QSize(18, 18)).isNull());
  // The index equal to the frame count is one past the last, so it yields a null image.
  EXPECT_TRUE(provider.requestImage(QString::number(spinner->frames.size()), &size, {}).isNull());
  EXPECT_TRUE(provider.requestImage(QStringLiteral("x"), &size, {}).isNull());
}

}  // namespace
}  // namespace varkel_desktop_qt
