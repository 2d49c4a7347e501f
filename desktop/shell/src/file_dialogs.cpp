/*
 * Matches a path's extension against a file filter without regard to letter case, and hands out
 * one shared NoDialogs object.
 */
#include <varkel_shell/file_dialogs.hpp>

#include <algorithm>
#include <cctype>

namespace varkel_shell {

bool accepts(const FileFilter& filter, const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  // The extension of "notes." is a lone dot, which names no type.
  if (extension.size() < 2) return false;
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  const std::string_view bare = std::string_view(extension).substr(1);
  return std::ranges::any_of(filter.extensions, [&](const std::string& wanted) {
    return std::ranges::equal(bare, wanted, same);
  });
}

FileDialogs& no_dialogs() {
  static NoDialogs none;
  return none;
}

}  // namespace varkel_shell
