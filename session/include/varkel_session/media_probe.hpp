#pragma once
// What an uploaded video or audio file is, asked of the ffprobe and ffmpeg programs as child
// processes (no media library is linked): its length, its picture size and, for a video, its
// first frame as a PNG poster. A probe never fails an upload: whatever it cannot learn is
// left out and a warning says why.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varkel_session::media_probe {

struct ProbeLimits {
  std::chrono::milliseconds timeout{10'000};  // each program is killed after it
  std::size_t max_output = std::size_t{32} << 20;
  // A stream whose header claims a larger frame gets no poster: decoding it is never asked.
  std::uint32_t max_frame_side = 8192;
  // The poster is scaled to fit this square; a larger picture from ffmpeg is refused.
  std::uint32_t max_poster_side = 1280;
};

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(PictureSize, PictureSize) = default;
};

// ffprobe's answer: the container's duration (0 when it names none) and the first stream's
// picture size, when a stream has one.
struct StreamFacts {
  double duration = 0.0;
  std::optional<PictureSize> size;
  friend bool operator==(const StreamFacts&, const StreamFacts&) = default;
};

struct MediaProbe {
  double duration = 0.0;
  std::optional<PictureSize> size;
  std::vector<std::uint8_t> poster_png;  // empty: no poster
  std::vector<std::string> warnings;
};

enum class ProbeError : std::uint8_t { NotJson, NoFormat };

// Reads `ffprobe -show_entries format=duration:stream=width,height -of json`.
[[nodiscard]] std::expected<StreamFacts, ProbeError> parse_stream_facts(std::string_view json);
// The width and height a PNG's header gives; none for anything else.
[[nodiscard]] std::optional<PictureSize> png_size(std::span<const std::uint8_t> png);
// A card 320 wide whose height keeps the picture's aspect, at least 1; 320 × 180 without one.
[[nodiscard]] PictureSize card_size(const std::optional<PictureSize>& picture);

// Duration and size; with `poster`, the first frame as a PNG too.
[[nodiscard]] MediaProbe probe_media(const std::filesystem::path& file, bool poster, const ProbeLimits& limits = {});

}  // namespace varkel_session::media_probe
