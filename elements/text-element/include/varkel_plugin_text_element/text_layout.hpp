#pragma once
// The measured size of every text run, which becomes its bounding box: measured with the
// atlases of the run's own face at the scale the renderers draw it, all lines counted and the
// widest one giving the width. Before the face arrives a run gets a fixed estimate, and it is
// measured again once an atlas for it is there.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_text_element/components.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>

namespace varkel_plugin_text_element::text_layout {

using varkel_core::components::BoundingBox;
using varkel_core::entity::EntityId;

// Which atlas a layout was measured with; a later atlas of a higher rank measures again.
enum class MeasuredWith : std::uint8_t { Estimate = 0, Vector = 1, SignedDistance = 2 };

// World units; the origin is the left end of the first baseline, y down.
struct TextLayout {
  float width = 0.0f;
  float height = 0.0f;
  float ascent = 0.0f;
  float descent = 0.0f;
  std::uint32_t line_count = 1;
  // From the first baseline to the last.
  float baselines_span = 0.0f;
  MeasuredWith measured_with = MeasuredWith::Estimate;

  [[nodiscard]] BoundingBox bounds() const { return {{0.0f, -ascent}, {width, descent + baselines_span}}; }
  friend bool operator==(const TextLayout&, const TextLayout&) = default;
};

// What a layout depends on; a run whose key is unchanged keeps its layout (a new colour does).
struct TextLayoutKey {
  std::uint64_t text_hash = 0;  // SipHash-1-3, zero keys, of the text's bytes and 0xFF
  float font_size = 0.0f;
  float line_spacing = 0.0f;
  std::optional<float> max_width;
  std::string font_id;
  font_config::FontVariant variant = font_config::FontVariant::Regular;
  friend bool operator==(const TextLayoutKey&, const TextLayoutKey&) = default;
};

// The code points of UTF-8 text; a malformed sequence is one replacement character per byte.
[[nodiscard]] std::u32string code_points(std::string_view text);

[[nodiscard]] TextLayoutKey layout_key(const components::TextContent& run);

// Signed-distance atlas of the run's face, else its vector atlas, else the estimate
// (ascent 0.8, descent 0.3, 0.6 per UTF-8 byte, in font sizes).
[[nodiscard]] TextLayout measure(const components::TextContent& run, const font_manager::FontManager& fonts);

// Entries not used for this many updates are forgotten.
inline constexpr std::uint64_t kEvictAfterUpdates = 60;

class TextLayoutCache {
 public:
  struct Entry {
    TextLayout layout;
    TextLayoutKey key;
    std::uint64_t last_used = 0;
  };

  // Measures the changed runs whose key differs from their entry's, and every run measured
  // with less than its face now offers, writing their bounding boxes; then forgets entries
  // unused for 60 updates. Entities without a run are skipped.
  void update(varkel_core::world::VoskWorld& world, std::span<const EntityId> changed,
              const font_manager::FontManager& fonts);

  [[nodiscard]] const Entry* entry(EntityId entity) const;
  [[nodiscard]] std::uint64_t update_number() const { return update_number_; }
  // Layouts measured since the cache was made.
  [[nodiscard]] std::uint64_t measured_count() const { return measured_; }

 private:
  void measure_into(varkel_core::world::VoskWorld& world, EntityId entity, const components::TextContent& run,
                    const font_manager::FontManager& fonts, bool mark_bounds_changed);

  std::unordered_map<EntityId, Entry> entries_;
  // Runs measured before their face had both atlases.
  std::vector<EntityId> provisional_;
  std::uint64_t update_number_ = 0;
  std::uint64_t measured_ = 0;
};

// The runs among `handed_in` whose TextContent changed (all of them when everything did).
[[nodiscard]] std::vector<EntityId> changed_runs(const varkel_core::world::VoskWorld& world,
                                                 std::span<const EntityId> handed_in);

}  // namespace varkel_plugin_text_element::text_layout
