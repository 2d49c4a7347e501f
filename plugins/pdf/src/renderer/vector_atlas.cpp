/*
 * Packs the glyph outlines of a page into the tables its text is drawn from: a texel grid with one
 * region per glyph, a shared list of curve points, and per-glyph records. `glyphs`, `grid_infos`
 * and `quads` are filled together, so one index fits all three. Building a glyph's grid is kept in
 * a per-thread cache keyed by a hash of its curves, so repeated outlines skip that work.
 */
#include <varkel_plugin_pdf/renderer/vector_atlas.hpp>

#include <algorithm>
#include <bit>

#include <varkel_base/log.hpp>
#include <varkel_utils/net/siphash.hpp>

namespace varkel_plugin_pdf::renderer::vector {
namespace {

constexpr const char* kLogTarget = "varkel_plugin_pdf::renderer::vector";

// Writes the lowest byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
// `T` must be four or eight bytes wide.
template <class T>
void append_le(std::vector<std::uint8_t>& bytes, T value) {
  const auto bits = std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The reference lasts only until a later insertion evicts the entry, so copy from it before asking
// for another glyph.
const CachedGrid& grid_for(const document::CurveSet& outline) {
  GlyphGridCache& cache = glyph_grid_cache();
  const std::uint64_t key = outline_key(outline.curves);
  if (const CachedGrid* hit = cache.find(key)) return *hit;
  auto built = vector_grid::GlyphGrid::build(outline.curves, outline.bounds);
  return cache.insert(key, {std::move(built.points), built.grid.pack()});
}

// Stands in for a glyph without an outline. Its bounds are a unit square, and being static it can
// be pointed to for as long as needed.
const document::CurveSet& empty_outline() {
  static const document::CurveSet empty{{}, {0.0F, 0.0F, 1.0F, 1.0F}};
  return empty;
}

}  // namespace

// Wide, flat shapes give 1: 30 by 10 does, 29 by 10 does not. Zero height gives 0.
std::int32_t line_like(float width, float height) { return height > 0.0F && width >= 3.0F * height ? 1 : 0; }

std::uint64_t outline_key(const std::vector<document::Curve>& curves) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(8 + curves.size() * 24);
  append_le(bytes, static_cast<std::uint64_t>(curves.size()));
  for (const document::Curve& curve : curves) {
    for (const float coordinate : curve) append_le(bytes, coordinate);
  }
  return varkel_utils::net::siphash::siphash13(bytes);
}

const CachedGrid* GlyphGridCache::find(std::uint64_t key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

// Evicts in order of insertion; a lookup does not renew an entry. The key must be absent, as after
// a miss in `grid_for`, or it would be queued twice.
const CachedGrid& GlyphGridCache::insert(std::uint64_t key, CachedGrid entry) {
  while (entries_.size() >= kGridCacheCapacity) {
    entries_.erase(queue_.front());
    queue_.pop_front();
  }
  queue_.push_back(key);
  return entries_.insert_or_assign(key, std::move(entry)).first->second;
}

GlyphGridCache& glyph_grid_cache() {
  thread_local GlyphGridCache cache;
  return cache;
}

AtlasTables build_atlas_tables(const document::SvgDocument& document, std::uint32_t max_texture_height,
                               std::uint64_t grid_bytes) {
  std::vector<const document::CurveSet*> outlines;
  for (const document::DocGlyph& glyph : document.glyphs) {
    outlines.push_back(glyph.outline ? glyph.outline.get() : &empty_outline());
  }
  // Past one row the texture grows by whole rows, so the regions that fit are whole rows.
  std::size_t fits = std::min<std::uint64_t>(
      std::size_t{max_texture_height / vector_grid::kCellsPerSide} * kGlyphsPerRow, grid_bytes / kGlyphRegionBytes);
  // If a row held 8 glyphs, room for 21 would drop to 16.
  if (fits > kGlyphsPerRow) fits -= fits % kGlyphsPerRow;
  AtlasTables tables;
  if (outlines.size() > fits) {
    // Glyphs past the limit are dropped from the end, so the indices of those kept do not change.
    tables.left_out = outlines.size() - fits;
    outlines.resize(fits);
  }
  // A page without glyphs, or with none that fit, has one empty glyph.
  if (outlines.empty()) outlines.push_back(&empty_outline());

  const auto n = static_cast<std::uint32_t>(std::max<std::size_t>(outlines.size(), 1));
  tables.grid_width = std::min(n, kGlyphsPerRow) * kGlyphRegionWidth;
  tables.grid_height = (n + kGlyphsPerRow - 1) / kGlyphsPerRow * vector_grid::kCellsPerSide;
  tables.grid_texels.assign(std::size_t{tables.grid_width} * tables.grid_height, vector_grid::Texel{});

  for (std::uint32_t g = 0; g < outlines.size(); ++g) {
    const document::CurveSet& outline = *outlines[g];
    if (outline.curves.size() > vector_grid::kMaxIndexedCurves) {
      varkel_base::log::logger(kLogTarget)
          ->warn("[pdf] glyph {} has {} curves; Rgba16Uint grid indices support at most {}", g,
                 outline.curves.size(), vector_grid::kMaxIndexedCurves);
    }
    const CachedGrid& entry = grid_for(outline);
    const GridInfo info{g % kGlyphsPerRow * kGlyphRegionWidth, g / kGlyphsPerRow * vector_grid::kCellsPerSide};
    for (std::size_t k = 0; k < entry.grid.blocks.size(); ++k) {
      for (std::uint32_t cell = 0; cell < vector_grid::kCellCount; ++cell) {
        const std::size_t x = info.x + k * vector_grid::kCellsPerSide + cell % vector_grid::kCellsPerSide;
        const std::size_t y = info.y + cell / vector_grid::kCellsPerSide;
        tables.grid_texels[y * tables.grid_width + x] = entry.grid.blocks[k][cell];
      }
    }
    const auto [x0, y0, x1, y1] = outline.bounds;
    const float w = x1 - x0;
    const float h = y1 - y0;
    // Three points make a curve, so dividing by 3 gives the first curve and the count. This must
    // run before the points are appended.
    tables.glyphs.push_back({static_cast<std::int32_t>(tables.curves.size() / 3),
                             static_cast<std::int32_t>(entry.points.size() / 3), line_like(w, h), 0});
    tables.curves.insert(tables.curves.end(), entry.points.begin(), entry.points.end());
    tables.grid_infos.push_back(info);
    // Maps the unit square to the bounds widened by a tenth on each side, with y flipped. Bounds
    // 0, 0, 10, 20 give x from -1 to 11 and y from 22 down to -2.
    tables.quads.push_back({1.2F * w, 0.0F, 0.0F, -1.2F * h, x0 - 0.1F * w, y1 + 0.1F * h});
  }
  // One blank curve keeps the table from being empty.
  if (tables.curves.empty()) tables.curves.assign(3, vector_grid::Point{});
  return tables;
}

}  // namespace varkel_plugin_pdf::renderer::vector
