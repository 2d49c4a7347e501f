#pragma once
// A signed-distance glyph atlas: one font variant's distance texture and the description
// of where each character's glyph lies in it.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varkel_plugin_text_element::sdf_atlas {

struct SdfCharInfo {
  std::uint32_t codepoint = 0;
  std::array<float, 4> rect{};  // left, top, right, bottom in texels
  float bearing_x = 0.0f;
  float advance_x = 0.0f;
  std::uint32_t flags = 0;
  friend bool operator==(const SdfCharInfo&, const SdfCharInfo&) = default;
};

// The description part of an atlas: the character table and the header values.
struct SdfAtlasMeta {
  std::unordered_map<char32_t, SdfCharInfo> chars;
  std::unordered_map<std::u32string, float> kerning;
  float ix = 0.0f;
  float iy = 0.0f;
  float row_height = 0.0f;
  float aspect = 1.0f;
  float ascent = 0.0f;
  float descent = 0.0f;
  float line_gap = 0.0f;
  float cap_height = 0.0f;
  float x_height = 0.0f;
  float space_advance = 0.0f;
  float underline_position = 0.0f;
  float underline_thickness = 0.0f;
  float strikeout_position = 0.0f;
  float strikeout_thickness = 0.0f;
};

struct SdfAtlas {
  SdfAtlasMeta meta;
  std::vector<std::uint8_t> texture;  // one distance byte per texel, rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  [[nodiscard]] const SdfCharInfo* get_char(char32_t c) const;
  [[nodiscard]] float get_kern(char32_t first, char32_t second) const;
};

// The header value of one trimmed line when it starts with the key (colon included).
[[nodiscard]] std::optional<float> parse_float_prop(std::string_view line, std::string_view key);

// One braced record of the character table.
[[nodiscard]] SdfCharInfo parse_char_object(std::string_view record);

// The description never fails: what is malformed keeps its default or is skipped. The
// decoration values are derived where they are missing.
[[nodiscard]] SdfAtlasMeta parse_description(std::string_view text);

struct TextureError {
  std::string detail;  // the image decoder's words
  friend bool operator==(const TextureError&, const TextureError&) = default;
};

// "Atlas parse error: {}".
[[nodiscard]] std::string message(const TextureError& error);

struct SdfTexture {
  std::vector<std::uint8_t> texels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The red channel of an opaque image, else its alpha channel.
[[nodiscard]] std::expected<SdfTexture, TextureError> decode_texture(std::span<const std::uint8_t> bytes);

// The two files of an atlas folder: "<u>/<stem>.js" and "<u>/<stem>.png", the stem being the
// folder's last segment without "-sdf" (empty when it does not end so).
struct SdfFiles {
  std::string description;
  std::string texture;
};
[[nodiscard]] SdfFiles files_of(std::string_view folder_url);

}  // namespace varkel_plugin_text_element::sdf_atlas
