#pragma once
// What both text renderers share: the run record, the per-run transform table that moves a
// run's local geometry on the GPU (a drag rewrites one 32-byte entry, never the glyphs), and
// the growth rules of their GPU buffers.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <varkel_plugin_text_element/font_config.hpp>

namespace varkel_plugin_text_element::text_tables {

// The last resort of both renderers' face choice, when neither the run's regular face nor the
// default font's is installed (their atlases failed): any face of the run's font, else any
// of the default font, in variant order.
template <class IsInstalled>
[[nodiscard]] std::optional<font_config::FontKey> any_installed_face(const IsInstalled& installed,
                                                                    std::string_view font_id,
                                                                    std::string_view default_font) {
  for (const std::string_view id : {font_id, default_font}) {
    for (const font_config::FontVariant variant : font_config::kVariants) {
      font_config::FontKey key{std::string(id), variant};
      if (installed(key)) return key;
    }
  }
  return std::nullopt;
}

struct ElementTransform {
  std::array<float, 2> offset{0.0f, 0.0f};
  std::array<float, 2> scale{1.0f, 1.0f};
  float rotation = 0.0f;  // radians, clockwise in the shader
  float _pad1 = 0.0f;
  std::array<float, 2> pivot{0.0f, 0.0f};
  friend bool operator==(const ElementTransform&, const ElementTransform&) = default;
};
static_assert(sizeof(ElementTransform) == 32);

// One drawn run, copied from its text record.
struct TextElement {
  std::optional<std::uint64_t> key;  // generation << 32 | index
  std::u32string text;
  std::string font_id = font_config::default_font_id();
  std::array<float, 4> color{0.0f, 0.0f, 0.0f, 1.0f};
  float font_size = 16.0f;
  float line_spacing = 0.0f;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const TextElement&, const TextElement&) = default;
};

// Where one run's glyphs lie in one face's vertex or instance list.
struct RunRange {
  font_config::FontKey face;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// Slot 0 belongs to runs without a key and stays the identity.
class TransformSlots {
 public:
  TransformSlots();

  // Gives every key a slot in the order given, keeping the entries of keys seen before.
  void rebuild(std::span<const std::uint64_t> keys);
  [[nodiscard]] std::uint32_t slot_of(std::optional<std::uint64_t> key) const;
  // False for a key without a slot.
  bool set(std::uint64_t key, const ElementTransform& transform);
  [[nodiscard]] std::span<const ElementTransform> table() const { return table_; }

 private:
  std::unordered_map<std::uint64_t, std::uint32_t> slots_;
  std::vector<ElementTransform> table_;
};

inline constexpr std::uint32_t kMinTransformEntries = 256;
inline constexpr std::uint32_t kDataTextureWidth = 2048;

// A buffer of `capacity` items kept while it holds `needed`, else max(minimum, 2 × needed),
// never above `room`.
[[nodiscard]] std::uint32_t grown_capacity(std::uint32_t capacity, std::uint32_t needed, std::uint32_t minimum,
                                           std::uint32_t room);
// How many items of `item_bytes` the device's largest buffer holds, in whole glyphs of
// `items_per_glyph` items (and few enough to double without overflow).
[[nodiscard]] std::uint32_t buffer_room(std::uint64_t max_buffer_bytes, std::uint32_t item_bytes,
                                        std::uint32_t items_per_glyph);

// A run of which only the first glyphs fit its face's buffer.
struct CutRun {
  std::uint64_t entity = 0;
  std::uint32_t glyphs_left_out = 0;
  friend bool operator==(const CutRun&, const CutRun&) = default;
};

// Logs at warning level what the runs cut short leave out of `buffer`, whose largest size is
// `max_bytes`: the glyphs, the runs and the first few of their entities.
void warn_cut_runs(std::string_view target, std::string_view buffer, std::uint64_t max_bytes,
                   std::span<const CutRun> cut);
// The storage buffer's entries for a table: max(256, the next power of two).
[[nodiscard]] std::uint32_t transform_buffer_entries(std::size_t table_length);
// Width and height in texels of the data texture of a table: two texels per entry.
[[nodiscard]] std::array<std::uint32_t, 2> transform_texture_size(std::size_t table_length);
// The texel rows of the data texture: offset.xy scale.xy, then rotation pad pivot.xy, zeros
// to whole rows.
[[nodiscard]] std::vector<float> transform_texels(std::span<const ElementTransform> table);
// Bytes per uploaded row of `row_bytes`: the next multiple of 256.
[[nodiscard]] std::uint32_t padded_row_bytes(std::uint32_t row_bytes);

// The records both renderers keep: installed faces with the glyph list each builds (the
// member `Items` of `Face`, with its buffer capacity), the runs by entity, each run's ranges
// per face and the transform slots.
template <class Face, auto Items, std::uint32_t MinCapacity>
class RunTables {
 public:
  using FaceMap = std::unordered_map<font_config::FontKey, Face, font_config::FontKeyHash>;

