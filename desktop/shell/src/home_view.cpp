#include <varkel_shell/home_view.hpp>

#include <algorithm>

#include <varkel_shell/text.hpp>

namespace varkel_shell::home_view {

Vec2 menu_position(Vec2 anchor, std::optional<Size> window, float menu_height) {
  const Size size = window.value_or(kAssumedWindow);
  const float max_x = std::max(size.width - kMenuWidth - kMenuMargin, kMenuMargin);
  const float max_y = std::max(size.height - kMenuPointerDrop - menu_height - kMenuMargin, kMenuMargin);
  return Vec2{std::clamp(anchor.x - kMenuWidth, kMenuMargin, max_x),
              std::clamp(anchor.y - kMenuPointerDrop, kMenuMargin, max_y)};
}

std::string shown_name(const std::optional<UserInfo>& user) {
  if (!user || user->username.empty()) return "Гость";
  return user->username;
}

std::optional<std::string> avatar_initial(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // One scalar: its lead byte tells how many continuation bytes follow; a broken sequence is
  // left to the case mapping, which shows it as the replacement character.
  const auto lead = static_cast<unsigned char>(name.front());
  const std::size_t length = lead < 0x80U ? 1 : lead >= 0xF0U ? 4 : lead >= 0xE0U ? 3 : lead >= 0xC0U ? 2 : 1;
  std::size_t end = 1;
  while (end < length && end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0U) == 0x80U) ++end;
  return text::upper(name.substr(0, end));
}

}  // namespace varkel_shell::home_view
