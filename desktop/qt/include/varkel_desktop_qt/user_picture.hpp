#pragma once
// The pictures the service hands over for people and boards, decoded with their declared size
// checked first, and the signed-in user's picture as the account views draw it: decoded once,
// away from the user-interface thread, its middle square cut to a circle.
#include <cstdint>
#include <span>
#include <string>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <varkel_shell/records.hpp>

namespace varkel_desktop_qt::user_picture {

inline constexpr std::uint32_t kSide = 72;
// A picture whose header declares a longer side is refused before any pixel is decoded, and
// the decoder never allocates more than this many megabytes.
inline constexpr int kMaxSide = 4096;
inline constexpr int kAllocationLimitMb = 64;

// Reads the header: true when it declares a picture within kMaxSide on both sides, which the
// reader then decodes allocating at most kAllocationLimitMb.
[[nodiscard]] bool admit(QImageReader& reader);
// The picture, or a null image when the bytes are no picture the decoder takes or are refused.
[[nodiscard]] QImage decode_checked(std::span<const std::uint8_t> bytes);

// kSide × kSide RGBA pixels: the picture's centred square scaled to the side, its alpha faded to
// nothing outside the inscribed circle over one pixel. Empty when `decode_checked` gives nothing.
[[nodiscard]] varkel_shell::Image circular_avatar(std::span<const std::uint8_t> bytes);

// A picture's key in the avatar store: its URL in hexadecimal, which no image URL's parsing
// changes.
[[nodiscard]] QString avatar_key(const std::string& url);

}  // namespace varkel_desktop_qt::user_picture
