#pragma once
// The icon atlas: named glyphs of quadratic curves grouped into filled and stroked paths,
// with optional gradients, read from the service's binary atlas files.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/string_hash.hpp>

namespace varkel_plugin_svg {

inline constexpr std::uint32_t kAtlasMagic = 0x49434F4E;

struct SvgAtlasPath {
  std::uint32_t curve_start = 0;
  std::uint32_t curve_count = 0;
  std::uint32_t fill_rule = 0;  // 1 even-odd, anything else nonzero
  std::uint32_t fill_color = 0;
  std::uint32_t stroke_color = 0;
  float stroke_width = 0.0f;
  std::uint32_t fill_gradient = 0;    // 1-based, 0 none
  std::uint32_t stroke_gradient = 0;  // 1-based, 0 none
  friend bool operator==(const SvgAtlasPath&, const SvgAtlasPath&) = default;
};

struct SvgAtlasGradient {
  std::array<float, 8> stop_offsets{};
  std::array<std::uint32_t, 8> stop_colors{};
  std::array<float, 6> transform{};  // a, b, c, d, e, f
  std::uint32_t kind = 0;            // 0 linear, else radial
  std::uint32_t second_word = 0;
  friend bool operator==(const SvgAtlasGradient&, const SvgAtlasGradient&) = default;
};

struct SvgAtlas {
  std::vector<float> curves;                 // six per curve
  std::vector<std::uint32_t> glyph_records;  // six per glyph
  std::vector<std::string> glyph_names;
  std::vector<std::uint16_t> grid;
  std::vector<std::uint32_t> glyph_path_ranges;  // (first path, path count) per glyph
  std::vector<SvgAtlasPath> paths;
  std::vector<SvgAtlasGradient> gradients;
  varkel_base::StringMap<std::uint32_t> name_index;
  std::uint32_t grid_dim_a = 0;
  std::uint32_t grid_dim_b = 0;

  // Case-sensitive: the exact name first; else the same text without its variation selectors
  // (U+FE0E, U+FE0F) on either side, so that an emoji written with its selector finds a glyph
  // named without one, and the other way round.
  [[nodiscard]] std::optional<std::uint32_t> get_glyph_index(std::string_view name) const;
};

struct AtlasError {
  enum class Kind : std::uint8_t {
    TooSmall,
    WrongMagic,          // value: the magic read
    UnsupportedVersion,  // value: the version read
    NamesEnded,
    UnterminatedName,
    InvalidName,  // detail: the invalid sequence and where it starts
    EndOfData,
    GridOverflow,
    // The sections do not fit together; detail names the glyph or path and the range.
    PathRangeOutside,
    CurveRangeOutside,
    GradientOutside,
  };
  Kind kind = Kind::EndOfData;
  std::uint32_t value = 0;
  std::string detail;
  friend bool operator==(const AtlasError&, const AtlasError&) = default;
};

// The failure texts the fetch task reports and logs.
[[nodiscard]] std::string message(const AtlasError& error);

// A pure function of the bytes. Counts are checked against the bytes left before anything
// is reserved, and every index a path or glyph holds must point inside its table.
[[nodiscard]] std::expected<SvgAtlas, AtlasError> read_atlas(std::span<const std::uint8_t> bytes);

// A packed colour (red in the low byte, alpha in the high byte) as four floats 0..1.
[[nodiscard]] std::array<float, 4> unpack_color_f32(std::uint32_t packed);

}  // namespace varkel_plugin_svg
