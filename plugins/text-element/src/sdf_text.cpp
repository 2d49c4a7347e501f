/*
 * Lays out text runs as textured quads over signed distance atlases, keeping one vertex list per
 * installed face, shared by the runs drawn with it. Installing a face or setting a run stores it
 * and raises vertices_changed; sync then rebuilds the transform slots, picks a face for each run,
 * appends its quads and records which vertices are its own. Positions are local to the run, and
 * the slot written into each vertex ties it to the run's transform.
 */
#include <varkel_plugin_text_element/sdf_text.hpp>

#include <cmath>

#include <varkel_base/log.hpp>

namespace varkel_plugin_text_element::sdf_text {

SdfUniforms uniforms_for(const sdf_atlas::SdfAtlas& atlas) {
  SdfUniforms uniforms;
  uniforms.sdf_tex_size = {static_cast<float>(atlas.width), static_cast<float>(atlas.height)};
  // The same iy lifts each quad above the ascent in append_quads and goes unscaled into its
  // vertices.
  uniforms.sdf_border_size = atlas.meta.iy;
  return uniforms;
}

// Tries the run's own font before the default one: the exact variant, then for bold italic Bold
// before Italic, then Regular. Only an installed key is returned, and nullopt means that neither
// font offers a usable face.
std::optional<FaceChoice> choose_face(const IsInstalled& installed, std::string_view font_id, bool bold, bool italic,
                                      std::string_view default_font) {
  const FontVariant wanted = font_config::variant_of(bold, italic);
  const auto key = [](std::string_view id, FontVariant variant) { return FontKey{std::string(id), variant}; };
  std::optional<FontKey> chosen;
  if (installed(key(font_id, wanted))) {
    chosen = key(font_id, wanted);
  } else if (bold && italic && installed(key(font_id, FontVariant::Bold))) {
    chosen = key(font_id, FontVariant::Bold);
  } else if (bold && italic && installed(key(font_id, FontVariant::Italic))) {
    chosen = key(font_id, FontVariant::Italic);
  } else if (installed(key(font_id, FontVariant::Regular))) {
    chosen = key(font_id, FontVariant::Regular);
  } else if (installed(key(default_font, wanted))) {
    chosen = key(default_font, wanted);
  } else if (installed(key(default_font, FontVariant::Regular))) {
    chosen = key(default_font, FontVariant::Regular);
  }
  if (!chosen) return std::nullopt;
  // Regular and Italic both count here, as neither carries bold weight. A bold italic run that
  // found only Italic keeps that slant and gets kSyntheticBoldWeight, while one that found its own
  // Bold gets 0.
  const bool upright_cut = chosen->variant == FontVariant::Regular || chosen->variant == FontVariant::Italic;
  const bool own_bold_cut =
      installed(key(font_id, FontVariant::Bold)) || installed(key(font_id, FontVariant::BoldItalic));
  const float weight = bold && (upright_cut || !own_bold_cut) ? kSyntheticBoldWeight : 0.0f;
  return FaceChoice{std::move(*chosen), weight};
}

// The spacing is added unscaled and before rounding, so lines step by whole units: metrics summing
// to 41 at scale 0.5 with spacing 2 give 22.5, rounded to 23.
float line_advance(const sdf_atlas::SdfAtlasMeta& meta, float scale, float line_spacing) {
  return std::round(scale * (meta.ascent + meta.descent + meta.line_gap) + line_spacing);
}

void append_quads(const sdf_atlas::SdfAtlas& atlas, float size_correction, const TextElement& run,
                  std::uint32_t slot, float weight, std::vector<SdfVertex>& out) {
  const sdf_atlas::SdfAtlasMeta& meta = atlas.meta;
  // A face without a positive cap height never loads; the guard keeps a hand-made one finite.
  if (!(meta.cap_height > 0.0f)) return;
  // font_size is the height of a capital, not of the em: size 32 on a cap height of 64 gives scale
  // 0.5.
  const float scale = run.font_size / meta.cap_height * size_correction;
  const float advance = line_advance(meta, scale, run.line_spacing);
  float pen_x = 0.0f;
  float pen_y = 0.0f;
  for (const char32_t c : run.text) {
    if (c == U'\n') {
      pen_x = 0.0f;
      pen_y += advance;
      continue;
    }
    // A space moves the pen by the face's own space_advance and is never looked up as a glyph.
    if (c == U' ') {
      pen_x += meta.aspect * scale * meta.space_advance;
      continue;
    }
    const sdf_atlas::SdfCharInfo* glyph = atlas.get_char(c);
    // A character absent from the atlas leaves no gap: it adds neither a quad nor an advance.
    if (glyph == nullptr) continue;
    const auto [left, top_uv, right, bottom_uv] = glyph->rect;
    const float xa = pen_x + scale * meta.aspect * (glyph->bearing_x - meta.ix);
    const float xb = xa + (right - left) * scale * meta.aspect;
    // Each cell is row_height tall whatever its rect, with its top iy above the ascent. With iy 8,
    // ascent 64, row_height 64 and scale 1, the first line's quads span y -72 to -8.
    const float top = pen_y - (meta.iy + meta.ascent) * scale;
    const float bottom = top + meta.row_height * scale;
    const auto corner = [&](float x, float y, float u, float v) {
      return SdfVertex{{x, y}, {u, v}, scale, meta.iy, run.color, slot, weight, {}};
    };
    // Two triangles of three vertices each, without an index buffer, so every drawn glyph adds
    // exactly six vertices.
    out.insert(out.end(), {corner(xa, bottom, left, bottom_uv), corner(xb, bottom, right, bottom_uv),
                           corner(xa, top, left, top_uv), corner(xa, top, left, top_uv),
                           corner(xb, bottom, right, bottom_uv), corner(xb, top, right, top_uv)});
    pen_x += meta.aspect * scale * glyph->advance_x;
  }
}

// The first atlas installed for a key stays; a later one is dropped. vertices_changed is raised
// because runs that fell back to another face may now choose this one.
void SdfTextTables::install_face(const FontKey& key, sdf_atlas::SdfAtlas atlas) {
  if (faces_.contains(key)) return;
  faces_.emplace(key, Face{std::move(atlas), {}, kMinVertexCapacity, 1.0f});
  vertices_changed = true;
  varkel_base::log::logger("varkel_plugin_text_element::sdf_renderer")
      ->info("SdfTextRenderer - font loaded: {} {}", key.font_id, font_config::debug_name(key.variant));
}

void SdfTextTables::set_element(std::uint64_t entity, TextElement element) {
  elements_.insert_or_assign(entity, std::move(element));
  vertices_changed = true;
}

// The range goes at once, but the run's vertices stay in the face's list until the next sync
// rebuilds it.
void SdfTextTables::remove(std::uint64_t entity) {
  if (elements_.erase(entity) > 0) vertices_changed = true;
  ranges_.erase(entity);
}

void SdfTextTables::clear_elements() {
  elements_.clear();
  ranges_.clear();
  // Faces stay installed with their capacity; their vertices go together with the ranges that
  // index them.
  for (auto& [key, face] : faces_) face.vertices.clear();
  vertices_changed = true;
}

// Null when the face is not installed. Changing size_correction through the pointer does not raise
// vertices_changed, and the quads take it up only in the next sync.
Face* SdfTextTables::face(const FontKey& key) {
  const auto found = faces_.find(key);
  return found == faces_.end() ? nullptr : &found->second;
}

// Null for an unknown run and for one that drew nothing at the last sync. The pointer must not be
// kept across sync, which clears the map.
const std::vector<text_tables::RunRange>* SdfTextTables::ranges(std::uint64_t entity) const {
  const auto found = ranges_.find(entity);
  return found == ranges_.end() ? nullptr : &found->second;
}

std::vector<FontKey> SdfTextTables::sync() {
  std::vector<std::uint64_t> keys;
  for (const auto& [entity, element] : elements_) {
    if (element.key) keys.push_back(*element.key);
  }
  // Slots must be rebuilt before any quad is appended, because slot_of's result is baked into the
  // vertices. The transforms are flagged as changed since a run's slot may differ afterwards.
  slots_.rebuild(keys);
  transforms_changed = true;

  for (auto& [key, face] : faces_) face.vertices.clear();
  ranges_.clear();
  const IsInstalled installed = [this](const FontKey& key) { return faces_.contains(key); };
  for (const auto& [entity, element] : elements_) {
    const auto choice = choose_face(installed, element.font_id, element.bold, element.italic, default_font);
    if (!choice) continue;
    // The lookup cannot fail, as choose_face returns only keys that installed has confirmed.
    Face& face = faces_.at(choice->face);
    const auto begin = static_cast<std::uint32_t>(face.vertices.size());
    append_quads(face.atlas, face.size_correction, element, slots_.slot_of(element.key), choice->weight,
                 face.vertices);
    const auto end = static_cast<std::uint32_t>(face.vertices.size());
    // Ranges are half-open vertex indices within one face: runs of two glyphs and one glyph on the
    // same face get 0 to 12 and 12 to 18. A run of spaces gets no range.
    if (end > begin) ranges_[entity].push_back({choice->face, begin, end});
  }

  std::vector<FontKey> grown;
  for (auto& [key, face] : faces_) {
    const auto needed = static_cast<std::uint32_t>(face.vertices.size());
    const std::uint32_t capacity = text_tables::grown_capacity(face.capacity, needed, kMinVertexCapacity);
    // The new capacity is stored here, so a growth is reported by this one call only and the
    // caller must act on the returned keys.
    if (capacity != face.capacity) {
      face.capacity = capacity;
      grown.push_back(key);
    }
  }
  vertices_changed = false;
  return grown;
}

}  // namespace varkel_plugin_text_element::sdf_text
