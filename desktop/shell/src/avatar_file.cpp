/*
 * Reads a picked picture file into memory and decides its content type from its leading bytes, not
 * from its extension. Every failure comes back as text in the result's error.
 */
#include <varkel_shell/avatar_file.hpp>

#include <algorithm>

#include <varkel_base/file.hpp>
#include <varkel_base/utf8.hpp>

namespace varkel_shell {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view signature) {
  // Checked before subspan, whose range must lie inside the bytes; a shorter file simply does not
  // match.
  if (bytes.size() < at + signature.size()) return false;
  return std::ranges::equal(bytes.subspan(at, signature.size()), signature,
                            [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); });
}

}  // namespace

std::optional<std::string_view> picture_content_type(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, 0, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with(bytes, 0, "\xff\xd8\xff")) return "image/jpeg";
  if (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a")) return "image/gif";
  // RIFF is a container shared with other formats, so the mark at byte 8 decides. Bytes 4 to 7
  // hold the size and are skipped.
  if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) return "image/webp";
  return std::nullopt;
}

Result<AvatarFile> read_avatar_file(const std::filesystem::path& path) {
  auto bytes = varkel_base::file::read_all(path, kMaxAvatarBytes);
  if (!bytes) {
    if (bytes.error().kind == varkel_base::file::FileError::Kind::TooLarge) return std::unexpected("Файл больше 5 МБ");
    return std::unexpected("read: " + varkel_base::file::message(bytes.error()));
  }
  const auto content_type = picture_content_type(*bytes);
  if (!content_type) return std::unexpected("Не удалось распознать изображение");
  auto file_name = path.filename().string();
  // A name that is empty or not valid UTF-8 is replaced; content_type is unaffected by it.
  if (file_name.empty() || !varkel_base::utf8::is_valid(file_name)) file_name = "avatar.png";
  return AvatarFile{std::move(*bytes), std::move(file_name), std::string(*content_type)};
}

}  // namespace varkel_shell
