// The views' icons: tinted wholly in the asked colour, or in their own; drawn once per name,
// size and colour; a name or colour that is not ours draws nothing.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <varkel_desktop_qt/icon_provider.hpp>
#include <varkel_shell/icon.hpp>

namespace varkel_desktop_qt {
namespace {

TEST(IconProviderTest, TintsTheWholeIconInTheAskedColour) {
  IconProvider icons;
  QSize size;
  const QImage fill = icons.requestImage(QStringLiteral("fill/#1F4FD6"), &size, QSize(36, 36));
  ASSERT_EQ(size, QSize(36, 36));
  EXPECT_EQ(fill.pixelColor(18, 18), QColor(0x1F, 0x4F, 0xD6));
  EXPECT_EQ(fill.pixelColor(0, 0).alpha(), 0);
  // The SVG's own white where its colours are kept.
  const QImage own = icons.requestImage(QStringLiteral("fill/own"), &size, QSize(36, 36));
  EXPECT_EQ(own.pixelColor(18, 18), QColor(Qt::white));
}

// A listed icon whose document does not load would show as nothing.
TEST(IconProviderTest, EveryListedIconDrawsSomething) {
  IconProvider icons;
  for (const auto& entry : varkel_shell::kIcons) {
    const auto name = QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
    const QImage image = icons.requestImage(name + QStringLiteral("/own"), nullptr, QSize(24, 24));
    ASSERT_FALSE(image.isNull()) << entry.name;
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; ++y)
      for (int x = 0; x < image.width() && !painted; ++x) painted = image.pixelColor(x, y).alpha() > 0;
    EXPECT_TRUE(painted) << entry.name;
  }
}

TEST(IconProviderTest, DrawsEachNameSizeAndColourOnce) {
  IconProvider icons;
  QSize size;
  for (int i = 0; i < 3; ++i) (void)icons.requestImage(QStringLiteral("undo/#444444"), &size, QSize(18, 18));
  EXPECT_EQ(icons.renders(), 1U);
  (void)icons.requestImage(QStringLiteral("undo/#1f4fd6"), &size, QSize(18, 18));
  (void)icons.requestImage(QStringLiteral("undo/#444444"), &size, QSize(36, 36));
  EXPECT_EQ(icons.renders(), 3U);
  // No size asked: the view box's; one side asked: a square.
  EXPECT_EQ(icons.requestImage(QStringLiteral("undo/#444444"), &size, QSize()).size(), QSize(24, 24));
  EXPECT_EQ(icons.requestImage(QStringLiteral("undo/#444444"), &size, QSize(0, 16)).size(), QSize(16, 16));
}

TEST(IconProviderTest, AnIconInABoxOfAnotherShapeKeepsItsShape) {
  IconProvider icons;
  QSize size;
  // The filled disc in a tall box: round, centred, with room above and below.
  const QImage disc = icons.requestImage(QStringLiteral("fill/#444444"), &size, QSize(24, 48));
  EXPECT_EQ(disc.pixelColor(12, 24).alpha(), 255);
  EXPECT_EQ(disc.pixelColor(12, 8).alpha(), 0);
  EXPECT_EQ(disc.pixelColor(12, 40).alpha(), 0);
}

TEST(IconProviderTest, NamesAndColoursNotOursDrawNothing) {
  IconProvider icons;
  QSize size;
  for (const auto* id : {"no-such-icon/#444444", "undo/red", "undo/#44444", "undo", "../undo/#444444", "undo/#zzzzzz"})
    EXPECT_TRUE(icons.requestImage(QString::fromLatin1(id), &size, QSize(18, 18)).isNull()) << id;
  EXPECT_EQ(icons.renders(), 0U);
}

}  // namespace
}  // namespace varkel_desktop_qt
