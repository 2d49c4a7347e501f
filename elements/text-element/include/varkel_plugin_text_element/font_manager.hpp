#pragma once
// A board's cache of font assets: the catalogue, every loaded glyph atlas and the loading
// state of every atlas asked for. It answers where a face's files lie, which loaded face to
// draw with and which metrics to lay text out with; fetching is the loader's business.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <varkel_plugin_text_element/font_config.hpp>
#include <varkel_plugin_text_element/sdf_atlas.hpp>
#include <varkel_plugin_text_element/vector_atlas.hpp>

namespace varkel_plugin_text_element::font_manager {

using font_config::FontConfig;
using font_config::FontKey;
using font_config::FontKeyHash;
using font_config::FontVariant;

struct Loading {
  friend bool operator==(const Loading&, const Loading&) = default;
};
struct Loaded {
  friend bool operator==(const Loaded&, const Loaded&) = default;
};
struct Failed {
  std::string message;
  friend bool operator==(const Failed&, const Failed&) = default;
};
using LoadingState = std::variant<Loading, Loaded, Failed>;

// A stored atlas never changes: it is shared, so that a copy of the manager (the read-only
// view that text is laid out with off the thread that draws) copies no glyphs and reads
// atlases that the draw thread's later stores leave alone.
struct CachedSdfFont {
  std::shared_ptr<const sdf_atlas::SdfAtlas> atlas;
  LoadingState state = Loaded{};
};

struct CachedVectorFont {
  std::shared_ptr<const vector_atlas::VectorAtlas> atlas;
  LoadingState state = Loaded{};
};

struct FontMetrics {
  float cap_height = 1.0f;
  float ascent = 1.0f;
  float descent = 0.3f;
  float underline_position = -0.15f;
  float underline_thickness = 0.08f;
  float strikeout_position = 0.35f;
  float strikeout_thickness = 0.08f;
  float space_advance = 0.25f;
  friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

template <typename Value>
using KeyMap = std::unordered_map<FontKey, Value, FontKeyHash>;

// Whether the catalogue has been read: until it is, no font is known and none can be
// settled; once it arrived or failed, a font it lacks never loads.
enum class CatalogueState : std::uint8_t { NotStarted, Pending, Arrived, Failed };

struct FontManager {
  FontConfig config;
  std::string base_url = "/assets/fonts";
  std::vector<std::string> load_queue;
  KeyMap<CachedSdfFont> sdf_fonts;
  KeyMap<CachedVectorFont> vector_fonts;
  KeyMap<LoadingState> sdf_loading;
  KeyMap<LoadingState> vector_loading;
  CatalogueState catalogue = CatalogueState::NotStarted;
  // Raised by every stored atlas, so that text measured without a face can tell one arrived.
  std::uint64_t stored_atlases = 0;

  [[nodiscard]] std::optional<std::string> get_variant_folder(std::string_view font_id, FontVariant variant) const;
  [[nodiscard]] std::optional<std::string> get_sdf_url(std::string_view font_id, FontVariant variant) const;
  [[nodiscard]] std::optional<std::string> get_vector_url(std::string_view font_id, FontVariant variant) const;
  [[nodiscard]] bool has_variant(std::string_view font_id, FontVariant variant) const;

  void mark_sdf_loading(std::string_view font_id, FontVariant variant);
  void mark_vector_loading(std::string_view font_id, FontVariant variant);
  // Records a failed load; the loading keeps the face failed (settled) while it tries again.
  void mark_sdf_failed(std::string_view font_id, FontVariant variant, std::string message);
  void mark_vector_failed(std::string_view font_id, FontVariant variant, std::string message);
  void store_sdf(std::string_view font_id, FontVariant variant, sdf_atlas::SdfAtlas atlas);
  void store_vector(std::string_view font_id, FontVariant variant, vector_atlas::VectorAtlas atlas);

  [[nodiscard]] const sdf_atlas::SdfAtlas* get_sdf(std::string_view font_id, FontVariant variant) const;
  [[nodiscard]] const vector_atlas::VectorAtlas* get_vector(std::string_view font_id, FontVariant variant) const;
  [[nodiscard]] bool is_sdf_loaded(std::string_view font_id, FontVariant variant) const;
  [[nodiscard]] bool is_vector_loaded(std::string_view font_id, FontVariant variant) const;
  [[nodiscard]] bool is_sdf_loading(std::string_view font_id, FontVariant variant) const;
  [[nodiscard]] bool is_vector_loading(std::string_view font_id, FontVariant variant) const;
  [[nodiscard]] bool is_sdf_failed(std::string_view font_id, FontVariant variant) const;
  [[nodiscard]] bool is_vector_failed(std::string_view font_id, FontVariant variant) const;
  [[nodiscard]] bool is_any_loading() const;

  // An undeclared face is drawn from the regular folder, so it is ready with the regular face.
  [[nodiscard]] bool is_variant_ready_with_vector(std::string_view font_id, FontVariant variant) const;
  [[nodiscard]] bool is_font_fully_loaded_with_vector(std::string_view font_id) const;
  // Nothing left to wait for: each atlas of the face, or of the regular face for an
  // undeclared one, is loaded or failed; or the font is not in a catalogue that was read (or
  // failed).
  [[nodiscard]] bool is_variant_settled(std::string_view font_id, FontVariant variant) const;
  // The same for every declared face of the font.
  [[nodiscard]] bool is_font_settled(std::string_view font_id) const;
  // Whether some face of the font has its signed-distance atlas, which text is measured with.
  [[nodiscard]] bool has_loaded_face(std::string_view font_id) const;
  void request_font_loading_full(std::string_view font_id);

  // Only signed-distance atlases count; regular when nothing better is loaded, and when
  // regular is not loaded either, the first declared face that is.
  [[nodiscard]] FontVariant get_best_loaded_variant(std::string_view font_id, bool bold, bool italic) const;
  [[nodiscard]] FontMetrics get_metrics(std::string_view font_id, bool bold, bool italic) const;
  // Scales vector proportions to the signed-distance atlas's; 1 when either atlas is missing
  // or a divisor is not positive.
  [[nodiscard]] float get_size_correction(std::string_view font_id, bool bold, bool italic) const;
  // The same for exactly that face's two atlases.
  [[nodiscard]] float size_correction_of(std::string_view font_id, FontVariant variant) const;

  [[nodiscard]] std::vector<std::pair<std::string, FontVariant>> loaded_sdf_fonts() const;
  [[nodiscard]] std::vector<std::pair<std::string, FontVariant>> loaded_vector_fonts() const;
};

}  // namespace varkel_plugin_text_element::font_manager
