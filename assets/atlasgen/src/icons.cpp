/*
 * Builds icon and emoji atlases as glyphs of quadratic curves in the unit square, then writes them
 * as one binary table and, for some atlases, as SVG previews with a manifest. Font glyphs come
 * through load_outline and fitted_fill, while the made glyphs are drawn from circles, lines and
 * rectangles. Paths refer to gradients by a 1-based position in the atlas's own list, so glyphs
 * and gradients must be filled together. The writer derives path and curve offsets from running
 * sums, which hold only while every loop walks glyphs and paths in the same order.
 */
#include "icons.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "output.hpp"

namespace atlasgen {

namespace {

// A circle of eight curves, counter-clockwise when `clockwise` is false.
std::vector<Quad> circle(float cx, float cy, float r, bool clockwise = false) {
  std::vector<Quad> curves;
  constexpr int kSegments = 8;
  const float step = 2.0f * std::numbers::pi_v<float> / kSegments;
  // The tangents at both ends of an arc meet at this distance from the centre, so neighbouring
  // curves join smoothly: with r = 0.4 and a step of 45 degrees it is 0.4 / cos(22.5°), about
  // 0.433.
  const float control = r / std::cos(step / 2.0f);
  for (int i = 0; i < kSegments; ++i) {
    const float a0 = step * static_cast<float>(i), a1 = a0 + step, am = a0 + step / 2.0f;
    Quad q{{cx + r * std::cos(a0), cy + r * std::sin(a0)},
           {cx + control * std::cos(am), cy + control * std::sin(am)},
           {cx + r * std::cos(a1), cy + r * std::sin(a1)}};
    if (clockwise) std::swap(q.p0, q.p2);
    curves.push_back(q);
  }
  if (clockwise) std::reverse(curves.begin(), curves.end());
  return curves;
}

// With the control point halfway, the quadratic is exactly the straight segment, so the atlas
// needs no second kind of edge.
Quad line(Point a, Point b) { return {a, {(a.x + b.x) / 2, (a.y + b.y) / 2}, b}; }

// Each edge starts where the one before ended, so the contour is closed; it runs counter-clockwise
// with y up when x0 < x1 and y0 < y1.
std::vector<Quad> rectangle(float x0, float y0, float x1, float y1) {
  return {line({x0, y0}, {x1, y0}), line({x1, y0}, {x1, y1}), line({x1, y1}, {x0, y1}), line({x0, y1}, {x0, y0})};
}

// Appends its gradients to the caller's list and returns glyphs that refer to them, so that list
// must end up in the same atlas as the glyphs.
std::vector<IconGlyph> made_icons(std::vector<IconGradient>& gradients) {
  std::vector<IconGlyph> glyphs;
  glyphs.push_back({"made-stroke-circle", {{circle(0.5f, 0.5f, 0.4f), 0, 0, rgba(30, 90, 200), 0.08f, 0}}});
  {
    // Both circles run the same way, so a nonzero rule would fill the hole as well; fill rule 1
    // counts two crossings there and leaves it open.
    auto ring = circle(0.5f, 0.5f, 0.45f);
    const auto hole = circle(0.5f, 0.5f, 0.25f);
    ring.insert(ring.end(), hole.begin(), hole.end());
    glyphs.push_back({"made-ring", {{ring, 1, rgba(200, 40, 40), 0, 0.0f, 0}}});
  }
  // Two stops are meant, at 0 and 1; the remaining six slots repeat the last offset and colour.
  IconGradient linear{.kind = 0, .offsets = {0, 1, 1, 1, 1, 1, 1, 1}};
  linear.colors.fill(rgba(40, 160, 60));
  linear.colors[0] = rgba(250, 220, 40);
  // The gradient is pushed before its glyph is made, because the list's size after the push is its
  // 1-based index, 0 being kept for no gradient.
  gradients.push_back(linear);
  glyphs.push_back({"made-linear", {{rectangle(0.1f, 0.1f, 0.9f, 0.9f), 0, rgba(0, 0, 0), 0, 0.0f,
                                     static_cast<std::uint32_t>(gradients.size())}}});
  IconGradient radial{.kind = 1, .transform = {2, 0, 0, 2, -1, -1}, .offsets = {0, 0.6f, 1, 1, 1, 1, 1, 1}};
  radial.colors.fill(rgba(20, 20, 120));
  radial.colors[0] = rgba(255, 255, 255);
  radial.colors[1] = rgba(90, 140, 255);
  gradients.push_back(radial);
  glyphs.push_back({"made-radial", {{circle(0.5f, 0.5f, 0.45f), 0, rgba(0, 0, 0), 0, 0.0f,
                                     static_cast<std::uint32_t>(gradients.size())}}});
  glyphs.push_back({"made-several",
                    {{rectangle(0.05f, 0.05f, 0.6f, 0.6f), 0, rgba(250, 180, 0), 0, 0.0f, 0},
                     {circle(0.65f, 0.65f, 0.3f), 0, rgba(0, 150, 200, 200), rgba(0, 0, 0), 0.03f, 0},
                     {{line({0.1f, 0.9f}, {0.9f, 0.1f})}, 0, 0, rgba(60, 60, 60), 0.05f, 0}}});
  return glyphs;
}

// A smiling face of four paths: face, two eyes, and the mouth as a stroke.
std::vector<IconPath> made_face(std::uint32_t face_color) {
  // With y up, the eyes at 0.62 sit above the centre. The mouth's ends lie at 0.35 and its control
  // point at 0.15, so the curve sags to 0.25 in the middle and smiles.
  const float r = 0.06f;
  return {{circle(0.5f, 0.5f, 0.46f), 0, face_color, rgba(120, 80, 0), 0.02f, 0},
          {circle(0.35f, 0.62f, r), 0, rgba(40, 30, 20), 0, 0.0f, 0},
          {circle(0.65f, 0.62f, r), 0, rgba(40, 30, 20), 0, 0.0f, 0},
          {{Quad{{0.3f, 0.35f}, {0.5f, 0.15f}, {0.7f, 0.35f}}}, 0, 0, rgba(40, 30, 20), 0.04f, 0}};
}

// Encodes each code point in one to four bytes by its size: 0x263A falls in the three-byte case
// and becomes E2 98 BA. Values are not checked, so callers pass valid code points.
std::string utf8(const std::vector<char32_t>& code_points) {
  std::string text;
  for (char32_t c : code_points) {
    const auto v = static_cast<std::uint32_t>(c);
    if (v < 0x80) {
      text += static_cast<char>(v);
    } else if (v < 0x800) {
      text += {static_cast<char>(0xC0 | (v >> 6)), static_cast<char>(0x80 | (v & 0x3F))};
    } else if (v < 0x10000) {
      text += {static_cast<char>(0xE0 | (v >> 12)), static_cast<char>(0x80 | ((v >> 6) & 0x3F)),
               static_cast<char>(0x80 | (v & 0x3F))};
    } else {
      text += {static_cast<char>(0xF0 | (v >> 18)), static_cast<char>(0x80 | ((v >> 12) & 0x3F)),
               static_cast<char>(0x80 | ((v >> 6) & 0x3F)), static_cast<char>(0x80 | (v & 0x3F))};
    }
  }
  return text;
}

// Lower-case hex without padding, joined by "-": {0x263A, 0xFE0F} gives "263a-fe0f".
std::string hex_name(const std::vector<char32_t>& code_points) {
  std::string name;
  for (char32_t c : code_points) name += (name.empty() ? "" : "-") + fmt::format("{:x}", static_cast<std::uint32_t>(c));
  return name;
}

}  // namespace

IconPath fitted_fill(const Outline& outline, std::uint32_t color) {
  const float w = outline.max_x - outline.min_x, h = outline.max_y - outline.min_y;
  // One side for both axes keeps the proportions, and the floor of one font unit avoids a division
  // by zero for an outline without extent.
  const float side = std::max({w, h, 1.0f});
  // Half of the spare room goes before the shorter axis: a box of 600 by 1000 from the origin
  // gives x0 = -200, so x runs from 0.2 to 0.8 and y from 0 to 1.
  const float x0 = outline.min_x - (side - w) / 2, y0 = outline.min_y - (side - h) / 2;
  IconPath path{.curves = {}, .fill_rule = 0, .fill_color = color};
  auto map = [&](Point p) { return Point{(p.x - x0) / side, (p.y - y0) / side}; };
  for (const Quad& q : outline.curves) path.curves.push_back({map(q.p0), map(q.p1), map(q.p2)});
  return path;
}

void write_icon_atlas(const IconAtlas& atlas, const std::filesystem::path& file) {
  // The totals stand in the header ahead of the tables, so they are counted in a pass of their
  // own.
  std::uint32_t curve_count = 0, path_count = 0;
  for (const auto& glyph : atlas.glyphs) {
    path_count += static_cast<std::uint32_t>(glyph.paths.size());
    for (const auto& path : glyph.paths) curve_count += static_cast<std::uint32_t>(path.curves.size());
  }
  LeWriter out;
  out.u32(0x49434F4E);
  out.u32(4);
  out.u32(curve_count);
  out.u32(static_cast<std::uint32_t>(atlas.glyphs.size()));
  out.u32(0);  // no grid: the renderer bins paths itself
  out.u32(0);
  out.u32(path_count);
  out.u32(static_cast<std::uint32_t>(atlas.gradients.size()));
  // Names end with a zero byte and carry no length, so a name must not hold one itself. No padding
  // follows them.
  for (const auto& glyph : atlas.glyphs) {
    out.text(glyph.name);
    out.bytes.push_back(0);
  }
  for (const auto& glyph : atlas.glyphs) {
    for (const auto& path : glyph.paths) {
      for (const Quad& q : path.curves) {
        for (const Point& p : {q.p0, q.p1, q.p2}) out.f32(p.x), out.f32(p.y);
      }
    }
  }
  // Six zero words per glyph keep this table's place; without them everything after it would
  // shift.
  for (std::size_t i = 0; i < atlas.glyphs.size() * 6; ++i) out.u32(0);
  // Each glyph stores where its paths begin and how many it has: glyphs of 1, 1 and 3 paths give
  // (0, 1), (1, 1) and (2, 3).
  std::uint32_t first_path = 0;
  for (const auto& glyph : atlas.glyphs) {
    out.u32(first_path);
    out.u32(static_cast<std::uint32_t>(glyph.paths.size()));
    first_path += static_cast<std::uint32_t>(glyph.paths.size());
  }
  // Counts on across glyphs, in the order in which the curves were written above.
  std::uint32_t first_curve = 0;
  for (const auto& glyph : atlas.glyphs) {
    for (const auto& path : glyph.paths) {
      out.u32(first_curve);
      out.u32(static_cast<std::uint32_t>(path.curves.size()));
      out.u32(path.fill_rule);
      out.u32(path.fill_color);
      out.u32(path.stroke_color);
      out.f32(path.stroke_width);
      out.u32(path.fill_gradient);
      // Fills the path record up to eight words.
      out.u32(0);
      first_curve += static_cast<std::uint32_t>(path.curves.size());
    }
  }
  // Written in list order, as a path's fill_gradient counts from 1 through this table. A record is
  // 24 words: two, then 6 + 8 + 8.
  for (const auto& gradient : atlas.gradients) {
    out.u32(gradient.kind);
    out.u32(0);
    for (float v : gradient.transform) out.f32(v);
    for (float v : gradient.offsets) out.f32(v);
    for (std::uint32_t v : gradient.colors) out.u32(v);
  }
  write_file(file, out.bytes);
}

namespace {

// Red is taken from the low byte, and alpha is dropped: rgba(250, 180, 0) gives "#fab400".
std::string svg_colour(std::uint32_t colour) {
  return fmt::format("#{:02x}{:02x}{:02x}", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The glyph's paths as one SVG document over the unit square, y turned down.
std::string glyph_svg(const IconGlyph& glyph, const IconAtlas& atlas) {
  std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"><g transform="matrix(1 0 0 -1 0 1)">)svg";
  for (const auto& path : glyph.paths) {
    std::string d;
    std::optional<Point> pen;
    for (const Quad& q : path.curves) {
      // A move is written only where a curve does not start exactly at the last end, so a contour
      // stays one subpath and each further contour opens its own.
      if (!pen || pen->x != q.p0.x || pen->y != q.p0.y) d += fmt::format("M{} {}", q.p0.x, q.p0.y);
      d += fmt::format("Q{} {} {} {}", q.p1.x, q.p1.y, q.p2.x, q.p2.y);
      pen = q.p2;
    }
    // A gradient is shown by its first colour: a preview needs no more.
    const std::uint32_t fill = path.fill_gradient > 0 && path.fill_gradient <= atlas.gradients.size()
                                   ? atlas.gradients[path.fill_gradient - 1].colors[0]
                                   : path.fill_color;
    if (path.stroke_width > 0.0f) {
      svg += fmt::format(R"(<path d="{}" fill="none" stroke="{}" stroke-width="{}"/>)", d, svg_colour(path.stroke_color),
                         path.stroke_width);
    } else {
      svg += fmt::format(R"(<path d="{}" fill="{}" fill-rule="{}"/>)", d, svg_colour(fill),
                         path.fill_rule == 1 ? "evenodd" : "nonzero");
    }
  }
  return svg + "</g></svg>\n";
}

}  // namespace

// Glyph names serve as file names, so they must be usable as such, and two glyphs of one name
// would share a single SVG while the manifest lists both.
void write_picker_files(const IconAtlas& atlas, const std::filesystem::path& folder) {
  nlohmann::json names = nlohmann::json::array();
  for (const auto& glyph : atlas.glyphs) {
    names.push_back(glyph.name);
    write_text(folder / (glyph.name + ".svg"), glyph_svg(glyph, atlas));
  }
  write_text(folder / "manifest.json", names.dump() + "\n");
}

// The icon font's glyphs under their stylesheet names and the made glyphs, each `copies` times.
IconAtlas icon_font_atlas(FT_Face icon_face, const std::filesystem::path& stylesheet, int copies) {
  std::ifstream in(stylesheet);
  if (!in) die("cannot read " + stylesheet.string());
  std::stringstream text;
  text << in.rdbuf();
  // Kept in a named string because the regex iterators point into it for the whole loop.
  const std::string css = text.str();
  // Selectors ".fa-<name>:before" up to the rule's content "\f0xx".
  const std::regex rule(R"re(((?:\.fa-[a-z0-9-]+:before,?\s*)+)\{\s*content:\s*"\\([0-9a-f]+)";)re");
  const std::regex selector(R"(\.fa-([a-z0-9-]+):before)");
  IconAtlas atlas;
  Outline outline;
  for (auto it = std::sregex_iterator(css.begin(), css.end(), rule); it != std::sregex_iterator(); ++it) {
    const auto code = static_cast<char32_t>(std::stoul((*it)[2].str(), nullptr, 16));
    // Codes that the face lacks or draws with nothing are left out, so no name stands for an empty
    // glyph.
    if (!load_outline(icon_face, code, outline) || outline.empty()) continue;
    const IconPath path = fitted_fill(outline, rgba(0, 0, 0));
    // One rule may list several selectors; each name becomes a glyph of its own with the same
    // path. The copy must outlive the iterator over it.
    const std::string selectors = (*it)[1].str();
    for (auto s = std::sregex_iterator(selectors.begin(), selectors.end(), selector); s != std::sregex_iterator(); ++s) {
      atlas.glyphs.push_back({(*s)[1].str(), {path}});
    }
    if (code == 0xF118) atlas.glyphs.push_back({"mood-smile", {path}});
  }
  // The atlas has no gradients before this call, so the made glyphs' indexes start at 1.
  for (auto& glyph : made_icons(atlas.gradients)) atlas.glyphs.push_back(std::move(glyph));
  // Fixed before the loop, as the list grows while copying: only the first set is repeated, and
  // `copies` of 3 yields "x", "x-2" and "x-3". The copied paths keep their gradient indexes and
  // share the same gradients.
  const std::size_t once = atlas.glyphs.size();
  for (int copy = 2; copy <= copies; ++copy) {
    for (std::size_t i = 0; i < once; ++i) {
      atlas.glyphs.push_back({fmt::format("{}-{}", atlas.glyphs[i].name, copy), atlas.glyphs[i].paths});
    }
  }
  return atlas;
}

void write_icons(FT_Face icon_face, const std::filesystem::path& stylesheet, const std::filesystem::path& file,
                 int copies) {
  write_icon_atlas(icon_font_atlas(icon_face, stylesheet, copies), file);
}

void write_icon_set(FT_Face icon_face, const std::filesystem::path& stylesheet, const std::filesystem::path& file) {
  // A single copy, so the manifest offers no numbered repeats.
  const IconAtlas atlas = icon_font_atlas(icon_face, stylesheet, 1);
  write_icon_atlas(atlas, file);
  write_picker_files(atlas, file.parent_path());
}

void write_made_icons(const std::filesystem::path& file) {
  IconAtlas atlas;
  atlas.glyphs = made_icons(atlas.gradients);
  atlas.glyphs.push_back({"1f642", made_face(rgba(255, 210, 60))});
  write_icon_atlas(atlas, file);
}

void write_emoji(FT_Face emoji_face, const std::filesystem::path& emoji_file, const std::filesystem::path& system_file) {
  const std::pair<char32_t, std::uint32_t> outlined[] = {
      {0x1F600, rgba(250, 200, 30)}, {0x1F602, rgba(250, 190, 40)}, {0x1F60D, rgba(230, 60, 90)},
      {0x1F622, rgba(70, 130, 220)}, {0x1F62E, rgba(240, 170, 30)}, {0x1F621, rgba(220, 50, 30)},
      {0x1F44D, rgba(240, 180, 90)}, {0x1F389, rgba(150, 60, 200)}, {0x1F525, rgba(250, 100, 10)},
      {0x2764, rgba(220, 20, 40)},
  };
  // Both atlases hold the same drawings in the same order and differ only in how glyphs are named.
  IconAtlas by_text, by_code;
  Outline outline;
  for (const auto& [code, color] : outlined) {
    // A character without an outline is skipped before either atlas is touched, which keeps the
    // two in step.
    if (!load_outline(emoji_face, code, outline) || outline.empty()) continue;
    const IconPath path = fitted_fill(outline, color);
    by_text.glyphs.push_back({utf8({code}), {path}});
    by_code.glyphs.push_back({hex_name({code}), {path}});
  }
  // Coloured emoji of several paths, one of them a sequence of code points.
  const std::pair<std::vector<char32_t>, std::uint32_t> made[] = {
      {{0x1F642}, rgba(255, 210, 60)},
      {{0x1F60A}, rgba(255, 190, 80)},
      {{0x263A, 0xFE0F}, rgba(255, 220, 90)},
  };
  for (const auto& [codes, color] : made) {
    by_text.glyphs.push_back({utf8(codes), made_face(color)});
    by_code.glyphs.push_back({hex_name(codes), made_face(color)});
  }
  write_icon_atlas(by_text, emoji_file);
  // Only the atlas named by text gets previews and a manifest.
  write_picker_files(by_text, emoji_file.parent_path());
  write_icon_atlas(by_code, system_file);
}

}  // namespace atlasgen