  // A face is installed once and kept; false when it was there already.
  bool install_face(const font_config::FontKey& key, Face face) {
    if (!faces_.try_emplace(key, std::move(face)).second) return false;
    items_changed = true;
    return true;
  }
  [[nodiscard]] bool is_installed(const font_config::FontKey& key) const { return faces_.contains(key); }

  // False, and nothing to rebuild, when the run held an equal record already.
  bool set_element(std::uint64_t entity, TextElement element) {
    const auto found = elements_.find(entity);
    if (found != elements_.end() && found->second == element) return false;
    elements_.insert_or_assign(entity, std::move(element));
    items_changed = true;
    return true;
  }
  [[nodiscard]] std::size_t element_count() const { return elements_.size(); }
  void remove(std::uint64_t entity) {
    if (elements_.erase(entity) > 0) items_changed = true;
    ranges_.erase(entity);
  }
  void clear_elements() {
    elements_.clear();
    ranges_.clear();
    for (auto& [key, face] : faces_) (face.*Items).clear();
    items_changed = true;
  }

  // Rebuilds slots and glyph lists: `choose(element)` picks the face (a record with a field
  // `face`), none when no face fits; `append(face, element, slot, choice, room)` appends the
  // run's glyphs while the face's list stays within `room` items and returns how many glyphs
  // it left out. Returns the faces whose buffer must be recreated (their capacity has grown).
  template <class Choose, class Append>
  std::vector<font_config::FontKey> rebuild(const Choose& choose, const Append& append, std::uint32_t room) {
    std::vector<std::uint64_t> keys;
    for (const auto& [entity, element] : elements_) {
      if (element.key) keys.push_back(*element.key);
    }
    slots_.rebuild(keys);
    transforms_changed = true;
    for (auto& [key, face] : faces_) (face.*Items).clear();
    ranges_.clear();
    std::vector<CutRun> cut;
    for (const auto& [entity, element] : elements_) {
      const auto choice = choose(element);
      if (!choice) continue;
      Face& face = faces_.at(choice->face);
      const auto begin = static_cast<std::uint32_t>((face.*Items).size());
      const std::uint32_t left_out = append(face, element, slots_.slot_of(element.key), *choice, room);
      const auto end = static_cast<std::uint32_t>((face.*Items).size());
      if (end > begin) ranges_[entity].push_back({choice->face, begin, end});
      if (left_out > 0) cut.push_back({entity, left_out});
    }
    std::ranges::sort(cut, {}, &CutRun::entity);
    cut_changed = cut != cut_;
    cut_ = std::move(cut);
    std::vector<font_config::FontKey> grown;
    for (auto& [key, face] : faces_) {
      const auto needed = static_cast<std::uint32_t>((face.*Items).size());
      const std::uint32_t capacity = grown_capacity(face.capacity, needed, MinCapacity, room);
      if (capacity != face.capacity) {
        face.capacity = capacity;
        grown.push_back(key);
      }
    }
    items_changed = false;
    return grown;
  }

  [[nodiscard]] const FaceMap& faces() const { return faces_; }
  [[nodiscard]] FaceMap& faces() { return faces_; }
  [[nodiscard]] const std::vector<RunRange>* ranges(std::uint64_t entity) const {
    const auto found = ranges_.find(entity);
    return found == ranges_.end() ? nullptr : &found->second;
  }
  // The runs the last rebuild cut short, by entity.
  [[nodiscard]] const std::vector<CutRun>& cut_runs() const { return cut_; }
  [[nodiscard]] TransformSlots& slots() { return slots_; }
  [[nodiscard]] const TransformSlots& slots() const { return slots_; }

  bool transforms_changed = false;
  bool items_changed = false;
  bool cut_changed = false;  // by the last rebuild, so that a cut is named once

 private:
  FaceMap faces_;
  std::unordered_map<std::uint64_t, TextElement> elements_;
  std::unordered_map<std::uint64_t, std::vector<RunRange>> ranges_;
  std::vector<CutRun> cut_;
  TransformSlots slots_;
};

}  // namespace varkel_plugin_text_element::text_tables
