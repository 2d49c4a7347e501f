#pragma once
// The application's one dialog code: Qt's own file dialogs (never the desktop's, so that a
// virtual X server and every desktop behave alike), modal to the window, run in a nested event
// loop while the bridge runs a dialog's task. A run under test may answer every dialog with fixed
// paths instead.
#include <filesystem>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWindow>

#include <varkel_shell/file_dialogs.hpp>

namespace varkel_desktop_qt {

class QtFileDialogs final : public varkel_shell::FileDialogs {
 public:
  // With `answers`, no dialog is shown: an open-file or save dialog gets the first path, the
  // several-files dialog all of them.
  explicit QtFileDialogs(std::optional<std::vector<std::filesystem::path>> answers = std::nullopt)
      : answers_(std::move(answers)) {}
  // The window the dialogs stay above.
  void set_window(QWindow* window) { window_ = window; }

  [[nodiscard]] std::optional<std::filesystem::path> open_file(
      std::string_view title, const std::optional<varkel_shell::FileFilter>& filter) override;
  [[nodiscard]] std::vector<std::filesystem::path> open_files(std::string_view title) override;
  [[nodiscard]] std::optional<std::filesystem::path> save_file(std::string_view title,
                                                               std::string_view proposed_name) override;

 private:
  std::optional<std::vector<std::filesystem::path>> answers_;
  QPointer<QWindow> window_;
};

// VARKEL_TEST_PICK_FILE's paths, one a line; none when it is unset or empty.
[[nodiscard]] std::optional<std::vector<std::filesystem::path>> test_pick_files(const char* value);

}  // namespace varkel_desktop_qt
