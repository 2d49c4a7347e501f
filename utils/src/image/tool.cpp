// The rare formats, read by ffmpeg in a child process: the file on its standard input, one
// frame back on its standard output as an 8-bit RGBA PAM image.
#include <algorithm>
#include <charconv>
#include <string_view>

#include <fmt/format.h>

#include <varkel_utils/image/media_tool.hpp>

#include "image/formats.hpp"

namespace varkel_utils::image::formats {
namespace {

// ffmpeg's reader of one picture of the format from a pipe.
std::string demuxer(Format format, Bytes bytes) {
  switch (format) {
    case Format::Tiff: return "tiff_pipe";
    case Format::Dds: return "dds_pipe";
    case Format::Exr: return "exr_pipe";
    case Format::Qoi: return "qoi_pipe";
    case Format::Pnm:
      switch (bytes[1]) {
        case '1':
        case '4': return "pbm_pipe";
        case '2':
        case '5': return "pgm_pipe";
        case '7': return "pam_pipe";
        default: return "ppm_pipe";
      }
    default: return "image2pipe";
  }
}

// The PAM header's fields, and where the pixels start.
struct PamHeader {
  std::uint64_t width = 0, height = 0, depth = 0, maxval = 0;
  std::size_t data = 0;
};

std::optional<PamHeader> read_pam_header(Bytes bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 512));
  if (!text.starts_with("P7\n")) return std::nullopt;
  PamHeader header;
  std::size_t at = 3;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line == "ENDHDR") {
      header.data = at;
      return header;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, space);
    const std::string_view value = line.substr(space + 1);
    std::uint64_t number = 0;
    (void)std::from_chars(value.data(), value.data() + value.size(), number);
    if (key == "WIDTH") header.width = number;
    if (key == "HEIGHT") header.height = number;
    if (key == "DEPTH") header.depth = number;
    if (key == "MAXVAL") header.maxval = number;
  }
  return std::nullopt;
}

}  // namespace

Still read_with_tool(Format format, Bytes bytes, const DecodeLimits& limits) {
  if (limits.tool.empty()) return std::unexpected(DecodeError{DecodeError::Kind::Unsupported, {}});
  // The program refuses larger pictures itself, before it decodes them. Told the file's
  // size, its pipe reader takes the whole file as one picture instead of 4 KiB pieces.
  const std::vector<std::string> args{"-hide_banner", "-loglevel", "error",
                                      "-max_pixels", std::to_string(limits.max_bytes / 4),
                                      "-f", demuxer(format, bytes), "-frame_size", std::to_string(bytes.size()),
                                      "-i", "pipe:0",
                                      "-frames:v", "1", "-f", "image2pipe", "-c:v", "pam", "-pix_fmt", "rgba", "pipe:1"};
  const MediaToolLimits tool_limits{limits.tool_timeout, limits.max_bytes + 512};
  auto output = run_media_tool(limits.tool, args, bytes, tool_limits);
  if (!output) {
    if (output.error().kind == MediaToolError::Kind::NotFound) return std::unexpected(DecodeError{DecodeError::Kind::Unsupported, {}});
    return damaged(message(output.error(), limits.tool));
  }
  const auto header = read_pam_header(*output);
  if (!header || header->depth != 4 || header->maxval != 255) return damaged(fmt::format("{} gave no RGBA picture", limits.tool));
  auto image = allocate(header->width, header->height, limits);
  if (!image) return image;
  if (output->size() - header->data < image->pixels.size()) return damaged(fmt::format("{} gave a picture cut short", limits.tool));
  std::copy_n(output->begin() + static_cast<std::ptrdiff_t>(header->data), image->pixels.size(), image->pixels.begin());
  return image;
}

}  // namespace varkel_utils::image::formats
