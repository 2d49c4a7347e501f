/*
 * Builds a font manager from an asset folder on disk: it parses the catalogue, settles on the
 * wanted font or the catalogue's default, then reads two description files for each variant that
 * font has. Only the faces' metadata is filled in; no glyph image is read. The first failure ends
 * the whole load and comes back as an error with a kind and a detail, so a font with some of its
 * faces missing is not handed out.
 */
#include <varkel_plugin_text/local_fonts.hpp>

#include <array>
#include <utility>

#include <fmt/format.h>

#include <varkel_base/file.hpp>
#include <varkel_plugin_text_element/font_config.hpp>
#include <varkel_plugin_text_element/sdf_atlas.hpp>
#include <varkel_plugin_text_element/vector_atlas.hpp>

namespace varkel_plugin_text::local_fonts {

namespace {

namespace te = varkel_plugin_text_element;
using te::font_config::FontVariant;

// The generated catalogue and descriptions are well under this; anything larger is no atlas.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 26;

std::unexpected<LocalFontError> fail(LocalFontError::Kind kind, std::string detail) {
  return std::unexpected(LocalFontError{kind, std::move(detail)});
}

std::expected<std::string, LocalFontError> read_text(const std::filesystem::path& path) {
  auto bytes = varkel_base::file::read_all(path, kMaxFileBytes);
  if (!bytes) return fail(LocalFontError::Kind::Read, varkel_base::file::message(bytes.error()));
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

// Read and BadCatalogue errors already carry a full message from the layer that failed, so it
// passes through unchanged; the other two hold a bare id or fault and get their wording here.
std::string message(const LocalFontError& error) {
  switch (error.kind) {
    case LocalFontError::Kind::NotInCatalogue: return fmt::format("font \"{}\" is not in the catalogue", error.detail);
    case LocalFontError::Kind::BadFace: return fmt::format("bad font face: {}", error.detail);
    case LocalFontError::Kind::Read:
    case LocalFontError::Kind::BadCatalogue: return error.detail;
  }
  return error.detail;
}

std::expected<te::font_manager::FontManager, LocalFontError> read_font(const std::filesystem::path& asset_root,
                                                                       std::optional<std::string_view> wanted) {
  const std::filesystem::path fonts_dir = asset_root / "assets" / "fonts";
  const auto catalogue = read_text(fonts_dir / "fonts.json");
  if (!catalogue) return std::unexpected(catalogue.error());
  auto config = te::font_config::parse_font_config(*catalogue);
  if (!config) return fail(LocalFontError::Kind::BadCatalogue, te::font_config::message(config.error()));
  te::font_manager::FontManager fonts;
  fonts.config = std::move(*config);
  fonts.catalogue = te::font_manager::CatalogueState::Arrived;
  const std::string font_id(wanted.value_or(fonts.config.default_font));
  // Checked before any face file is opened, and for the catalogue's own default as well as for a
  // wanted id.
  if (fonts.config.get_font(font_id) == nullptr) return fail(LocalFontError::Kind::NotInCatalogue, font_id);
  for (const FontVariant variant : te::font_config::kVariants) {
    // A variant the font lacks is no error; the dereference on the next line relies on this check.
    if (!fonts.has_variant(font_id, variant)) continue;
    const std::string folder = *fonts.get_variant_folder(font_id, variant);
    const auto description = read_text(fonts_dir / (folder + "-sdf") / (folder + ".js"));
    if (!description) return std::unexpected(description.error());
    const auto vector_meta = read_text(fonts_dir / (folder + "-vector") / "atlas_meta.json");
    if (!vector_meta) return std::unexpected(vector_meta.error());
    te::sdf_atlas::SdfAtlas sdf;
    // No error comes back from this parse, so the cap height is the one thing checked about the
    // description.
    sdf.meta = te::sdf_atlas::parse_description(*description);
    // Layout divides sizes by the cap height, as for a fetched face.
    if (!(sdf.meta.cap_height > 0.0f)) {
      // The negated comparison also catches a NaN cap height, which a plain `<= 0` would let
      // through.
      return fail(LocalFontError::Kind::BadFace, fmt::format("{}: the cap height is not positive", folder));
    }
    auto meta = te::vector_atlas::parse_meta(*vector_meta);
    if (!meta) {
      return fail(LocalFontError::Kind::BadFace, fmt::format("{}: {}", folder, te::vector_atlas::message(meta.error())));
    }
    te::vector_atlas::VectorAtlas vector;
    vector.meta = std::move(*meta);
    // Stored only once both files of the face have been parsed.
    fonts.store_sdf(font_id, variant, std::move(sdf));
    fonts.store_vector(font_id, variant, std::move(vector));
  }
  return fonts;
}

}  // namespace varkel_plugin_text::local_fonts
