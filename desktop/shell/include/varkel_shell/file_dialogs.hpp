#pragma once
// The system's file dialogs, as the bridge shows them for the dialog tasks update returns: each
// call returns once the user has answered. A cancelled dialog gives no path, or an empty list.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel_shell {

// One named choice of extensions ("varkel", without the dot).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// Whether the path ends in one of the filter's extensions, letter case ignored.
[[nodiscard]] bool accepts(const FileFilter& filter, const std::filesystem::path& path);

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Only a file with one of the filter's extensions is answered.
  [[nodiscard]] virtual std::optional<std::filesystem::path> open_file(std::string_view title,
                                                                       const std::optional<FileFilter>& filter) = 0;
  [[nodiscard]] virtual std::vector<std::filesystem::path> open_files(std::string_view title) = 0;
  [[nodiscard]] virtual std::optional<std::filesystem::path> save_file(std::string_view title,
                                                                       std::string_view proposed_name) = 0;
};

// Every dialog cancelled: for the contexts that never ask for a file.
class NoDialogs final : public FileDialogs {
 public:
  [[nodiscard]] std::optional<std::filesystem::path> open_file(std::string_view,
                                                               const std::optional<FileFilter>&) override {
    return std::nullopt;
  }
  [[nodiscard]] std::vector<std::filesystem::path> open_files(std::string_view) override { return {}; }
  [[nodiscard]] std::optional<std::filesystem::path> save_file(std::string_view, std::string_view) override {
    return std::nullopt;
  }
};
// One shared NoDialogs.
[[nodiscard]] FileDialogs& no_dialogs();

}  // namespace varkel_shell
