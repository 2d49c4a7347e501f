#pragma once
// Icon atlases (version 4): named glyphs of quadratic curves in the unit square (y up),
// grouped into filled and stroked paths with optional gradients.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "outline.hpp"

namespace atlasgen {

struct IconPath {
  std::vector<Quad> curves;
  std::uint32_t fill_rule = 0;  // 1 even-odd
  std::uint32_t fill_color = 0;
  std::uint32_t stroke_color = 0;
  float stroke_width = 0.0f;
  std::uint32_t fill_gradient = 0;  // 1-based
};

struct IconGradient {
  std::uint32_t kind = 0;  // 0 linear, 1 radial
  std::array<float, 6> transform{1, 0, 0, 1, 0, 0};
  std::array<float, 8> offsets{};
  std::array<std::uint32_t, 8> colors{};
};

struct IconGlyph {
  std::string name;
  std::vector<IconPath> paths;
};

struct IconAtlas {
  std::vector<IconGlyph> glyphs;
  std::vector<IconGradient> gradients;
};

// Red in the low byte, alpha in the high byte.
constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

// A font glyph's outline fitted into the unit square, centred, y up; one nonzero fill.
[[nodiscard]] IconPath fitted_fill(const Outline& outline, std::uint32_t color);

void write_icon_atlas(const IconAtlas& atlas, const std::filesystem::path& file);
// What the icon picker reads beside an atlas: "manifest.json" (the names in atlas order) and
// one "{name}.svg" per name, its paths in the unit square.
void write_picker_files(const IconAtlas& atlas, const std::filesystem::path& folder);

// icons.atlas: the icon font's glyphs under their stylesheet names, "mood-smile", and the
// made glyphs that exercise strokes, even-odd rings, gradients and several paths; with
// `copies` above 1 every glyph again under "<name>-<copy>" (the benchmark's larger atlas).
void write_icons(FT_Face icon_face, const std::filesystem::path& stylesheet, const std::filesystem::path& file,
                 int copies = 1);
// The asset root's icon set: its atlas and, beside it, the picker's files.
void write_icon_set(FT_Face icon_face, const std::filesystem::path& stylesheet, const std::filesystem::path& file);

// Only the made glyphs and one made emoji: a small atlas of every kind of path.
void write_made_icons(const std::filesystem::path& file);

// emoji.atlas (named by the emoji text, with the picker's files beside it) and
// system_emoji.atlas (hex code points joined by "-").
void write_emoji(FT_Face emoji_face, const std::filesystem::path& emoji_file, const std::filesystem::path& system_file);

}  // namespace atlasgen
