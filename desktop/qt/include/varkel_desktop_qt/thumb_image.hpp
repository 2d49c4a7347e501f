#pragma once
// A board's preview decoded once, away from the user-interface thread, into the pixels the home
// views draw as they are.
#include <cstdint>
#include <span>

#include <varkel_shell/records.hpp>

namespace varkel_desktop_qt::thumb_image {

// The widest preview kept; wider pictures are scaled down to it.
inline constexpr std::uint32_t kMaxWidth = 480;
// The picture as RGBA rows at most kMaxWidth wide; empty when the bytes are no picture the
// decoder takes or declare a size that user_picture::admit refuses.
[[nodiscard]] varkel_shell::Image decode(std::span<const std::uint8_t> bytes);

}  // namespace varkel_desktop_qt::thumb_image
