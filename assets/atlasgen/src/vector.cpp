/*
 * Packs glyph outlines as quadratic curves with a lookup grid for each glyph, so that a renderer
 * can find the few curves near a point without testing them all. Each outline is normalised to its
 * box and its curves appended to one shared list, then a grid of cells is built that names nearby
 * curves by their position within the glyph. The grids are packed into one texture, and the files
 * are written last. Glyph records, grids, places and character entries share one index, so a glyph
 * must be added to or left out of all of them together.
 */
#include "vector.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include FT_TRUETYPE_TABLES_H

#include "output.hpp"

namespace atlasgen {

namespace {

constexpr std::uint32_t kBaseCells = 8;
constexpr std::uint32_t kMaxCells = 32;
// Sixteen bytes are the four texels of four bytes that each cell takes in the grid texture.
constexpr std::size_t kSlots = 16;
// The largest curve count a slot byte can name (values 2..255).
constexpr std::size_t kMaxCurves = 254;
// How far past its cell a curve still counts for the cell, in glyph box units: a pixel's
// footprint at the smallest size drawn from outlines.
constexpr float kMargin = 1.0f / 32.0f;

// Nonzero winding of a point against closed quadratic contours, by a ray towards +x.
int winding(const std::vector<Quad>& curves, float px, float py) {
  int total = 0;
  for (const Quad& q : curves) {
    // The curve's y minus the ray's height, as a*t*t + b*t + c; its roots are the places where the
    // curve meets the ray.
    const double a = q.p0.y - 2.0 * q.p1.y + q.p2.y, b = 2.0 * (q.p1.y - q.p0.y), c = q.p0.y - py;
    double roots[2];
    int count = 0;
    // With no quadratic term the height changes linearly and has one root. A horizontal line has
    // none and adds nothing to the winding.
    if (std::abs(a) < 1e-12) {
      if (std::abs(b) > 1e-12) roots[count++] = -c / b;
    } else {
      const double d = b * b - 4.0 * a * c;
      if (d >= 0.0) {
        const double s = std::sqrt(d);
        roots[count++] = (-b - s) / (2.0 * a);
        roots[count++] = (-b + s) / (2.0 * a);
      }
    }
    for (int i = 0; i < count; ++i) {
      const double t = roots[i];
      // The end t = 1 is left out because the next curve of the contour starts there at t = 0;
      // counting both would count a crossing at a joint twice.
      if (t < 0.0 || t >= 1.0) continue;
      const double x = (1 - t) * (1 - t) * q.p0.x + 2 * (1 - t) * t * q.p1.x + t * t * q.p2.x;
      const double dy = 2 * (1 - t) * (q.p1.y - q.p0.y) + 2 * t * (q.p2.y - q.p1.y);
      // Only crossings to the right of the point count, +1 where y grows along the curve and -1
      // where it falls. A curve that just touches the ray has dy = 0 and does not cross it.
      if (x > px && dy != 0.0) total += dy > 0 ? 1 : -1;
    }
  }
  return total;
}

// The outline with every length multiplied by k.
Outline scaled(Outline outline, float k) {
  if (k == 1.0f) return outline;
  for (Quad& q : outline.curves) {
    for (Point* p : {&q.p0, &q.p1, &q.p2}) p->x *= k, p->y *= k;
  }
  outline.min_x *= k, outline.min_y *= k, outline.max_x *= k, outline.max_y *= k, outline.advance *= k;
  return outline;
}

}  // namespace

std::vector<Quad> normalised_curves(const Outline& outline) {
  // At least one unit, so that an empty or perfectly flat outline does not divide by zero below.
  const float width = std::max(outline.max_x - outline.min_x, 1.0f);
  const float height = std::max(outline.max_y - outline.min_y, 1.0f);
  std::vector<Quad> curves;
  curves.reserve(outline.curves.size());
  auto map = [&](Point p) { return Point{(p.x - outline.min_x) / width, (outline.max_y - p.y) / height}; };
  // Flipping y turns the font's contours over; each curve is reversed so that the filled side
  // stays where the renderer's crossing signs expect it.
  for (const Quad& q : outline.curves) curves.push_back({map(q.p2), map(q.p1), map(q.p0)});
  return curves;
}

// Tries 8 cells a side, then 16, then 32, and returns the first grid in which no cell has more
// than 16 curves nearby. At 32 it returns whatever it has, and a cell that is still crowded keeps
// the first 16 in curve order.
GlyphGrid build_grid(const std::vector<Quad>& curves) {
  for (std::uint32_t n = kBaseCells;; n *= 2) {
    GlyphGrid grid{n, std::vector<std::uint8_t>(std::size_t{n} * n * kSlots, 0)};
    bool crowded = false;
    for (std::uint32_t cy = 0; cy < n; ++cy) {
      for (std::uint32_t cx = 0; cx < n; ++cx) {
        // The cell widened by the margin on both sides: with 8 cells, the first covers -0.03125 to
        // 0.15625.
        const float x0 = static_cast<float>(cx) / n - kMargin, x1 = static_cast<float>(cx + 1) / n + kMargin;
        const float y0 = static_cast<float>(cy) / n - kMargin, y1 = static_cast<float>(cy + 1) / n + kMargin;
        std::vector<std::uint8_t> refs;
        for (std::size_t i = 0; i < curves.size() && i < kMaxCurves; ++i) {
          const Quad& q = curves[i];
          // A quadratic curve lies within the box of its three control points, so this test may
          // list a curve that misses the cell but does not drop one that enters it.
          const float lx = std::min({q.p0.x, q.p1.x, q.p2.x}), hx = std::max({q.p0.x, q.p1.x, q.p2.x});
          const float ly = std::min({q.p0.y, q.p1.y, q.p2.y}), hy = std::max({q.p0.y, q.p1.y, q.p2.y});
          // Bytes 0 and 1 are kept free for empty slots and the flag, so curve 0 is written as 2
          // and curve 253 as 255.
          if (hx >= x0 && lx <= x1 && hy >= y0 && ly <= y1) refs.push_back(static_cast<std::uint8_t>(i + 2));
        }
        if (refs.size() > kSlots) {
          crowded = true;
          refs.resize(kSlots);
        }
        // Tested at the cell's centre without the margin, against the whole outline rather than
        // just the curves listed for the cell.
        const bool inside = winding(curves, (static_cast<float>(cx) + 0.5f) / n, (static_cast<float>(cy) + 0.5f) / n) != 0;
        std::array<std::uint8_t, kSlots> slots{};
        std::copy(refs.begin(), refs.end(), slots.begin());
        // The first texel's z and w carry the flag as their order: z < w inside.
        if (refs.size() <= 2) {
          // Slots 2 and 3 hold no reference here, so the pair 0, 1 says inside and 1, 0 says
          // outside.
          slots[2] = inside ? 0 : 1;
          slots[3] = inside ? 1 : 0;
        } else if (refs.size() == 3) {
          // A marker beside the third reference: the marker first when inside.
          if (inside) std::swap(slots[2], slots[3]);
        } else if ((slots[2] < slots[3]) != inside) {
          // Both slots hold references, which were pushed in rising order and so differ: 9, 12
          // stays for inside and becomes 12, 9 for outside. The swap loses nothing, as the same
          // curves remain listed.
          std::swap(slots[2], slots[3]);
        }
        std::copy(slots.begin(), slots.end(), grid.slots.begin() + static_cast<std::ptrdiff_t>((cy * n + cx) * kSlots));
      }
    }
    if (!crowded || n >= kMaxCells) return grid;
  }
}

void write_vector_atlas(const Faces& faces, const std::vector<char32_t>& chars, const std::filesystem::path& folder,
                        std::uint32_t grid_width) {
  FT_Face face = faces.face;
  LeWriter curves_bin, glyphs_bin, grid_info_bin;
  std::vector<Quad> all_curves;
  struct Entry {
    char32_t c;
    std::uint32_t index;
    Outline outline;
  };
  std::vector<Entry> entries;
  std::vector<GlyphGrid> grids;
  std::vector<std::array<std::uint32_t, 2>> glyph_records;
  for (char32_t c : chars) {
    Outline outline;
    FT_Face source = faces.for_char(c);
    if (!load_outline(source, c, outline)) continue;
    // A borrowed glyph in this face's units.
    if (source != face) outline = scaled(outline, static_cast<float>(face->units_per_EM) / static_cast<float>(source->units_per_EM));
    // A curve past the 254th could not be named by a slot byte, so the whole character is left out
    // before anything is recorded for it.
    if (outline.curves.size() > kMaxCurves) continue;
    const auto curves = normalised_curves(outline);
    // The start must be read before the curves are appended: after 10 curves, a glyph of 12
    // records 10 and 12. Slot bytes count from this start, so 2 means the curve at the start
    // itself.
    glyph_records.push_back({static_cast<std::uint32_t>(all_curves.size()), static_cast<std::uint32_t>(curves.size())});
    all_curves.insert(all_curves.end(), curves.begin(), curves.end());
    // A glyph without curves still takes a place in the list, with 0 cells, to keep the indices in
    // step.
    grids.push_back(curves.empty() ? GlyphGrid{} : build_grid(curves));
    entries.push_back({c, static_cast<std::uint32_t>(entries.size()), std::move(outline)});
  }

  // Shelves of glyph grids, each 4 x cells texels wide and cells tall.
  std::vector<std::array<std::uint32_t, 2>> places(grids.size());
  std::uint32_t x = 0, y = 0, shelf = 0;
  for (std::size_t i = 0; i < grids.size(); ++i) {
    const std::uint32_t w = 4 * grids[i].cells, h = grids[i].cells;
    // Grids differ in size, so a new shelf starts below the tallest grid of the last one.
    if (x + w > grid_width) x = 0, y += shelf, shelf = 0;
    places[i] = {x, y};
    x += w;
    shelf = std::max(shelf, h);
  }
  // At least one row, so the texture is not empty when no glyph has curves.
  const std::uint32_t height = std::max(y + shelf, 1u);
  std::vector<std::uint8_t> texels(std::size_t{grid_width} * height * 4, 0);
  for (std::size_t i = 0; i < grids.size(); ++i) {
    const std::uint32_t n = grids[i].cells;
    for (std::uint32_t cy = 0; cy < n; ++cy) {
      for (std::uint32_t cx = 0; cx < n; ++cx) {
        for (std::uint32_t k = 0; k < 4; ++k) {
          // A cell's four texels are stored together in the grid but go into four blocks side by
          // side in the texture, each n texels wide. With n = 8, texel 1 of cell (3, 2) lands 3 +
          // 8 = 11 columns right of and 2 rows below the grid's corner.
          const std::size_t texel = std::size_t{places[i][1] + cy} * grid_width + places[i][0] + cx + k * n;
          std::copy_n(grids[i].slots.begin() + static_cast<std::ptrdiff_t>((cy * n + cx) * kSlots + k * 4), 4,
                      texels.begin() + static_cast<std::ptrdiff_t>(texel * 4));
        }
      }
    }
  }

  curves_bin.u32(static_cast<std::uint32_t>(all_curves.size()));
  for (const Quad& q : all_curves) {
    for (const Point& p : {q.p0, q.p1, q.p2}) curves_bin.f32(p.x), curves_bin.f32(p.y);
  }
  glyphs_bin.u32(static_cast<std::uint32_t>(glyph_records.size()));
  // Two zeros fill each record up to four 32-bit values, the same size as a grid_info record.
  for (const auto& [start, count] : glyph_records) glyphs_bin.u32(start), glyphs_bin.u32(count), glyphs_bin.u32(0), glyphs_bin.u32(0);
  grid_info_bin.u32(static_cast<std::uint32_t>(grids.size()));
  for (std::size_t i = 0; i < grids.size(); ++i) {
    grid_info_bin.u32(places[i][0]), grid_info_bin.u32(places[i][1]), grid_info_bin.u32(grids[i].cells), grid_info_bin.u32(0);
  }
  LeWriter grid_bin;
  grid_bin.u32(grid_width);
  grid_bin.u32(height);
  grid_bin.bytes.insert(grid_bin.bytes.end(), texels.begin(), texels.end());

  nlohmann::ordered_json char_map = nlohmann::ordered_json::array();
  for (const Entry& e : entries) {
    std::string text;
    const auto c = static_cast<std::uint32_t>(e.c);
    // Encodes the code point as UTF-8 for the JSON text: 0xE9 takes the two-byte form and becomes
    // C3 A9.
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      text += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      text += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))};
    }
    const Outline& o = e.outline;
    // The box the renderer draws spills a tenth of the glyph past each side.
    const float dx = o.empty() ? 0.0f : 0.1f * (o.max_x - o.min_x), dy = o.empty() ? 0.0f : 0.1f * (o.max_y - o.min_y);
    nlohmann::ordered_json m;
    m["char"] = text;
    m["index"] = e.index;
    m["advance_width"] = o.advance;
    m["bounds_min"] = {o.empty() ? 0.0f : o.min_x - dx, o.empty() ? 0.0f : o.min_y - dy};
    m["bounds_max"] = {o.empty() ? 0.0f : o.max_x + dx, o.empty() ? 0.0f : o.max_y + dy};
    char_map.push_back(std::move(m));
  }
  const auto upm = static_cast<float>(face->units_per_EM);
  float strikeout_position = 0.0f, strikeout_thickness = 0.0f;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    strikeout_position = os2->yStrikeoutPosition;
    strikeout_thickness = os2->yStrikeoutSize;
  }
  nlohmann::ordered_json meta;
  meta["version"] = 1;
  // The starting cell count only; a glyph whose grid was refined has its real count in
  // grid_info.bin.
  meta["grid_size"] = kBaseCells;
  meta["units_per_em"] = face->units_per_EM;
  meta["glyphs_per_row"] = 32;
  meta["grid_width"] = grid_width;
  meta["grid_height"] = height;
  meta["glyph_count"] = glyph_records.size();
  meta["curve_count"] = all_curves.size();
  meta["char_map"] = std::move(char_map);
  // In font units, unlike the curves, and taken from the main face; glyphs from other faces were
  // rescaled to its em above so that they agree.
  meta["line_metrics"] = {
      {"units_per_em", upm},
      {"ascender", static_cast<float>(face->ascender)},
      {"descender", static_cast<float>(face->descender)},
      {"line_gap", static_cast<float>(face->height - face->ascender + face->descender)},
      {"underline_position", static_cast<float>(face->underline_position)},
      {"underline_thickness", static_cast<float>(face->underline_thickness)},
      {"strikeout_position", strikeout_position},
      {"strikeout_thickness", strikeout_thickness},
  };
  write_text(folder / "atlas_meta.json", meta.dump());
  write_file(folder / "curves.bin", curves_bin.bytes);
  write_file(folder / "glyphs.bin", glyphs_bin.bytes);
  write_file(folder / "grid_info.bin", grid_info_bin.bytes);
  write_file(folder / "grid.bin", grid_bin.bytes);
}

}  // namespace atlasgen
