/*
 * Maps entity keys to slots in a transform table and works out the sizes and layouts that table
 * needs as a GPU buffer or texture. rebuild fixes the set of keys, after which set fills their
 * entries and slot_of finds them; slot 0 stands for no key. The remaining functions are stateless
 * size calculations, plus one warning for glyphs that did not fit.
 */
#include <varkel_plugin_text_element/text_tables.hpp>

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <varkel_base/log.hpp>

namespace varkel_plugin_text_element::text_tables {

TransformSlots::TransformSlots() : table_(kMinTransformEntries) {}

void TransformSlots::rebuild(std::span<const std::uint64_t> keys) {
  std::unordered_map<std::uint64_t, std::uint32_t> slots;
  slots.reserve(keys.size());
  // A repeated key keeps its first slot: 7, 9, 7 gives 7 slot 1 and 9 slot 2, for a table of three
  // entries.
  for (const std::uint64_t key : keys) slots.try_emplace(key, static_cast<std::uint32_t>(slots.size() + 1));
  std::vector<ElementTransform> table(slots.size() + 1);
  for (const auto& [key, slot] : slots) {
    const auto previous = slots_.find(key);
    // Surviving keys carry their transform to the new slot, so callers need not set it again. New
    // keys hold a default entry until set.
    if (previous != slots_.end() && previous->second < table_.size()) table[slot] = table_[previous->second];
  }
  slots_ = std::move(slots);
  table_ = std::move(table);
}

std::uint32_t TransformSlots::slot_of(std::optional<std::uint64_t> key) const {
  if (!key) return 0;
  const auto found = slots_.find(*key);
  return found == slots_.end() ? 0 : found->second;
}

bool TransformSlots::set(std::uint64_t key, const ElementTransform& transform) {
  const auto found = slots_.find(key);
  // A key that was not in the last rebuild has no slot, and false tells the caller so.
  if (found == slots_.end()) return false;
  table_[found->second] = transform;
  return true;
}

std::uint32_t grown_capacity(std::uint32_t capacity, std::uint32_t needed, std::uint32_t minimum,
                             std::uint32_t room) {
  if (capacity >= needed) return capacity;
  // Doubles to make regrowth rare, capped by the room but never below the need. For a need of 150,
  // a minimum of 64 and room for 250, the result is 250. The doubling wraps if needed exceeds half
  // the 32-bit range.
  return std::min(std::max(minimum, needed * 2), std::max(room, needed));
}

std::uint32_t buffer_room(std::uint64_t max_buffer_bytes, std::uint32_t item_bytes, std::uint32_t items_per_glyph) {
  const std::uint64_t items = std::min<std::uint64_t>(max_buffer_bytes / item_bytes, UINT32_MAX / 2);
  // Rounds down to whole glyphs: 1000 bytes of 16-byte items hold 62, which at 6 per glyph becomes
  // 60. Neither divisor may be zero.
  return static_cast<std::uint32_t>(items / items_per_glyph * items_per_glyph);
}

void warn_cut_runs(std::string_view target, std::string_view buffer, std::uint64_t max_bytes,
                   std::span<const CutRun> cut) {
  constexpr std::size_t kNamed = 3;
  std::uint64_t glyphs = 0;
  for (const CutRun& run : cut) glyphs += run.glyphs_left_out;
  std::vector<std::uint64_t> named;
  // The totals cover all cut runs, but only the first three are named, to keep the message short.
  for (const CutRun& run : cut.first(std::min(cut.size(), kNamed))) named.push_back(run.entity);
  varkel_base::log::logger(std::string(target))
      ->warn("{} glyphs of {} text runs left out: \"{}\" holds at most {} bytes on this device (entities {}{})", glyphs,
             cut.size(), buffer, max_bytes, fmt::join(named, ", "), cut.size() > kNamed ? ", ..." : "");
}

std::uint32_t transform_buffer_entries(std::size_t table_length) {
  // Rounding up to a power of two leaves spare entries, so a growing table seldom needs a new
  // buffer.
  return std::max<std::uint32_t>(kMinTransformEntries, std::bit_ceil(static_cast<std::uint32_t>(table_length)));
}

std::array<std::uint32_t, 2> transform_texture_size(std::size_t table_length) {
  // An entry is eight floats and a texel holds four, so each entry takes two texels.
  constexpr std::size_t kEntriesPerRow = kDataTextureWidth / 2;
  const std::size_t rows = std::max<std::size_t>(1, (table_length + kEntriesPerRow - 1) / kEntriesPerRow);
  return {kDataTextureWidth, static_cast<std::uint32_t>(rows)};
}

std::vector<float> transform_texels(std::span<const ElementTransform> table) {
  const auto [width, height] = transform_texture_size(table.size());
  // Zeros fill the rest of the last row, since a texture upload covers whole rows.
  std::vector<float> texels(std::size_t{width} * height * 4, 0.0f);
  static_assert(sizeof(ElementTransform) == 8 * sizeof(float));
  if (!table.empty()) std::memcpy(texels.data(), table.data(), table.size_bytes());
  return texels;
}

// WebGPU wants rows in buffer-to-texture copies aligned to 256 bytes: 300 becomes 512, and 256
// stays as it is.
std::uint32_t padded_row_bytes(std::uint32_t row_bytes) { return (row_bytes + 255u) / 256u * 256u; }

}  // namespace varkel_plugin_text_element::text_tables
