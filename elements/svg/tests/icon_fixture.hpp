#pragma once
// Icon atlases made in memory for the renderer and plugin tests: glyphs of straight and
// curved quadratic segments in the unit square (y up, as glyph coordinates run).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <varkel_plugin_svg/atlas.hpp>

namespace varkel_plugin_svg::testing {

using Pt = std::array<float, 2>;

// Packed as the atlas stores colours: red in the low byte.
constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

struct AtlasBuilder {
  SvgAtlas atlas;

  // A closed polygon as straight quadratic segments; returns its curve range.
  std::array<std::uint32_t, 2> polygon(const std::vector<Pt>& points) {
    const auto start = static_cast<std::uint32_t>(atlas.curves.size() / 6);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Pt& a = points[i];
      const Pt& b = points[(i + 1) % points.size()];
      curve(a, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}, b);
    }
    return {start, static_cast<std::uint32_t>(points.size())};
  }
  std::array<std::uint32_t, 2> curve(Pt a, Pt control, Pt b) {
    const auto start = static_cast<std::uint32_t>(atlas.curves.size() / 6);
    atlas.curves.insert(atlas.curves.end(), {a[0], a[1], control[0], control[1], b[0], b[1]});
    return {start, 1};
  }
  // A square of side 2h centred on (cx, cy), counter-clockwise, or clockwise when `reverse`.
  std::array<std::uint32_t, 2> square(float cx, float cy, float h, bool reverse = false) {
    std::vector<Pt> points{{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}};
    if (reverse) points = {points[0], points[3], points[2], points[1]};
    return polygon(points);
  }
  // Two curve ranges as one path (they must be consecutive).
  static std::array<std::uint32_t, 2> join(std::array<std::uint32_t, 2> a, std::array<std::uint32_t, 2> b) {
    return {a[0], a[1] + b[1]};
  }
  SvgAtlasPath fill(std::array<std::uint32_t, 2> curves, std::uint32_t colour, std::uint32_t rule = 0,
                    std::uint32_t gradient = 0) {
    return {curves[0], curves[1], rule, colour, 0, 0.0f, gradient, 0};
  }
  SvgAtlasPath stroke(std::array<std::uint32_t, 2> curves, std::uint32_t colour, float width) {
    return {curves[0], curves[1], 0, 0, colour, width, 0, 0};
  }
  std::uint32_t gradient(std::uint32_t kind, std::array<float, 6> transform, std::uint32_t from, std::uint32_t to) {
    SvgAtlasGradient g;
    g.kind = kind;
    g.transform = transform;
    g.stop_offsets = {0, 1, 1, 1, 1, 1, 1, 1};
    g.stop_colors = {from, to, to, to, to, to, to, to};
    atlas.gradients.push_back(g);
    return static_cast<std::uint32_t>(atlas.gradients.size());
  }
  void glyph(const std::string& name, const std::vector<SvgAtlasPath>& paths) {
    atlas.glyph_path_ranges.push_back(static_cast<std::uint32_t>(atlas.paths.size()));
    atlas.glyph_path_ranges.push_back(static_cast<std::uint32_t>(paths.size()));
    atlas.paths.insert(atlas.paths.end(), paths.begin(), paths.end());
    atlas.name_index[name] = static_cast<std::uint32_t>(atlas.glyph_names.size());
    atlas.glyph_names.push_back(name);
  }
};

}  // namespace varkel_plugin_svg::testing
