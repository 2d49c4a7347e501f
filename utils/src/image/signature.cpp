/*
 * Tells an image's format from its leading bytes, without looking at a file name or decoding
 * anything. The tests run in order and the first match wins; data that matches none gives nullopt.
 */
#include <varkel_utils/image/signature.hpp>

#include <cstring>
#include <string_view>

namespace varkel_utils::image {
namespace {

// The size is compared first, so memcmp never reads past the end of a short input.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view signature) {
  return bytes.size() >= signature.size() && std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

}  // namespace

std::optional<Format> sniff_format(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv)) return Format::Png;
  if (starts_with(bytes, "\xff\xd8\xff"sv)) return Format::Jpeg;
  if (starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv)) return Format::Gif;
  // RIFF is a container that other formats share, so the form type at offset 8, after the
  // four-byte length, decides.
  if (starts_with(bytes, "RIFF"sv) && bytes.size() >= 12 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) {
    return Format::WebP;
  }
  if (starts_with(bytes, "BM"sv)) return Format::Bmp;
  // The sv suffix keeps the zero bytes; as a plain C string this signature would have length 0 and
  // match everything.
  if (starts_with(bytes, "\0\0\1\0"sv)) return Format::Ico;
  if (starts_with(bytes, "farbfeld"sv)) return Format::Farbfeld;
  if (starts_with(bytes, "II*\0"sv) || starts_with(bytes, "MM\0*"sv)) return Format::Tiff;
  if (starts_with(bytes, "DDS "sv)) return Format::Dds;
  if (starts_with(bytes, "#?RADIANCE"sv) || starts_with(bytes, "#?RGBE"sv)) return Format::Hdr;
  if (starts_with(bytes, "\x76\x2f\x31\x01"sv)) return Format::Exr;
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') return Format::Pnm;
  if (starts_with(bytes, "qoif"sv)) return Format::Qoi;
  return std::nullopt;
}

}  // namespace varkel_utils::image
