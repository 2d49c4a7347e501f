/*
 * Tracks, per font id and face variant, which signed-distance and vector atlases have arrived, are
 * loading or have failed, and answers what can be measured or drawn with them. A face is marked
 * loading, then either marked failed in the same map or stored, which moves it into the atlas
 * cache and drops its loading entry. The readiness queries combine those maps with the variants
 * the configuration declares, and most of them let the regular face answer for an undeclared one.
 * Metrics come from the best face whose signed-distance atlas is present, so measuring and drawing
 * agree on a face.
 */
#include <varkel_plugin_text_element/font_manager.hpp>

#include <algorithm>

#include <fmt/format.h>

namespace varkel_plugin_text_element::font_manager {

namespace {

FontKey key_of(std::string_view font_id, FontVariant variant) { return FontKey{std::string(font_id), variant}; }

// Returns a reference, so the Regular case needs an object that outlives the call: the static
// empty optional. Empty therefore means either that the variant is not declared or that Regular
// was asked for, and callers must tell the two apart themselves.
const std::optional<std::string>& declared_folder(const font_config::FontInfo& font, FontVariant variant) {
  static const std::optional<std::string> kNone;
  switch (variant) {
    case FontVariant::Bold: return font.variants.bold;
    case FontVariant::Italic: return font.variants.italic;
    case FontVariant::BoldItalic: return font.variants.bold_italic;
    case FontVariant::Regular: break;
  }
  return kNone;
}

// Regular counts as declared for every known font, which is what lets the other methods fall back
// to it without a further check.
bool is_declared(const font_config::FontInfo& font, FontVariant variant) {
  return variant == FontVariant::Regular || declared_folder(font, variant).has_value();
}

bool state_is_loading(const KeyMap<LoadingState>& states, const FontKey& key) {
  const auto found = states.find(key);
  return found != states.end() && std::holds_alternative<Loading>(found->second);
}

bool state_is_failed(const KeyMap<LoadingState>& states, const FontKey& key) {
  const auto found = states.find(key);
  return found != states.end() && std::holds_alternative<Failed>(found->second);
}

// Copies the keys out, so a caller may change the font maps while it walks the result. The order
// is the map's own iteration order.
template <typename Cached>
std::vector<std::pair<std::string, FontVariant>> keys_of(const KeyMap<Cached>& fonts) {
  std::vector<std::pair<std::string, FontVariant>> keys;
  keys.reserve(fonts.size());
  for (const auto& [key, cached] : fonts) keys.emplace_back(key.font_id, key.variant);
  return keys;
}


}  // namespace

// Empty only for an unknown font id. An undeclared variant gets the regular folder, so with a
// regular folder "a" and no bold one, Bold and Regular both lead to "a-sdf" and "a-vector" under
// the base URL.
std::optional<std::string> FontManager::get_variant_folder(std::string_view font_id, FontVariant variant) const {
  const font_config::FontInfo* font = config.get_font(font_id);
  if (font == nullptr) return std::nullopt;
  const auto& folder = declared_folder(*font, variant);
  return folder ? *folder : font->variants.regular;
}

std::optional<std::string> FontManager::get_sdf_url(std::string_view font_id, FontVariant variant) const {
  auto folder = get_variant_folder(font_id, variant);
  if (!folder) return std::nullopt;
  return fmt::format("{}/{}-sdf", base_url, *folder);
}

std::optional<std::string> FontManager::get_vector_url(std::string_view font_id, FontVariant variant) const {
  auto folder = get_variant_folder(font_id, variant);
  if (!folder) return std::nullopt;
  return fmt::format("{}/{}-vector", base_url, *folder);
}

bool FontManager::has_variant(std::string_view font_id, FontVariant variant) const {
  const font_config::FontInfo* font = config.get_font(font_id);
  return font != nullptr && is_declared(*font, variant);
}

// Overwrites an earlier failure, so a retried face stops counting as failed. An atlas already in
// the cache is not touched and stays usable meanwhile.
void FontManager::mark_sdf_loading(std::string_view font_id, FontVariant variant) {
  sdf_loading.insert_or_assign(key_of(font_id, variant), Loading{});
}

void FontManager::mark_vector_loading(std::string_view font_id, FontVariant variant) {
  vector_loading.insert_or_assign(key_of(font_id, variant), Loading{});
}

void FontManager::mark_sdf_failed(std::string_view font_id, FontVariant variant, std::string message) {
  sdf_loading.insert_or_assign(key_of(font_id, variant), Failed{std::move(message)});
}

void FontManager::mark_vector_failed(std::string_view font_id, FontVariant variant, std::string message) {
  vector_loading.insert_or_assign(key_of(font_id, variant), Failed{std::move(message)});
}

void FontManager::store_sdf(std::string_view font_id, FontVariant variant, sdf_atlas::SdfAtlas atlas) {
  FontKey key = key_of(font_id, variant);
  // Must come before the insertion, which moves the key away. Without it a stored face would still
  // be reported as loading and is_any_loading would stay true.
  sdf_loading.erase(key);
  sdf_fonts.insert_or_assign(std::move(key), CachedSdfFont{std::make_shared<const sdf_atlas::SdfAtlas>(std::move(atlas)), Loaded{}});
  // Counts stores, not faces: replacing the atlas of a known face raises it too.
  ++stored_atlases;
}

void FontManager::store_vector(std::string_view font_id, FontVariant variant, vector_atlas::VectorAtlas atlas) {
  FontKey key = key_of(font_id, variant);
  vector_loading.erase(key);
  vector_fonts.insert_or_assign(std::move(key), CachedVectorFont{std::make_shared<const vector_atlas::VectorAtlas>(std::move(atlas)), Loaded{}});
  ++stored_atlases;
}

// The pointer is borrowed from the cache entry. Storing the same face again replaces the atlas and
// leaves the pointer dangling unless something else shares ownership, so don't keep it across a
// store.
const sdf_atlas::SdfAtlas* FontManager::get_sdf(std::string_view font_id, FontVariant variant) const {
  const auto found = sdf_fonts.find(key_of(font_id, variant));
  return found == sdf_fonts.end() ? nullptr : found->second.atlas.get();
}

const vector_atlas::VectorAtlas* FontManager::get_vector(std::string_view font_id, FontVariant variant) const {
  const auto found = vector_fonts.find(key_of(font_id, variant));
  return found == vector_fonts.end() ? nullptr : found->second.atlas.get();
}

bool FontManager::is_sdf_loaded(std::string_view font_id, FontVariant variant) const {
  return sdf_fonts.contains(key_of(font_id, variant));
}

bool FontManager::is_vector_loaded(std::string_view font_id, FontVariant variant) const {
  return vector_fonts.contains(key_of(font_id, variant));
}

bool FontManager::is_sdf_loading(std::string_view font_id, FontVariant variant) const {
  return state_is_loading(sdf_loading, key_of(font_id, variant));
}

bool FontManager::is_vector_loading(std::string_view font_id, FontVariant variant) const {
  return state_is_loading(vector_loading, key_of(font_id, variant));
}

bool FontManager::is_sdf_failed(std::string_view font_id, FontVariant variant) const {
  return state_is_failed(sdf_loading, key_of(font_id, variant));
}

bool FontManager::is_vector_failed(std::string_view font_id, FontVariant variant) const {
  return state_is_failed(vector_loading, key_of(font_id, variant));
}

// Looks at each state instead of testing for empty maps, because failed entries stay in the same
// maps.
bool FontManager::is_any_loading() const {
  const auto loading = [](const auto& entry) { return std::holds_alternative<Loading>(entry.second); };
  return std::ranges::any_of(sdf_loading, loading) || std::ranges::any_of(vector_loading, loading);
}

bool FontManager::is_variant_ready_with_vector(std::string_view font_id, FontVariant variant) const {
  const font_config::FontInfo* font = config.get_font(font_id);
  if (font == nullptr) return false;
  // With no italic folder, a request for Italic is answered by the regular face, so both of that
  // face's atlases must be loaded.
  const FontVariant face = is_declared(*font, variant) ? variant : FontVariant::Regular;
  return is_sdf_loaded(font_id, face) && is_vector_loaded(font_id, face);
}

// Undeclared variants are skipped. A failed atlas keeps this false until it is stored after all;
// is_font_settled is the query that accepts failures.
bool FontManager::is_font_fully_loaded_with_vector(std::string_view font_id) const {
  const font_config::FontInfo* font = config.get_font(font_id);
  if (font == nullptr) return false;
  return std::ranges::all_of(font_config::kVariants, [&](FontVariant variant) {
    return !is_declared(*font, variant) || (is_sdf_loaded(font_id, variant) && is_vector_loaded(font_id, variant));
  });
}

bool FontManager::is_variant_settled(std::string_view font_id, FontVariant variant) const {
  const font_config::FontInfo* font = config.get_font(font_id);
  // An unknown id may still turn up while the catalogue is on its way, so it counts as settled
  // only once the catalogue has arrived or failed.
  if (font == nullptr) return catalogue == CatalogueState::Arrived || catalogue == CatalogueState::Failed;
  const FontVariant face = is_declared(*font, variant) ? variant : FontVariant::Regular;
  return (is_sdf_loaded(font_id, face) || is_sdf_failed(font_id, face)) &&
         (is_vector_loaded(font_id, face) || is_vector_failed(font_id, face));
}

bool FontManager::is_font_settled(std::string_view font_id) const {
  // Undeclared variants resolve to the regular face and so add no condition of their own.
  return std::ranges::all_of(font_config::kVariants, [&](FontVariant variant) { return is_variant_settled(font_id, variant); });
}

bool FontManager::has_loaded_face(std::string_view font_id) const {
  return std::ranges::any_of(font_config::kVariants, [&](FontVariant variant) {
    // Only the signed-distance atlas counts here: a face with nothing but its vector atlas is not
    // reported.
    return has_variant(font_id, variant) && is_sdf_loaded(font_id, variant);
  });
}

void FontManager::request_font_loading_full(std::string_view font_id) {
  // Keeps each id at most once in the queue. A font with a failed atlas is not fully loaded, so it
  // can be queued again.
  if (is_font_fully_loaded_with_vector(font_id) || std::ranges::find(load_queue, font_id) != load_queue.end()) return;
  load_queue.emplace_back(font_id);
}

// Tries the exact face, then for bold italic Bold before Italic, then Regular, then whatever is
// loaded in kVariants order. Regular is also the answer when nothing is loaded, so the caller must
// still expect a null atlas.
FontVariant FontManager::get_best_loaded_variant(std::string_view font_id, bool bold, bool italic) const {
  const auto usable = [&](FontVariant variant) { return has_variant(font_id, variant) && is_sdf_loaded(font_id, variant); };
  const FontVariant wanted = font_config::variant_of(bold, italic);
  if (usable(wanted)) return wanted;
  if (bold && italic && usable(FontVariant::Bold)) return FontVariant::Bold;
  if (bold && italic && usable(FontVariant::Italic)) return FontVariant::Italic;
  if (usable(FontVariant::Regular)) return FontVariant::Regular;
  // The regular face failed: text is measured, as it is drawn, with a face that loaded.
  const auto any = std::ranges::find_if(font_config::kVariants, usable);
  return any != std::end(font_config::kVariants) ? *any : FontVariant::Regular;
}

FontMetrics FontManager::get_metrics(std::string_view font_id, bool bold, bool italic) const {
  const sdf_atlas::SdfAtlas* atlas = get_sdf(font_id, get_best_loaded_variant(font_id, bold, italic));
  if (atlas == nullptr) return FontMetrics{};
  const sdf_atlas::SdfAtlasMeta& meta = atlas->meta;
  return FontMetrics{meta.cap_height,         meta.ascent,
                     meta.descent,            meta.underline_position,
                     meta.underline_thickness, meta.strikeout_position,
                     meta.strikeout_thickness, meta.space_advance};
}

float FontManager::get_size_correction(std::string_view font_id, bool bold, bool italic) const {
  return size_correction_of(font_id, get_best_loaded_variant(font_id, bold, italic));
}

// Gives the factor that reconciles the signed-distance atlas's proportions with the outline's, or
// 1 when either atlas is missing or its metrics cannot be divided by.
float FontManager::size_correction_of(std::string_view font_id, FontVariant variant) const {
  const sdf_atlas::SdfAtlas* sdf = get_sdf(font_id, variant);
  const vector_atlas::VectorAtlas* vec = get_vector(font_id, variant);
  if (sdf != nullptr && vec == nullptr && is_vector_failed(font_id, variant)) {
    // The face's outlines failed: the proportions of a sibling face that has both atlases
    // keep its text the size of the rest, where 1 would draw it as if its size were its cap
    // height.
    const auto sibling = std::ranges::find_if(font_config::kVariants, [&](FontVariant face) {
      return face != variant && get_sdf(font_id, face) != nullptr && get_vector(font_id, face) != nullptr;
    });
    // The recursion is one step deep, because the chosen sibling has both atlases and cannot enter
    // this branch again.
    if (sibling != std::end(font_config::kVariants)) return size_correction_of(font_id, *sibling);
  }
  if (sdf == nullptr || vec == nullptr) return 1.0f;
  float upm = vec->meta.line_metrics.units_per_em;
  // The line metrics may carry no usable em size; the atlas-wide value then stands in.
  if (upm <= 0.0f) upm = static_cast<float>(vec->meta.units_per_em);
  const float ascender = vec->meta.line_metrics.ascender;
  const float total = sdf->meta.ascent + sdf->meta.descent;
  // A zero divisor would turn every glyph of the run into infinite or NaN geometry.
  if (ascender == 0.0f || upm <= 0.0f || total <= 0.0f || sdf->meta.ascent <= 0.0f) return 1.0f;
  // With cap_height 0.7, ascent 0.9, descent 0.3, ascender 900 and 1000 units per em, total is 1.2
  // and the result is (0.7 / 1.2) * (0.9 / 0.75) = 0.7. An ascender of 800 would give about 0.62.
  return (sdf->meta.cap_height / total) * ((ascender / upm) / (sdf->meta.ascent / total));
}

std::vector<std::pair<std::string, FontVariant>> FontManager::loaded_sdf_fonts() const { return keys_of(sdf_fonts); }

std::vector<std::pair<std::string, FontVariant>> FontManager::loaded_vector_fonts() const {
  return keys_of(vector_fonts);
}

}  // namespace varkel_plugin_text_element::font_manager
