#pragma once
// A font read at once from a folder laid out as the service's assets ("assets/fonts/fonts.json"
// and each face's atlas folders), for runs without a network or a GPU: each declared face's
// signed-distance description and vector metrics, enough to measure and lay out text; no
// textures, so nothing is drawn with it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_plugin_text_element/font_manager.hpp>

namespace varkel_plugin_text::local_fonts {

struct LocalFontError {
  enum class Kind : std::uint8_t {
    Read,            // detail: the file reader's error
    BadCatalogue,    // detail: the catalogue parser's message
    NotInCatalogue,  // detail: the font id
    BadFace,         // detail: the folder and what was wrong with it
  };
  Kind kind = Kind::Read;
  std::string detail;
  friend bool operator==(const LocalFontError&, const LocalFontError&) = default;
};

// "cannot read ...", "font \"x\" is not in the catalogue", ...
[[nodiscard]] std::string message(const LocalFontError& error);

// A manager holding the catalogue under `asset_root` and every declared face of `font_id`,
// by default the catalogue's default font.
[[nodiscard]] std::expected<varkel_plugin_text_element::font_manager::FontManager, LocalFontError> read_font(
    const std::filesystem::path& asset_root, std::optional<std::string_view> font_id = std::nullopt);

}  // namespace varkel_plugin_text::local_fonts
