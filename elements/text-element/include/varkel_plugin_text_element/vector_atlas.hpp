#pragma once
// A vector glyph atlas: one font variant's outlines as quadratic curves, with a per-glyph
// grid listing the curves that cross each cell, read from the service's five files.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varkel_plugin_text_element::vector_atlas {

struct CharMapping {
  std::string character;
  std::uint32_t index = 0;
  float advance_width = 0.0f;
  std::array<float, 2> bounds_min{};
  std::array<float, 2> bounds_max{};
};

struct LineMetrics {
  float units_per_em = 0.0f;
  float ascender = 0.0f;
  float descender = 0.0f;
  float line_gap = 0.0f;
  float underline_position = 0.0f;
  float underline_thickness = 0.0f;
  float strikeout_position = 0.0f;
  float strikeout_thickness = 0.0f;
};

struct AtlasMeta {
  std::uint32_t version = 0;
  std::uint32_t grid_size = 0;
  std::uint16_t units_per_em = 0;
  std::uint32_t glyphs_per_row = 32;
  std::uint32_t grid_width = 0;
  std::uint32_t grid_height = 0;
  std::uint32_t glyph_count = 0;
  std::uint32_t curve_count = 0;
  std::vector<CharMapping> char_map;
  LineMetrics line_metrics;
};

// Four u32 per record, as the renderer uploads them.
using Record = std::array<std::uint32_t, 4>;

struct VectorAtlas {
  AtlasMeta meta;
  std::vector<Record> glyphs;      // (start, count, 0, 0)
  std::vector<float> curves;       // six per curve
  std::vector<Record> grid_infos;  // (x, y, cells, 0)
  std::vector<std::uint8_t> grid;  // W x H texels of four slots
  std::uint32_t grid_texture_width = 0;
  std::uint32_t grid_texture_height = 0;
  std::vector<float> advances;
  std::vector<std::array<float, 4>> bounds;  // min x, min y, max x, max y
  std::unordered_map<char32_t, std::uint32_t> char_to_index;

  // 0 for a character without a glyph.
  [[nodiscard]] float advance_width(char32_t c) const;
  // The glyph a character is drawn with: none without a mapping, or when the index is past
  // the glyph or grid tables.
  [[nodiscard]] std::optional<std::uint32_t> glyph_of(char32_t c) const;
};

struct ParseError {
  std::string detail;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// "Vector atlas parse error: {}".
[[nodiscard]] std::string message(const ParseError& error);

// atlas_meta.json: unknown keys skipped, a repeated key refused, the first missing key
// named in a fixed order.
[[nodiscard]] std::expected<AtlasMeta, ParseError> parse_meta(std::string_view text);

struct AtlasFiles {
  std::span<const std::uint8_t> curves;
  std::span<const std::uint8_t> glyphs;
  std::span<const std::uint8_t> grid_info;
  std::span<const std::uint8_t> grid;
};

// The four tables, checked against each other: a glyph's curves lie inside the curve table,
// its grid rectangle inside the grid texture, and every curve its cells list inside the
// curve table, and the font has a positive units per em. Counts are checked against the bytes left before anything is reserved.
[[nodiscard]] std::expected<VectorAtlas, ParseError> read_atlas(AtlasMeta meta, const AtlasFiles& files);

// The five files of an atlas folder.
struct VectorFiles {
  std::string meta, curves, glyphs, grid_info, grid;
};
[[nodiscard]] VectorFiles files_of(std::string_view folder_url);

}  // namespace varkel_plugin_text_element::vector_atlas
