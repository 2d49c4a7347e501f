#pragma once
// File dialogs that answer from a list and keep what they were asked.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varkel_shell/file_dialogs.hpp>

#include "task_only.hpp"

namespace varkel_shell::testing {

class FakeDialogs final : public FileDialogs, public TaskOnly {
 public:
  // Each open or save dialog answers with the next answer; cancelled once they run out.
  std::optional<std::filesystem::path> open_file(std::string_view title, const std::optional<FileFilter>& filter) override {
    expect_in_task();
    asked.emplace_back(std::string(title), filter);
    return next();
  }
  // The multiple-file picker answers with `picked`, once.
  std::vector<std::filesystem::path> open_files(std::string_view title) override {
    expect_in_task();
    asked.emplace_back(std::string(title), std::nullopt);
    return std::exchange(picked, {});
  }
  std::optional<std::filesystem::path> save_file(std::string_view title, std::string_view proposed_name) override {
    expect_in_task();
    saves.emplace_back(std::string(title), std::string(proposed_name));
    return next();
  }

  std::vector<std::optional<std::filesystem::path>> answers;
  std::vector<std::filesystem::path> picked;
  std::vector<std::pair<std::string, std::optional<FileFilter>>> asked;
  std::vector<std::pair<std::string, std::string>> saves;

 private:
  std::optional<std::filesystem::path> next() {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
};

}  // namespace varkel_shell::testing
