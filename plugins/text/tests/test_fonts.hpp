#pragma once
// A font of round metrics for measuring by hand: cap height 10, ascent 10, descent 2.5,
// every listed character 5 wide and a space 2.5, so at size 10 a letter is 5 wide. Kerning
// pairs: 'a' 'b' (-1), which lies across clusters, and 'e' U+0301 (+2), inside one.
#include <string>

#include <varkel_plugin_text_element/font_config.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>

namespace varkel_plugin_text::testing {

using varkel_plugin_text_element::font_config::FontVariant;
using varkel_plugin_text_element::font_manager::FontManager;
namespace sdf_atlas = varkel_plugin_text_element::sdf_atlas;
namespace vector_atlas = varkel_plugin_text_element::vector_atlas;

inline sdf_atlas::SdfAtlas round_atlas(float aspect = 1.0f, float ascent = 10.0f, float descent = 2.5f) {
  sdf_atlas::SdfAtlas atlas;
  auto& meta = atlas.meta;
  meta.cap_height = 10.0f;
  meta.ascent = ascent;
  meta.descent = descent;
  meta.aspect = aspect;
  meta.space_advance = 2.5f;
  meta.underline_thickness = 0.5f;
  meta.strikeout_thickness = 0.5f;
  const std::u32string listed = U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?\u2022";
  for (char32_t c : listed) meta.chars[c] = sdf_atlas::SdfCharInfo{static_cast<std::uint32_t>(c), {}, 0.0f, 5.0f, 0};
  meta.kerning[std::u32string{U'a', U'b'}] = -1.0f;
  meta.kerning[std::u32string{U'e', U'\u0301'}] = 2.0f;
  return atlas;
}

// "round": regular and bold faces, signed-distance atlases only (size correction 1).
inline FontManager round_fonts(sdf_atlas::SdfAtlas regular = round_atlas()) {
  auto config = varkel_plugin_text_element::font_config::parse_font_config(
      R"({"defaultFont": "round", "fonts": [{"id": "round", "name": "Round",
          "variants": {"regular": "round-regular", "bold": "round-bold"}}]})");
  FontManager fonts;
  fonts.config = std::move(*config);
  fonts.catalogue = varkel_plugin_text_element::font_manager::CatalogueState::Arrived;
  fonts.store_sdf("round", FontVariant::Regular, std::move(regular));
  return fonts;
}

// The same with a vector atlas whose ascender is 1.25 em: size correction 1.25.
inline FontManager corrected_round_fonts(float aspect) {
  FontManager fonts = round_fonts(round_atlas(aspect));
  vector_atlas::VectorAtlas vec;
  vec.meta.line_metrics.units_per_em = 1000.0f;
  vec.meta.line_metrics.ascender = 1250.0f;
  fonts.store_vector("round", FontVariant::Regular, std::move(vec));
  return fonts;
}

// "round" fully loaded, both faces with signed-distance and vector atlases, size correction 1.
inline FontManager loaded_round_fonts() {
  FontManager fonts = round_fonts();
  fonts.store_sdf("round", FontVariant::Bold, round_atlas());
  for (const FontVariant face : {FontVariant::Regular, FontVariant::Bold}) {
    vector_atlas::VectorAtlas vec;
    vec.meta.line_metrics.units_per_em = 1000.0f;
    vec.meta.line_metrics.ascender = 1000.0f;
    fonts.store_vector("round", face, std::move(vec));
  }
  return fonts;
}

}  // namespace varkel_plugin_text::testing
