#pragma once
// What the home screen's frame computes from the state: where a context menu opens, the name
// the account button shows and the letter of an avatar without a picture.
#include <optional>
#include <string>
#include <string_view>

#include <varkel_shell/records.hpp>

namespace varkel_shell::home_view {

// The menus' widths and heights, and the distance from a menu's top to the pointer that opened
// it, so that the pointer rests beside the menu's first row.
inline constexpr float kMenuWidth = 220.0F;
inline constexpr float kBoardMenuHeight = 232.0F;
inline constexpr float kProjectMenuHeight = 150.0F;
inline constexpr float kMenuPointerDrop = 39.0F;
inline constexpr float kMenuMargin = 8.0F;
// The window a menu is placed in before the window has told its size.
inline constexpr Size kAssumedWindow{1280.0F, 800.0F};

// The menu's top-left corner for a pointer at `anchor`: left of the pointer and a little above
// it, kept kMenuMargin inside the window's right and bottom edges, never above or left of the
// margin itself.
[[nodiscard]] Vec2 menu_position(Vec2 anchor, std::optional<Size> window, float menu_height);

// The user's name as the account button shows it: "Гость" without a user or a name.
[[nodiscard]] std::string shown_name(const std::optional<UserInfo>& user);

// The first character of the name in upper case, as many letters as its full mapping gives
// ("ß" gives "SS"); none for an empty name.
[[nodiscard]] std::optional<std::string> avatar_initial(std::string_view name);

}  // namespace varkel_shell::home_view
