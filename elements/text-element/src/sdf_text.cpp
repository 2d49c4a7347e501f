/*
 * Lays out text runs as textured quads, without touching the GPU. For each run, sync picks an
 * installed face through choose_face and lets append_quads add six vertices per glyph to that
 * face's list. Positions stay local to the run, and each vertex carries the slot of the transform
 * that the shader applies later. Faces must be installed before a sync can choose them.
 */
#include <varkel_plugin_text_element/sdf_text.hpp>

#include <cmath>

#include <varkel_base/log.hpp>

namespace varkel_plugin_text_element::sdf_text {

// The vertex shader divides texel coordinates by this size, so it must be the atlas's own. Fields
// not set here keep the defaults of SdfUniforms.
SdfUniforms uniforms_for(const sdf_atlas::SdfAtlas& atlas) {
  SdfUniforms uniforms;
  uniforms.sdf_tex_size = {static_cast<float>(atlas.width), static_cast<float>(atlas.height)};
  uniforms.sdf_border_size = atlas.meta.iy;
  return uniforms;
}

// Prefers the requested font over the requested style: its regular cut wins over the default
// font's exact match. For bold italic, a bold cut is tried before an italic one. The last resort
// is any installed face, and the result is empty only when that finds none.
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
  } else {
    chosen = text_tables::any_installed_face(installed, font_id, default_font);
  }
  if (!chosen) return std::nullopt;
  const bool upright_cut = chosen->variant == FontVariant::Regular || chosen->variant == FontVariant::Italic;
  const bool own_bold_cut =
      installed(key(font_id, FontVariant::Bold)) || installed(key(font_id, FontVariant::BoldItalic));
  // A bold request that ends on a regular or italic cut is thickened in the shader through this
  // weight. Text that is not bold gets 0.
  const float weight = bold && (upright_cut || !own_bold_cut) ? kSyntheticBoldWeight : 0.0f;
  return FaceChoice{std::move(*chosen), weight};
}

// Rounded so that lines are whole units apart. Scale 0.5 with ascent 30, descent 10, gap 3 and
// spacing 1 gives 21.5 + 1 = 22.5, which rounds to 23.
float line_advance(const sdf_atlas::SdfAtlasMeta& meta, float scale, float line_spacing) {
  return std::round(scale * (meta.ascent + meta.descent + meta.line_gap) + line_spacing);
}

// Returns how many glyphs did not fit. The pen starts at the run's origin and y grows downwards. A
// character the face lacks is skipped without moving the pen.
std::uint32_t append_quads(const sdf_atlas::SdfAtlas& atlas, float size_correction, const TextElement& run,
                           std::uint32_t slot, float weight, std::vector<SdfVertex>& out, std::size_t room) {
  const sdf_atlas::SdfAtlasMeta& meta = atlas.meta;
  // A face without a positive cap height never loads; the guard keeps a hand-made one finite.
  if (!(meta.cap_height > 0.0f)) return 0;
  std::uint32_t left_out = 0;
  // The font size sets the height of capitals, not of the line: size 40 on a face with cap_height
  // 20 gives scale 2 before the correction.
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
    // Handled ahead of the glyph lookup, so a space needs no table entry and uses no vertices.
    if (c == U' ') {
      pen_x += meta.aspect * scale * meta.space_advance;
      continue;
    }
    const sdf_atlas::SdfCharInfo* glyph = atlas.get_char(c);
    if (glyph == nullptr) continue;
    // Room is counted in vertices and only whole quads go in: with 12 present and room for 16, the
    // next glyph is left out. The list then stops growing, so the run's later glyphs are left out
    // too, and the pen need not move for them.
    if (out.size() + kVerticesPerGlyph > room) {
      ++left_out;
      continue;
    }
    const auto [left, top_uv, right, bottom_uv] = glyph->rect;
    const float xa = pen_x + scale * meta.aspect * (glyph->bearing_x - meta.ix);
    const float xb = xa + (right - left) * scale * meta.aspect;
    // The top and height come from the face's metrics and not from the glyph's rectangle, so all
    // quads on a line share the same top and bottom.
    const float top = pen_y - (meta.iy + meta.ascent) * scale;
    const float bottom = top + meta.row_height * scale;
    const auto corner = [&](float x, float y, float u, float v) {
      return SdfVertex{{x, y}, {u, v}, scale, meta.iy, run.color, slot, weight, {}};
    };
    // Two triangles sharing the diagonal from top left to bottom right. Those two corners are
    // repeated because the draw uses no index buffer.
    out.insert(out.end(), {corner(xa, bottom, left, bottom_uv), corner(xb, bottom, right, bottom_uv),
                           corner(xa, top, left, top_uv), corner(xa, top, left, top_uv),
                           corner(xb, bottom, right, bottom_uv), corner(xb, top, right, top_uv)});
    pen_x += meta.aspect * scale * glyph->advance_x;
  }
  return left_out;
}

void install_face(Tables& tables, const FontKey& key, sdf_atlas::SdfAtlas atlas) {
  // A refused install ends here, so the log line appears only for a face that was added. The
  // capacity must match the vertex buffer the renderer creates.
  if (!tables.install_face(key, Face{std::move(atlas), {}, kMinVertexCapacity, 1.0f})) return;
  varkel_base::log::logger("varkel_plugin_text_element::sdf_renderer")
      ->info("SdfTextRenderer - font loaded: {} {}", key.font_id, font_config::debug_name(key.variant));
}

// The lambdas hold references to tables and default_font, which is sound because they are used
// only while rebuild runs. The returned keys tell the renderer which faces need larger buffers.
std::vector<FontKey> sync(Tables& tables, std::string_view default_font, std::uint32_t room) {
  const IsInstalled installed = [&tables](const FontKey& key) { return tables.is_installed(key); };
  return tables.rebuild(
      [&](const TextElement& run) { return choose_face(installed, run.font_id, run.bold, run.italic, default_font); },
      [](Face& face, const TextElement& run, std::uint32_t slot, const FaceChoice& choice, std::uint32_t limit) {
        return append_quads(face.atlas, face.size_correction, run, slot, choice.weight, face.vertices, limit);
      },
      room);
}

}  // namespace varkel_plugin_text_element::sdf_text
