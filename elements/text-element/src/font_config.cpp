/*
 * Turns the text of a font catalogue into a FontConfig, or into a ParseError that names the first
 * thing that did not fit. Reading goes from the outside in: parse_font_config checks the root and
 * walks the font array, font_of reads one entry, variants_of its faces, and small readers fetch
 * and type-check single fields. Each reader passes its error straight up, so one bad entry refuses
 * the whole catalogue. The remaining functions number, name, hash and look up fonts and faces.
 */
#include <varkel_plugin_text_element/font_config.hpp>

#include <functional>

#include <fmt/format.h>

#include "unique_keys_json.hpp"

namespace varkel_plugin_text_element::font_config {

namespace {

using varkel_base::json::Json;

std::unexpected<ParseError> refuse(std::string detail) { return std::unexpected(ParseError{std::move(detail)}); }

// The pointer leads into the object itself, so it is valid only while the parsed document lives. A
// key that is present with a null value gives a pointer to that null, not nullptr; folder_of and
// flag_of treat the two differently.
const Json* member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A null value counts as present here and is refused by the type check that follows.
std::expected<const Json*, ParseError> required(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr) return refuse(fmt::format("missing field `{}`", key));
  return value;
}

// The detail quotes the value found: `"id": 7` gives `"id": expected a string, found 7`.
std::expected<std::string, ParseError> text_of(const Json& value, std::string_view key) {
  if (!value.is_string()) return refuse(fmt::format("\"{}\": expected a string, found {}", key, value.dump()));
  return value.get<std::string>();
}

// Absent and null both mean the face is not declared.
std::expected<std::optional<std::string>, ParseError> folder_of(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  auto text = text_of(*value, key);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>{std::move(*text)};
}

// Absent means false, but an explicit null is refused, unlike in folder_of.
std::expected<bool, ParseError> flag_of(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr) return false;
  if (!value->is_boolean()) return refuse(fmt::format("\"{}\": expected a boolean, found {}", key, value->dump()));
  return value->get<bool>();
}

std::expected<FontVariants, ParseError> variants_of(const Json& value) {
  if (!value.is_object()) return refuse("\"variants\": expected an object");
  FontVariants variants;
  auto regular = required(value, "regular");
  if (!regular) return std::unexpected(regular.error());
  auto regular_text = text_of(**regular, "regular");
  if (!regular_text) return std::unexpected(regular_text.error());
  variants.regular = std::move(*regular_text);
  // The JSON key and the field are paired by hand since their spelling differs: boldItalic fills
  // bold_italic.
  const std::pair<const char*, std::optional<std::string> FontVariants::*> faces[] = {
      {"bold", &FontVariants::bold}, {"italic", &FontVariants::italic}, {"boldItalic", &FontVariants::bold_italic}};
  for (const auto& [key, field] : faces) {
    auto folder = folder_of(value, key);
    if (!folder) return std::unexpected(folder.error());
    variants.*field = std::move(*folder);
  }
  return variants;
}

std::expected<FontInfo, ParseError> font_of(const Json& value) {
  if (!value.is_object()) return refuse("\"fonts\": expected objects");
  FontInfo info;
  // Both are mandatory, but an empty string passes.
  for (const auto& [key, field] : {std::pair{"id", &FontInfo::id}, std::pair{"name", &FontInfo::name}}) {
    auto present = required(value, key);
    if (!present) return std::unexpected(present.error());
    auto text = text_of(**present, key);
    if (!text) return std::unexpected(text.error());
    info.*field = std::move(*text);
  }
  auto variants = required(value, "variants");
  if (!variants) return std::unexpected(variants.error());
  auto read = variants_of(**variants);
  if (!read) return std::unexpected(read.error());
  info.variants = std::move(*read);
  for (const auto& [key, field] : {std::pair{"sdf", &FontInfo::sdf}, std::pair{"vector", &FontInfo::vector}}) {
    auto flag = flag_of(value, key);
    if (!flag) return std::unexpected(flag.error());
    info.*field = *flag;
  }
  return info;
}

}  // namespace

FontVariant variant_of(bool bold, bool italic) {
  // Bold adds 1 and italic adds 2, so bold italic gives 3. The cast needs FontVariant to be
  // numbered Regular 0, Bold 1, Italic 2, BoldItalic 3.
  return static_cast<FontVariant>((italic ? 2 : 0) + (bold ? 1 : 0));
}

std::string_view debug_name(FontVariant variant) {
  switch (variant) {
    case FontVariant::Regular: return "Regular";
    case FontVariant::Bold: return "Bold";
    case FontVariant::Italic: return "Italic";
    case FontVariant::BoldItalic: return "BoldItalic";
  }
  return "Regular";
}

std::size_t FontKeyHash::operator()(const FontKey& key) const noexcept {
  // With a string hash of h the four faces land on 31h to 31h + 3, so the faces of one font hash
  // apart. Overflow wraps, as the type is unsigned.
  return std::hash<std::string>{}(key.font_id) * 31u + static_cast<std::size_t>(key.variant);
}

std::string default_font_id() { return "roboto"; }

// The first match wins if an id occurs twice. The pointer leads into `fonts` and dangles once the
// config is replaced or the vector grows.
const FontInfo* FontConfig::get_font(std::string_view id) const {
  for (const FontInfo& font : fonts) {
    if (font.id == id) return &font;
  }
  return nullptr;
}

std::string message(const ParseError& error) { return fmt::format("Font config parse error: {}", error.detail); }

std::expected<FontConfig, ParseError> parse_font_config(std::string_view text) {
  auto parsed = detail::parse_unique_keys(text);
  if (!parsed) return refuse(std::move(parsed.error().message));
  const Json& json = *parsed;
  if (!json.is_object()) return refuse("expected an object");
  auto fonts = required(json, "fonts");
  if (!fonts) return std::unexpected(fonts.error());
  if (!(*fonts)->is_array()) return refuse("\"fonts\": expected an array");
  auto default_font = required(json, "defaultFont");
  if (!default_font) return std::unexpected(default_font.error());
  FontConfig config;
  auto default_text = text_of(**default_font, "defaultFont");
  if (!default_text) return std::unexpected(default_text.error());
  // The default is not matched against the ids of the entries, so get_font can return null for it.
  config.default_font = std::move(*default_text);
  config.fonts.reserve((*fonts)->size());
  for (const Json& entry : **fonts) {
    auto font = font_of(entry);
    if (!font) return std::unexpected(font.error());
    config.fonts.push_back(std::move(*font));
  }
  return config;
}

}  // namespace varkel_plugin_text_element::font_config
