/*
 * Turns a font atlas's text description and its PNG image into metrics, a glyph table and a
 * one-channel texture. parse_description makes two passes over the same text, first for the header
 * metrics and then for the glyph table, and finally fills in decoration metrics the header left at
 * zero. Parsing is lenient: a missing or malformed field gives zero or is skipped, while only the
 * image decoding reports an error. The lookups at the end read the finished metadata and change
 * nothing.
 */
#include <varkel_plugin_text_element/sdf_atlas.hpp>


#include <fmt/format.h>

#include <varkel_gpu/error.hpp>
#include <varkel_gpu/image.hpp>

#include "number_text.hpp"

namespace varkel_plugin_text_element::sdf_atlas {

namespace {

// In the order the lines are tested against them.
constexpr std::array<std::pair<std::string_view, float SdfAtlasMeta::*>, 14> kHeaderKeys{{
    {"ix:", &SdfAtlasMeta::ix},
    {"iy:", &SdfAtlasMeta::iy},
    {"row_height:", &SdfAtlasMeta::row_height},
    {"aspect:", &SdfAtlasMeta::aspect},
    {"ascent:", &SdfAtlasMeta::ascent},
    {"descent:", &SdfAtlasMeta::descent},
    {"line_gap:", &SdfAtlasMeta::line_gap},
    {"cap_height:", &SdfAtlasMeta::cap_height},
    {"x_height:", &SdfAtlasMeta::x_height},
    {"space_advance:", &SdfAtlasMeta::space_advance},
    {"underline_position:", &SdfAtlasMeta::underline_position},
    {"underline_thickness:", &SdfAtlasMeta::underline_thickness},
    {"strikeout_position:", &SdfAtlasMeta::strikeout_position},
    {"strikeout_thickness:", &SdfAtlasMeta::strikeout_thickness},
}};

// The largest texture side accepted; the service's atlases are far smaller.
constexpr std::uint32_t kMaxTextureSide = 16384;

// Works line by line over the whole description, glyph table included, so a key counts wherever a
// trimmed line starts with it. When a key occurs twice, the later line that parses wins.
void parse_header(std::string_view text, SdfAtlasMeta& meta) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    for (const auto& [key, field] : kHeaderKeys) {
      // A value that does not parse leaves the field as it was, and the remaining keys are still
      // tried.
      if (auto value = parse_float_prop(line, key)) {
        meta.*field = *value;
        break;
      }
    }
  }
}

// The character of a table key: a \u escape of a scalar value, or one byte.
std::optional<char32_t> key_char(std::string_view key) {
  if (key.size() >= 2 && key[0] == '\\' && key[1] == 'u') {
    const std::string_view hex = key.substr(2);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (hex.empty() || error != std::errc{} || end != hex.data() + hex.size()) return std::nullopt;
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
  }
  // A raw key must be plain ASCII. Other characters take several bytes in UTF-8 and fail the size
  // test, so they have to be written as escapes.
  if (key.size() != 1) return std::nullopt;
  const auto byte = static_cast<unsigned char>(key[0]);
  return byte < 0x80 ? std::optional<char32_t>(byte) : std::nullopt;
}

// Scans for quoted keys after the opening of the table and pairs each with the next braced record.
// There is no nesting: a record ends at the first closing brace, so its fields must not contain
// braces.
void parse_table(std::string_view text, SdfAtlasMeta& meta) {
  std::size_t cursor = text.find("chars: {");
  if (cursor == std::string_view::npos) return;
  while (true) {
    const auto open = text.find('"', cursor);
    if (open == std::string_view::npos) return;
    const auto close = text.find('"', open + 1);
    if (close == std::string_view::npos) return;
    cursor = close;
    const auto c = key_char(text.substr(open + 1, close - open - 1));
    const auto brace = c ? text.find('{', cursor) : std::string_view::npos;
    const auto end = brace == std::string_view::npos ? brace : text.find('}', brace);
    // The cursor still stands on the key's closing quote here. Stepping past it keeps the next
    // search from taking that quote for an opening one and pairing all later quotes wrongly.
    if (end == std::string_view::npos) {
      cursor += 1;
      continue;
    }
    // The slice keeps both braces, because field_value needs the closing one to end the last
    // field. A repeated key replaces the earlier record.
    meta.chars.insert_or_assign(*c, parse_char_object(text.substr(brace, end - brace + 1)));
    cursor = end + 1;
  }
}

// Takes the text between the first occurrence of the key and the next comma or closing brace. In
// {codepoint: 65, flags: 1} the key "flags:" gives 1. A missing key, a missing terminator or an
// unreadable number gives zero, so callers cannot tell those from a stored zero.
template <typename T>
T field_value(std::string_view record, std::string_view key) {
  const auto at = record.find(key);
  if (at == std::string_view::npos) return T{};
  const std::string_view rest = record.substr(at + key.size());
  const auto end = rest.find_first_of(",}");
  if (end == std::string_view::npos) return T{};
  return parse_number<T>(trim(rest.substr(0, end))).value_or(T{});
}

