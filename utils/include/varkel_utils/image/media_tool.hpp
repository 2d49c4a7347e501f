#pragma once
// Runs a media program (ffmpeg, ffprobe) as a child process: the input on its standard
// input, its standard output collected, killed when it runs too long or says too much. A
// crash of the program costs only its own output.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace varkel_utils::image {

struct MediaToolLimits {
  std::chrono::milliseconds timeout{10'000};
  std::size_t max_output = std::size_t{512} << 20;
};

struct MediaToolError {
  enum class Kind : std::uint8_t {
    NotFound,    // the program is not on PATH
    Spawn,       // detail: why it could not start
    TimedOut,    // killed after the timeout
    TooMuchOutput,  // killed once its output passed max_output
    Failed,      // exit_code, detail: the end of what it wrote to standard error
  };
  Kind kind = Kind::Failed;
  std::string detail;
  int exit_code = 0;
  friend bool operator==(const MediaToolError&, const MediaToolError&) = default;
};

// "{program} not found", "{program} could not start: {}", "{program} ran past {} ms",
// "{program} wrote more than {} bytes", "{program} failed ({code}): {}".
[[nodiscard]] std::string message(const MediaToolError& error, const std::string& program);

// The program's standard output once it exited with status 0.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, MediaToolError> run_media_tool(
    const std::string& program, const std::vector<std::string>& args, std::span<const std::uint8_t> input,
    const MediaToolLimits& limits = {});

}  // namespace varkel_utils::image
