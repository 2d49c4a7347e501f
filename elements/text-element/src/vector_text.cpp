/*
 * Turns text runs into glyph instances on the CPU. For each run sync picks an installed face with
 * choose_face, then append_instances lays the characters out into that face's instance list, with
 * the skew that came with the choice. grid_upload is separate and only prepares an atlas grid for
 * a texture write.
 */
#include <varkel_plugin_text_element/vector_text.hpp>

#include <algorithm>
#include <cstring>

namespace varkel_plugin_text_element::vector_text {

// Tries the requested font before the default one and fakes italics by skewing an upright face.
// Bold italic with only Bold installed gives Bold plus skew; with only Italic it gives Italic
// unskewed and loses the weight. Returns nothing only when the final search finds no face either.
std::optional<FaceChoice> choose_face(const IsInstalled& installed, std::string_view font_id, bool bold, bool italic,
                                      std::string_view default_font) {
  const FontVariant wanted = font_config::variant_of(bold, italic);
  const auto key = [](std::string_view id, FontVariant variant) { return FontKey{std::string(id), variant}; };
  const float italic_skew = italic ? kSyntheticItalicSkew : 0.0f;
  if (installed(key(font_id, wanted))) return FaceChoice{key(font_id, wanted), 0.0f};
  if (bold && italic) {
    if (installed(key(font_id, FontVariant::Bold))) return FaceChoice{key(font_id, FontVariant::Bold), kSyntheticItalicSkew};
    if (installed(key(font_id, FontVariant::Italic))) return FaceChoice{key(font_id, FontVariant::Italic), 0.0f};
  }
  if (installed(key(font_id, FontVariant::Regular))) return FaceChoice{key(font_id, FontVariant::Regular), italic_skew};
  if (installed(key(default_font, wanted))) return FaceChoice{key(default_font, wanted), 0.0f};
  if (installed(key(default_font, FontVariant::Regular))) {
    return FaceChoice{key(default_font, FontVariant::Regular), italic_skew};
  }
  if (auto any = text_tables::any_installed_face(installed, font_id, default_font)) {
    // Worked out before the key is moved from, and it keeps an already slanted face from being
    // skewed twice.
    const bool upright = any->variant == FontVariant::Regular || any->variant == FontVariant::Bold;
    return FaceChoice{std::move(*any), upright ? italic_skew : 0.0f};
  }
  return std::nullopt;
}

// Room limits the whole output list, including earlier runs in the same face. Glyphs beyond it are
// counted and returned, while the pen keeps moving.
std::uint32_t append_instances(const vector_atlas::VectorAtlas& atlas, const TextElement& run, std::uint32_t slot,
                               float skew, std::vector<GlyphInstance>& out, std::size_t room) {
  float units = atlas.meta.line_metrics.units_per_em;
  if (!(units > 0.0f)) units = static_cast<float>(atlas.meta.units_per_em);
  // A face without a positive units per em never loads; the guard keeps a hand-made one finite.
  if (!(units > 0.0f)) return 0;
  std::uint32_t left_out = 0;
  const float scale = run.font_size / units;
  float pen_x = 0.0f;
  float pen_y = 0.0f;
  for (const char32_t c : run.text) {
    if (c == U'\n') {
      pen_x = 0.0f;
      // The clamp stops negative spacing from moving lines upwards: size 10 with spacing -15
      // advances by 0.
      pen_y += std::max(0.0f, run.font_size + run.line_spacing);
      continue;
    }
    const auto mapped = atlas.char_to_index.find(c);
    if (mapped == atlas.char_to_index.end()) {
      pen_x += kAbsentAdvance * run.font_size;
      continue;
    }
    const std::uint32_t glyph = mapped->second;
    if (glyph < atlas.bounds.size()) {
      const auto [min_x, min_y, max_x, max_y] = atlas.bounds[glyph];
      const float w = scale * (max_x - min_x);
      const float h = scale * (max_y - min_y);
      const bool drawn = w > 0.0f && h > 0.0f;
      if (drawn && out.size() >= room) {
        ++left_out;
      } else if (drawn) {
        // Stores the quad's centre, with y growing downwards from the baseline. At size 20 and
        // 1000 units per em, bounds (50, 0, 550, 700) at pen (0, 0) give size 10 by 14 and centre
        // (6, -7). The whole-number glyph index has no fraction, so the shader does not treat it
        // as a bar.
        out.push_back(GlyphInstance{{pen_x + scale * min_x + w / 2.0f, pen_y - scale * max_y + h / 2.0f},
                                    {w, h},
                                    static_cast<float>(glyph),
                                    0.0f,
                                    skew,
                                    slot,
                                    run.color});
      }
    }
    pen_x += scale * (glyph < atlas.advances.size() ? atlas.advances[glyph] : 0.0f);
  }
  return left_out;
}

// Copies tightly packed four-byte texels into padded rows.
GridUpload grid_upload(std::span<const std::uint8_t> grid, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t row_bytes = width * 4;
  GridUpload upload{{}, text_tables::padded_row_bytes(row_bytes)};
  upload.bytes.assign(std::size_t{upload.bytes_per_row} * height, 0);
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::size_t from = std::size_t{row} * row_bytes;
    // A grid that ends early leaves its remaining rows zero, which the shader reads as cells
    // without curves.
    if (from + row_bytes > grid.size()) break;
    std::memcpy(upload.bytes.data() + std::size_t{row} * upload.bytes_per_row, grid.data() + from, row_bytes);
  }
  return upload;
}

// Returns the keys from rebuild, which the renderer uses as the faces whose buffers must grow.
std::vector<FontKey> sync(Tables& tables, std::string_view default_font, std::uint32_t room) {
  const IsInstalled installed = [&tables](const FontKey& key) { return tables.is_installed(key); };
  return tables.rebuild(
      [&](const TextElement& run) { return choose_face(installed, run.font_id, run.bold, run.italic, default_font); },
      [](Face& face, const TextElement& run, std::uint32_t slot, const FaceChoice& choice, std::uint32_t limit) {
        return append_instances(face.atlas, run, slot, choice.skew, face.instances, limit);
      },
      room);
}

}  // namespace varkel_plugin_text_element::vector_text
