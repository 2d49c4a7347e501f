#pragma once
// The project's generated "roboto" faces read into a FontManager from the asset root the
// build makes (enough to measure; no textures).
#include <filesystem>
#include <optional>

#include <varkel_plugin_text/local_fonts.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>

namespace varkel_plugin_text::testing {

inline std::optional<varkel_plugin_text_element::font_manager::FontManager> generated_roboto(
    const std::filesystem::path& asset_root) {
  auto fonts = local_fonts::read_font(asset_root, "roboto");
  if (!fonts) return std::nullopt;
  return std::move(*fonts);
}

}  // namespace varkel_plugin_text::testing
