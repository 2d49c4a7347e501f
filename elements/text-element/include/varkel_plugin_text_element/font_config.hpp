#pragma once
// The service's font catalogue, "fonts.json": which fonts exist, the folders of their faces
// and the font a board loads first.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel_plugin_text_element::font_config {

enum class FontVariant : std::uint8_t { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };
inline constexpr FontVariant kVariants[] = {FontVariant::Regular, FontVariant::Bold, FontVariant::Italic,
                                            FontVariant::BoldItalic};

[[nodiscard]] FontVariant variant_of(bool bold, bool italic);
// "Regular", "Bold", "Italic", "BoldItalic".
[[nodiscard]] std::string_view debug_name(FontVariant variant);

struct FontKey {
  std::string font_id;
  FontVariant variant = FontVariant::Regular;
  friend bool operator==(const FontKey&, const FontKey&) = default;
};

struct FontKeyHash {
  [[nodiscard]] std::size_t operator()(const FontKey& key) const noexcept;
};

// Folder names of the faces; a face without a folder is not declared.
struct FontVariants {
  std::string regular;
  std::optional<std::string> bold;
  std::optional<std::string> italic;
  std::optional<std::string> bold_italic;
  friend bool operator==(const FontVariants&, const FontVariants&) = default;
};

struct FontInfo {
  std::string id;
  std::string name;
  FontVariants variants;
  bool sdf = false;
  bool vector = false;
  friend bool operator==(const FontInfo&, const FontInfo&) = default;
};

[[nodiscard]] std::string default_font_id();

struct FontConfig {
  std::vector<FontInfo> fonts;
  std::string default_font = default_font_id();

  // The first font of that id.
  [[nodiscard]] const FontInfo* get_font(std::string_view id) const;
  friend bool operator==(const FontConfig&, const FontConfig&) = default;
};

struct ParseError {
  std::string detail;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// "Font config parse error: {}".
[[nodiscard]] std::string message(const ParseError& error);

// Unknown keys are skipped; a repeated key, a missing required key or a value of the wrong
// type refuses the whole file.
[[nodiscard]] std::expected<FontConfig, ParseError> parse_font_config(std::string_view text);

}  // namespace varkel_plugin_text_element::font_config
