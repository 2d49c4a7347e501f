#pragma once
// The picture a user chose for their profile, as the upload sends it: read whole within the
// size the service takes, its kind told by its first bytes rather than by its name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <varkel_shell/records.hpp>

namespace varkel_shell {

// The largest picture the account page offers to send.
inline constexpr std::uintmax_t kMaxAvatarBytes = std::uintmax_t{5} << 20;

struct AvatarFile {
  Bytes bytes;
  std::string file_name;     // the path's last part, "avatar.png" when it is no UTF-8
  std::string content_type;  // "image/png", "image/jpeg", "image/gif" or "image/webp"
  friend bool operator==(const AvatarFile&, const AvatarFile&) = default;
};

// The content type of a PNG, JPEG, GIF or WebP picture from its signature; none for others.
[[nodiscard]] std::optional<std::string_view> picture_content_type(std::span<const std::uint8_t> bytes);

// The file read as the upload sends it; the error is the text the account page shows: "Файл
// больше 5 МБ", "Не удалось распознать изображение", or "read: ..." when it cannot be read.
[[nodiscard]] Result<AvatarFile> read_avatar_file(const std::filesystem::path& path);

}  // namespace varkel_shell