// Gives the rectangle only when exactly four numbers are read: [1, 2, 3] or a list with a fifth
// number gives four zeros. Entries that are not numbers are passed over without being counted.
std::array<float, 4> rect_value(std::string_view record) {
  const auto at = record.find("rect:");
  if (at == std::string_view::npos) return {};
  const std::string_view rest = record.substr(at + 5);
  const auto open = rest.find('[');
  const auto close = rest.find(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  std::array<float, 4> rect{};
  std::size_t count = 0;
  std::string_view list = rest.substr(open + 1, close - open - 1);
  while (true) {
    const auto comma = list.find(',');
    if (auto value = parse_number<float>(trim(list.substr(0, comma)))) {
      if (count == rect.size()) return {};
      rect[count++] = *value;
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return count == rect.size() ? rect : std::array<float, 4>{};
}

// Zero means "not given", so an explicit zero in the description is replaced as well. With
// cap_height 20 and descent 5, the underline lands at -(5 + 1) = -6 with thickness 1, and the
// strikeout at 7 with thickness 1.
void derive_decorations(SdfAtlasMeta& meta) {
  const float cap = meta.cap_height;
  if (meta.underline_position == 0.0f) meta.underline_position = -(meta.descent + 0.05f * cap);
  if (meta.underline_thickness == 0.0f) meta.underline_thickness = 0.05f * cap;
  if (meta.strikeout_position == 0.0f) meta.strikeout_position = 0.35f * cap;
  if (meta.strikeout_thickness == 0.0f) meta.strikeout_thickness = 0.05f * cap;
}

}  // namespace

// The pointer leads into meta.chars, so it must not outlive that entry. A null result means the
// face has no such glyph.
const SdfCharInfo* SdfAtlas::get_char(char32_t c) const {
  const auto found = meta.chars.find(c);
  return found == meta.chars.end() ? nullptr : &found->second;
}

// The key is the two characters in order, so the reversed pair is a separate entry. A pair without
// an entry gives zero.
float SdfAtlas::get_kern(char32_t first, char32_t second) const {
  const auto found = meta.kerning.find(std::u32string{first, second});
  return found == meta.kerning.end() ? 0.0f : found->second;
}

// The key must open the line, so callers trim the indentation first. "ix: 3.5," with the key "ix:"
// gives 3.5, because trailing commas are dropped before the number is read.
std::optional<float> parse_float_prop(std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return std::nullopt;
  std::string_view value = trim(line.substr(key.size()));
  while (value.ends_with(',')) value.remove_suffix(1);
  return parse_number<float>(trim(value));
}

SdfCharInfo parse_char_object(std::string_view record) {
  return SdfCharInfo{
      .codepoint = field_value<std::uint32_t>(record, "codepoint:"),
      .rect = rect_value(record),
      .bearing_x = field_value<float>(record, "bearing_x:"),
      .advance_x = field_value<float>(record, "advance_x:"),
      .flags = field_value<std::uint32_t>(record, "flags:"),
  };
}

SdfAtlasMeta parse_description(std::string_view text) {
  SdfAtlasMeta meta;
  parse_header(text, meta);
  parse_table(text, meta);
  // Has to run after the header is read, since the defaults are computed from descent and
  // cap_height.
  derive_decorations(meta);
  return meta;
}

std::string message(const TextureError& error) { return fmt::format("Atlas parse error: {}", error.detail); }

std::expected<SdfTexture, TextureError> decode_texture(std::span<const std::uint8_t> bytes) {
  auto image = varkel_gpu::decode_png(bytes, kMaxTextureSide);
  if (!image) return std::unexpected(TextureError{varkel_gpu::to_string(image.error())});
  // Widened before multiplying, so the product is not computed in 32 bits.
  const std::size_t pixels = std::size_t{image->width} * image->height;
  bool opaque = true;
  for (std::size_t i = 0; i < pixels && opaque; ++i) opaque = image->rgba[i * 4 + 3] == 255;
  SdfTexture texture{std::vector<std::uint8_t>(pixels), image->width, image->height};
  // The distance is taken from red when every pixel has full alpha, since alpha then carries
  // nothing, and from alpha otherwise. One pixel with alpha 254 is enough to switch the whole
  // image to alpha.
  const std::size_t channel = opaque ? 0 : 3;
  for (std::size_t i = 0; i < pixels; ++i) texture.texels[i] = image->rgba[i * 4 + channel];
  return texture;
}

// The file names come from the last path segment without its suffix: fonts/abc-sdf gives
// fonts/abc-sdf/abc.js and fonts/abc-sdf/abc.png. A segment without the suffix leaves the stem
// empty.
SdfFiles files_of(std::string_view folder_url) {
  const auto slash = folder_url.rfind('/');
  std::string_view stem = slash == std::string_view::npos ? folder_url : folder_url.substr(slash + 1);
  constexpr std::string_view suffix = "-sdf";
  stem = stem.ends_with(suffix) ? stem.substr(0, stem.size() - suffix.size()) : std::string_view{};
  return SdfFiles{fmt::format("{}/{}.js", folder_url, stem), fmt::format("{}/{}.png", folder_url, stem)};
}

}  // namespace varkel_plugin_text_element::sdf_atlas
