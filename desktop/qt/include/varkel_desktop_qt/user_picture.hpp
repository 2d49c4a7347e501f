#pragma once
// The signed-in user's picture as the account views draw it: decoded once, away from the
// user-interface thread, filled into a square and cut to a circle.
#include <cstdint>
#include <span>

#include <varkel_shell/records.hpp>

namespace varkel_desktop_qt::user_picture {

inline constexpr std::uint32_t kSide = 72;

// kSide × kSide RGBA pixels, transparent outside the circle; the picture's middle fills the
// square. Empty when the bytes are no picture the decoder takes or declare too many pixels.
[[nodiscard]] varkel_shell::Image circular_avatar(std::span<const std::uint8_t> bytes);

}  // namespace varkel_desktop_qt::user_picture
