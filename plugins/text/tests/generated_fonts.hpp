#pragma once
// The project's generated "roboto" faces read into a FontManager from the asset root the
// build makes: each face's signed-distance description and vector metrics (enough to
// measure; no textures).
#include <filesystem>
#include <optional>
#include <string>

#include <varkel_base/file.hpp>
#include <varkel_plugin_text_element/font_config.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>

namespace varkel_plugin_text::testing {

inline std::optional<std::string> read_text(const std::filesystem::path& path) {
  auto bytes = varkel_base::file::read_all(path, std::uintmax_t{1} << 26);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

inline std::optional<varkel_plugin_text_element::font_manager::FontManager> generated_roboto(
    const std::filesystem::path& asset_root) {
  namespace te = varkel_plugin_text_element;
  const std::filesystem::path fonts_dir = asset_root / "assets" / "fonts";
  const auto catalogue = read_text(fonts_dir / "fonts.json");
  if (!catalogue) return std::nullopt;
  auto config = te::font_config::parse_font_config(*catalogue);
  if (!config) return std::nullopt;
  te::font_manager::FontManager fonts;
  fonts.config = std::move(*config);
  using te::font_config::FontVariant;
  for (const FontVariant variant :
       {FontVariant::Regular, FontVariant::Bold, FontVariant::Italic, FontVariant::BoldItalic}) {
    const auto folder = fonts.get_variant_folder("roboto", variant);
    if (!folder) return std::nullopt;
    const auto description = read_text(fonts_dir / (*folder + "-sdf") / (*folder + ".js"));
    const auto vector_meta = read_text(fonts_dir / (*folder + "-vector") / "atlas_meta.json");
    if (!description || !vector_meta) return std::nullopt;
    te::sdf_atlas::SdfAtlas sdf;
    sdf.meta = te::sdf_atlas::parse_description(*description);
    auto meta = te::vector_atlas::parse_meta(*vector_meta);
    if (!meta) return std::nullopt;
    te::vector_atlas::VectorAtlas vec;
    vec.meta = std::move(*meta);
    fonts.store_sdf("roboto", variant, std::move(sdf));
    fonts.store_vector("roboto", variant, std::move(vec));
  }
  return fonts;
}

}  // namespace varkel_plugin_text::testing
