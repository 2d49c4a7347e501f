#pragma once
// The CPU half of the signed-distance text renderer: which installed face draws a run, the
// glyph quads of a run in its local frame, and the per-face vertex lists with the capacity
// each face's vertex buffer needs. The GPU half uploads what this holds.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <varkel_plugin_text_element/font_config.hpp>
#include <varkel_plugin_text_element/sdf_atlas.hpp>
#include <varkel_plugin_text_element/text_tables.hpp>

namespace varkel_plugin_text_element::sdf_text {

using font_config::FontKey;
using font_config::FontVariant;
using text_tables::TextElement;

struct SdfVertex {
  std::array<float, 2> position{};
  std::array<float, 2> tex_coord{};
  float scale = 0.0f;
  float sdf_border = 0.0f;
  std::array<float, 4> color{};
  std::uint32_t element_id = 0;
  float weight = 0.0f;
  std::array<std::uint32_t, 2> _pad{};
  friend bool operator==(const SdfVertex&, const SdfVertex&) = default;
};
static_assert(sizeof(SdfVertex) == 56);

struct SdfUniforms {
  std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<float, 4> font_color{0.0f, 0.0f, 0.0f, 1.0f};
  std::array<float, 2> sdf_tex_size{};
  float sdf_border_size = 0.0f;
  float hint_amount = 1.0f;
  float subpixel_amount = 1.0f;
  float font_weight = 0.0f;
  float softness = 1.0f;
  float _pad2 = 0.0f;
};
static_assert(sizeof(SdfUniforms) == 112);

// Each face is anti-aliased with its own texture size and border.
[[nodiscard]] SdfUniforms uniforms_for(const sdf_atlas::SdfAtlas& atlas);

// Synthetic bold thickens the strokes of a face without a bold cut.
inline constexpr float kSyntheticBoldWeight = 0.2f;
inline constexpr std::uint32_t kMinVertexCapacity = 1024;

struct FaceChoice {
  FontKey face;
  float weight = 0.0f;
  friend bool operator==(const FaceChoice&, const FaceChoice&) = default;
};

using IsInstalled = std::function<bool(const FontKey&)>;

// The run's own face, the nearest installed cut of its font, then the default font; none
// when nothing fits.
[[nodiscard]] std::optional<FaceChoice> choose_face(const IsInstalled& installed, std::string_view font_id, bool bold,
                                                    bool italic, std::string_view default_font);

// Halves away from zero.
[[nodiscard]] float line_advance(const sdf_atlas::SdfAtlasMeta& meta, float scale, float line_spacing);

// Appends six vertices per drawn glyph; a character without a glyph neither draws nor moves
// the pen. No kerning.
void append_quads(const sdf_atlas::SdfAtlas& atlas, float size_correction, const TextElement& run,
                  std::uint32_t slot, float weight, std::vector<SdfVertex>& out);

struct Face {
  sdf_atlas::SdfAtlas atlas;
  std::vector<SdfVertex> vertices;
  std::uint32_t capacity = kMinVertexCapacity;  // of the face's vertex buffer
  float size_correction = 1.0f;
};

// The renderer's records: faces, runs, each run's ranges per face and the transform slots.
class SdfTextTables {
 public:
  // A face is installed once and kept.
  void install_face(const FontKey& key, sdf_atlas::SdfAtlas atlas);
  [[nodiscard]] bool is_installed(const FontKey& key) const { return faces_.contains(key); }

  void set_element(std::uint64_t entity, TextElement element);
  void remove(std::uint64_t entity);
  void clear_elements();

  // Rebuilds slots and vertices; returns the faces whose vertex buffer must be recreated
  // (their capacity has grown).
  std::vector<FontKey> sync();

  [[nodiscard]] const std::unordered_map<FontKey, Face, font_config::FontKeyHash>& faces() const { return faces_; }
  [[nodiscard]] Face* face(const FontKey& key);
  [[nodiscard]] const std::vector<text_tables::RunRange>* ranges(std::uint64_t entity) const;
  [[nodiscard]] text_tables::TransformSlots& slots() { return slots_; }
  [[nodiscard]] const text_tables::TransformSlots& slots() const { return slots_; }

  bool transforms_changed = false;
  bool vertices_changed = false;
  std::string default_font = font_config::default_font_id();

 private:
  std::unordered_map<FontKey, Face, font_config::FontKeyHash> faces_;
  std::unordered_map<std::uint64_t, TextElement> elements_;
  std::unordered_map<std::uint64_t, std::vector<text_tables::RunRange>> ranges_;
  text_tables::TransformSlots slots_;
};

}  // namespace varkel_plugin_text_element::sdf_text
