// The home frame's placements and names.
#include <gtest/gtest.h>

#include <varkel_shell/home_view.hpp>

namespace varkel_shell::home_view {
namespace {

// A row without a window expects the same limits as one of 1280 by 800: the far corner gives x
// 1052 there and 772 in a window 1000 wide, 228 short of the right edge both times.
struct Placement {
  Vec2 anchor;
  std::optional<Size> window;
  float height;
  Vec2 expected;
};

TEST(HomeViewTest, AMenuOpensBesideThePointerAndStaysInsideTheWindow) {
  const Placement cases[] = {
      {{100, 100}, std::nullopt, kBoardMenuHeight, {8, 61}},
      {{2000, 2000}, std::nullopt, kBoardMenuHeight, {1052, 521}},
      {{2000, 2000}, std::nullopt, kProjectMenuHeight, {1052, 603}},
      {{600, 400}, Size{1000, 700}, kBoardMenuHeight, {380, 361}},
      {{995, 690}, Size{1000, 700}, kBoardMenuHeight, {772, 421}},
      // Too low a window for the menu: it sits at the top whatever the pointer.
      {{500, 20}, Size{800, 250}, kBoardMenuHeight, {280, 8}},
      {{500, 240}, Size{800, 250}, kBoardMenuHeight, {280, 8}},
      {{100, 100}, Size{100, 100}, kProjectMenuHeight, {8, 8}},
  };
  // Away from the edges the menu stands 220 left of the pointer and 39 above it, so (600, 400)
  // gives (380, 361). Near an edge it is held 8 from the left and top, which wins when the window
  // is too small: 250 - 279 is negative, so y is 8.
  for (const auto& c : cases) {
    const auto at = menu_position(c.anchor, c.window, c.height);
    EXPECT_EQ(at, c.expected) << c.anchor.x << "," << c.anchor.y << " -> " << at.x << "," << at.y;
  }
}

TEST(HomeViewTest, TheShownNameFallsBackToTheGuest) {
  EXPECT_EQ(shown_name(std::nullopt), "Гость");
  // An empty name counts as no name, and the mail address is not shown in its place.
  EXPECT_EQ(shown_name(UserInfo{"u1", "", "a@example.test", "", "", std::nullopt}), "Гость");
  EXPECT_EQ(shown_name(UserInfo{"u1", "anna", "a@example.test", "", "", std::nullopt}), "anna");
}

TEST(HomeViewTest, TheInitialIsTheFirstCharacterFullyUpperCased) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"ßen", "SS"}, {"", std::nullopt}, {"😀x", "😀"}, {"anna", "A"}, {"ёлка", "Ё"}, {"Гость", "Г"},
  };
  // Upper-casing may lengthen the character, so "ß" gives two letters; an empty name has no
  // initial at all.
  for (const auto& [name, initial] : cases) EXPECT_EQ(avatar_initial(name), initial) << name;
}

}  // namespace
}  // namespace varkel_shell::home_view
