/*
 * Learns a media file's duration, picture size and, on request, a PNG of its first frame by
 * running ffprobe and ffmpeg. probe_media hands ffprobe's answer to parse_stream_facts, and asks
 * first_frame for a poster only once a size is known and within the limit. What ffmpeg returns is
 * measured again by png_size before it is kept. A failed step adds a warning to the MediaProbe and
 * leaves standing what earlier steps found. card_size stands apart and turns a picture size into a
 * card of fixed width.
 */
#include <varkel_session/media_probe.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include <varkel_base/json.hpp>
#include <varkel_utils/image/media_tool.hpp>

namespace varkel_session::media_probe {
namespace {

using varkel_base::json::Json;
namespace image = varkel_utils::image;

constexpr float kCardWidth = 320.0f;
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The caller must pass at least four bytes, as nothing is checked here. The first byte is widened
// before its shift by 24, which could otherwise reach the sign bit of an int.
std::uint32_t big_endian(std::span<const std::uint8_t> bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// ffprobe writes the duration as text, a number where one is known.
double seconds_of(const Json& value) {
  double seconds = 0.0;
  if (value.is_number()) {
    seconds = value.get<double>();
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // Parsing stops at the first character that fits no number, so "12.5 s" gives 12.5 and "N/A"
    // gives 0.
    if (std::from_chars(text.data(), text.data() + text.size(), seconds).ec != std::errc()) return 0.0;
  }
  // from_chars also accepts "inf" and "nan", so text needs this check as well; 0 stands for an
  // unknown duration.
  return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

std::optional<PictureSize> size_of(const Json& stream) {
  const auto width = stream.find("width");
  const auto height = stream.find("height");
  // A negative number, a fraction or a size written as text counts as no size.
  if (width == stream.end() || height == stream.end() || !width->is_number_unsigned() || !height->is_number_unsigned()) {
    return std::nullopt;
  }
  const auto w = width->get<std::uint64_t>();
  const auto h = height->get<std::uint64_t>();
  // Compared while still 64 bits wide: 4294967296 cut down to 32 bits would become 0.
  if (w == 0 || h == 0 || w > UINT32_MAX || h > UINT32_MAX) return std::nullopt;
  return PictureSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

image::MediaToolLimits tool_limits(const ProbeLimits& limits) { return {limits.timeout, limits.max_output}; }

std::vector<std::uint8_t> first_frame(const std::filesystem::path& file, const ProbeLimits& limits, MediaProbe& probe) {
  const std::string side = std::to_string(limits.max_poster_side);
  // The frame is fitted into a square of max_poster_side with its proportions kept: with a side of
  // 512, 1920 × 1080 becomes 512 × 288.
  auto png = image::run_media_tool(
      "ffmpeg",
      {"-v", "error", "-i", file.string(), "-frames:v", "1", "-vf",
       fmt::format("scale=w={}:h={}:force_original_aspect_ratio=decrease", side, side), "-f", "image2pipe", "-c:v",
       "png", "pipe:1"},
      {}, tool_limits(limits));
  if (!png) {
    probe.warnings.push_back(fmt::format("no poster: {}", image::message(png.error(), "ffmpeg")));
    return {};
  }
  // A run that succeeds may still have written nothing, so the bytes must show a PNG header before
  // they count as a poster.
  const auto size = png_size(*png);
  if (!size) {
    probe.warnings.push_back("no poster: ffmpeg gave no PNG picture");
    return {};
  }
  if (std::max(size->width, size->height) > limits.max_poster_side) {
    probe.warnings.push_back(fmt::format("no poster: its frame of {} × {} exceeds {} px a side", size->width,
                                         size->height, limits.max_poster_side));
    return {};
  }
  return std::move(*png);
}

}  // namespace

std::expected<StreamFacts, ProbeError> parse_stream_facts(std::string_view json) {
  const auto parsed = varkel_base::json::parse(json);
  // Valid JSON that is no object, such as a list, is reported as NotJson too.
  if (!parsed || !parsed->is_object()) return std::unexpected(ProbeError::NotJson);
  const auto format = parsed->find("format");
  const auto streams = parsed->find("streams");
  // "format" is required, while missing "streams" only leave the size empty.
  if (format == parsed->end() || !format->is_object()) return std::unexpected(ProbeError::NoFormat);
  StreamFacts facts;
  if (const auto duration = format->find("duration"); duration != format->end()) facts.duration = seconds_of(*duration);
  if (streams != parsed->end() && streams->is_array()) {
    for (const Json& stream : *streams) {
      if (!stream.is_object()) continue;
      // The first stream with a usable size wins. One without, such as sound, sets the size back
      // to none and the search goes on.
      if ((facts.size = size_of(stream))) break;
    }
  }
  return facts;
}

// Only the first 24 bytes are read, so a size does not prove that the rest of the picture is
// whole.
std::optional<PictureSize> png_size(std::span<const std::uint8_t> png) {
  // The signature, then the IHDR chunk: length, type, width, height.
  if (png.size() < 24 || !std::ranges::equal(png.first(8), kPngSignature)) return std::nullopt;
  if (!std::ranges::equal(png.subspan(12, 4), std::string_view("IHDR"))) return std::nullopt;
  const PictureSize size{big_endian(png.subspan(16, 4)), big_endian(png.subspan(20, 4))};
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

PictureSize card_size(const std::optional<PictureSize>& picture) {
  // An unknown picture gets a 16:9 card.
  if (!picture) return {320, 180};
  // 1920 × 1080 gives 320 * 1080 / 1920 = 180. The width must not be 0, which size_of and png_size
  // both rule out.
  const double height = std::round(kCardWidth * picture->height / picture->width);
  // A picture of 10000 × 1 rounds to height 0 and is raised to 1. The upper bound keeps the cast
  // in range for very tall ones.
  return {static_cast<std::uint32_t>(kCardWidth), static_cast<std::uint32_t>(std::clamp(height, 1.0, 1e6))};
}

MediaProbe probe_media(const std::filesystem::path& file, bool poster, const ProbeLimits& limits) {
  MediaProbe probe;
  const auto answer = image::run_media_tool(
      "ffprobe", {"-v", "error", "-show_entries", "format=duration:stream=width,height", "-of", "json", file.string()},
      {}, tool_limits(limits));
  if (!answer) {
    probe.warnings.push_back(fmt::format("no duration: {}", image::message(answer.error(), "ffprobe")));
    return probe;
  }
  const auto facts = parse_stream_facts(std::string_view(reinterpret_cast<const char*>(answer->data()), answer->size()));
  if (!facts) {
    // Covers both errors of parse_stream_facts, NotJson as well as NoFormat.
    probe.warnings.push_back("no duration: ffprobe's answer names no format");
    return probe;
  }
  // Stored before the poster checks, so that each early return below still carries duration and
  // size.
  probe.duration = facts->duration;
  probe.size = facts->size;
  if (!poster) return probe;
  if (!probe.size) {
    probe.warnings.push_back("no poster: the file has no picture stream");
    return probe;
  }
  // A header may claim any size: a frame that large is never asked for.
  if (std::max(probe.size->width, probe.size->height) > limits.max_frame_side) {
    probe.warnings.push_back(fmt::format("no poster: its frame of {} × {} exceeds {} px a side", probe.size->width,
                                         probe.size->height, limits.max_frame_side));
    return probe;
  }
  // first_frame adds its own warning to probe and returns no bytes when it fails.
  probe.poster_png = first_frame(file, limits, probe);
  return probe;
}

}  // namespace varkel_session::media_probe
