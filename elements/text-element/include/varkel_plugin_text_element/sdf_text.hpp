#pragma once
// The CPU half of the signed-distance text renderer: which installed face draws a run, the
// glyph quads of a run in its local frame, and the per-face vertex lists with the capacity
// each face's vertex buffer needs. The GPU half uploads what this holds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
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

inline constexpr std::uint32_t kVerticesPerGlyph = 6;

// Appends six vertices per drawn glyph while `out` stays within `room` vertices; a character
// without a glyph neither draws nor moves the pen. No kerning. Returns the glyphs left out.
std::uint32_t append_quads(const sdf_atlas::SdfAtlas& atlas, float size_correction, const TextElement& run,
                           std::uint32_t slot, float weight, std::vector<SdfVertex>& out,
                           std::size_t room = SIZE_MAX);

struct Face {
  sdf_atlas::SdfAtlas atlas;
  std::vector<SdfVertex> vertices;
  std::uint32_t capacity = kMinVertexCapacity;  // of the face's vertex buffer
  float size_correction = 1.0f;
};

using Tables = text_tables::RunTables<Face, &Face::vertices, kMinVertexCapacity>;

// Rebuilds every run's quads, at most `room` vertices a face (text_tables::buffer_room);
// returns the faces whose vertex buffer must be recreated.
std::vector<FontKey> sync(Tables& tables, std::string_view default_font, std::uint32_t room);

// Installs a face with an empty vertex list and no size correction, once.
void install_face(Tables& tables, const FontKey& key, sdf_atlas::SdfAtlas atlas);

}  // namespace varkel_plugin_text_element::sdf_text
