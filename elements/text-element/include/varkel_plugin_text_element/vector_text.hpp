#pragma once
// The CPU half of the vector text renderer: which installed face draws a run, one instance
// per glyph box in the run's local frame, the per-face instance lists with the capacity
// each face's instance buffer needs, and the grid texture's padded upload rows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <varkel_plugin_text_element/font_config.hpp>
#include <varkel_plugin_text_element/text_tables.hpp>
#include <varkel_plugin_text_element/vector_atlas.hpp>

namespace varkel_plugin_text_element::vector_text {

using font_config::FontKey;
using font_config::FontVariant;
using text_tables::TextElement;

struct GlyphInstance {
  std::array<float, 2> glyph_offset{};  // centre of the glyph box
  std::array<float, 2> glyph_size{};
  float glyph_index = 0.0f;
  float rotation = 0.0f;
  float skew = 0.0f;
  std::uint32_t element_id = 0;
  std::array<float, 4> color{};
  friend bool operator==(const GlyphInstance&, const GlyphInstance&) = default;
};
static_assert(sizeof(GlyphInstance) == 48);

struct TextUniforms {
  std::array<float, 16> model{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<float, 4> color{0.0f, 0.0f, 0.0f, 1.0f};
  float anti_aliasing_window_size = 0.9f;
  float gamma = 2.2f;
  float enable_subpixel = 0.0f;
  float multi_sample_count = 8.0f;
  float enable_early_exit = 1.0f;
  float italic_skew = 0.0f;
  float min_line_thickness_world = 0.0f;
  float _pad = 0.0f;
};
static_assert(sizeof(TextUniforms) == 112);

// Synthetic italic shears a face without an italic cut.
inline constexpr float kSyntheticItalicSkew = 0.2f;
inline constexpr std::uint32_t kMinInstanceCapacity = 256;
// The advance of a character the face does not map, in font sizes.
inline constexpr float kAbsentAdvance = 0.3f;

struct FaceChoice {
  FontKey face;
  float skew = 0.0f;
  friend bool operator==(const FaceChoice&, const FaceChoice&) = default;
};

using IsInstalled = std::function<bool(const FontKey&)>;

[[nodiscard]] std::optional<FaceChoice> choose_face(const IsInstalled& installed, std::string_view font_id, bool bold,
                                                    bool italic, std::string_view default_font);

// Appends one instance per glyph with a box of positive size while `out` stays within `room`
// instances. Returns the glyphs left out.
std::uint32_t append_instances(const vector_atlas::VectorAtlas& atlas, const TextElement& run, std::uint32_t slot,
                               float skew, std::vector<GlyphInstance>& out, std::size_t room = SIZE_MAX);

// The grid bytes (four per texel) with each row padded with zeros to a multiple of 256 bytes,
// and that row pitch.
struct GridUpload {
  std::vector<std::uint8_t> bytes;
  std::uint32_t bytes_per_row = 0;
};
[[nodiscard]] GridUpload grid_upload(std::span<const std::uint8_t> grid, std::uint32_t width, std::uint32_t height);

struct Face {
  vector_atlas::VectorAtlas atlas;
  std::vector<GlyphInstance> instances;
  std::uint32_t capacity = kMinInstanceCapacity;
};

using Tables = text_tables::RunTables<Face, &Face::instances, kMinInstanceCapacity>;

// Rebuilds every run's instances, at most `room` a face (text_tables::buffer_room); returns
// the faces whose instance buffer must be recreated.
std::vector<FontKey> sync(Tables& tables, std::string_view default_font, std::uint32_t room);

}  // namespace varkel_plugin_text_element::vector_text
