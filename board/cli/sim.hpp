#pragma once
// `varkel-board sim`: a scripted run of the render host on a fake clock without a GPU that
// prints every host event the application would receive.
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace varkel_board::sim {

// Says which line failed and why.
struct SimError {
  std::string message;
};

// The script's steps, one a line, for the help text.
extern const char* const kScriptHelp;

// Runs the script; host events go to `out` as one JSON object a line.
[[nodiscard]] std::expected<void, SimError> run(const std::filesystem::path& script, std::ostream& out);

}  // namespace varkel_board::sim
