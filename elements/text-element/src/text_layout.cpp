/*
 * Measures text runs and keeps each result, with the run's BoundingBox component, in step with its
 * content and font. measure tries the signed-distance atlas, then the vector atlas, then a guess
 * from byte counts. TextLayoutCache::update remeasures changed runs whose key differs, then
 * returns to runs measured with less than the signed-distance atlas to see whether a better face
 * has arrived. Entries that go unused for long enough are dropped at the end of an update.
 * changed_runs picks the entities worth handing to it.
 */
#include <varkel_plugin_text_element/text_layout.hpp>

#include <algorithm>
#include <utility>
#include <vector>

#include <varkel_base/utf8.hpp>
#include <varkel_plugin_text_element/sdf_text.hpp>
#include <varkel_plugin_text_element/vector_text.hpp>
#include <varkel_utils/net/siphash.hpp>

namespace varkel_plugin_text_element::text_layout {

std::u32string code_points(std::string_view text) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::u32string out;
  // The step is left out of the loop header because it varies: the sequence length after a good
  // character, one byte after a bad one.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length; 0 marks a byte that cannot start a character,
    // such as a continuation byte.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t c = kReplacement;
    if (length == 1) {
      c = lead;
    } else if (length > 1 && i + length <= text.size() &&
               varkel_base::utf8::is_valid(text.substr(i, static_cast<std::size_t>(length)))) {
      // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For C3
      // A9 that gives 3, then 3 * 64 + 0x29 = 0xE9.
      c = lead & (0x7F >> length);
      for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    } else {
      // Skipping one byte instead of the claimed length keeps good characters that follow. A
      // cut-off E2 82 therefore yields two replacements.
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(length);
    out.push_back(c);
  }
  return out;
}

namespace {

using components::TextContent;
using font_manager::FontManager;

// Code points of UTF-8 text split at line feeds.
std::vector<std::u32string> lines_of(std::string_view text) {
  // Starting with one empty line means empty text still has a line, which finish relies on. "a\n"
  // gives two lines, the second empty.
  std::vector<std::u32string> lines(1);
  for (const char32_t c : code_points(text)) {
    if (c == U'\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  return lines;
}

std::size_t widest_line_bytes(std::string_view text) {
  std::size_t widest = 0;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    // The last line has no line feed, so it runs to the end of the text. Lengths are in bytes, so
    // non-ASCII characters count more than once.
    widest = std::max(widest, (end == std::string_view::npos ? text.size() : end) - start);
    if (end == std::string_view::npos) return widest;
    start = end + 1;
  }
}

TextLayout finish(TextLayout layout, std::size_t lines, float line_advance) {
  layout.line_count = static_cast<std::uint32_t>(lines);
  // Needs at least one line, since the unsigned subtraction would wrap at zero. Three lines with
  // advance 12, ascent 8 and descent 3 span 24 and stand 35 high.
  layout.baselines_span = static_cast<float>(lines - 1) * line_advance;
  layout.height = layout.ascent + layout.descent + layout.baselines_span;
  return layout;
}

// As the signed-distance renderer places the pen: no kerning, its size correction applied.
std::optional<TextLayout> measure_signed_distance(const TextContent& run, const FontManager& fonts) {
  const sdf_atlas::SdfAtlas* atlas = fonts.get_sdf(run.font_id, run.variant());
  // Written as a negated comparison so that a NaN cap height is refused too; the scale below
  // divides by it.
  if (atlas == nullptr || !(atlas->meta.cap_height > 0.0f)) return std::nullopt;
  const sdf_atlas::SdfAtlasMeta& meta = atlas->meta;
  // The font size is set against the cap height here, while the vector path sets it against the
  // em.
  const float scale = run.font_size / meta.cap_height * fonts.size_correction_of(run.font_id, run.variant());
  const auto lines = lines_of(run.text);
  TextLayout layout;
  for (const std::u32string& line : lines) {
    float pen = 0.0f;
    for (const char32_t c : line) {
      // Spaces take their advance from the atlas metadata, not from a glyph. Other characters the
      // atlas lacks add no width.
      if (c == U' ') {
        pen += meta.aspect * scale * meta.space_advance;
      } else if (const sdf_atlas::SdfCharInfo* glyph = atlas->get_char(c)) {
        pen += meta.aspect * scale * glyph->advance_x;
      }
    }
    layout.width = std::max(layout.width, pen);
  }
  layout.ascent = meta.ascent * scale;
  layout.descent = meta.descent * scale;
  layout.measured_with = MeasuredWith::SignedDistance;
  return finish(layout, lines.size(), sdf_text::line_advance(meta, scale, run.line_spacing));
}

// As the vector renderer places the pen.
std::optional<TextLayout> measure_vector(const TextContent& run, const FontManager& fonts) {
  const vector_atlas::VectorAtlas* atlas = fonts.get_vector(run.font_id, run.variant());
  if (atlas == nullptr) return std::nullopt;
  float units = atlas->meta.line_metrics.units_per_em;
  // The integer value from the metadata stands in when the line metrics have no positive one. If
  // neither is positive, measure goes on to the estimate.
  if (!(units > 0.0f)) units = static_cast<float>(atlas->meta.units_per_em);
  if (!(units > 0.0f)) return std::nullopt;
  const float scale = run.font_size / units;
  const auto lines = lines_of(run.text);
  TextLayout layout;
  for (const std::u32string& line : lines) {
    float pen = 0.0f;
    for (const char32_t c : line) {
      const auto mapped = atlas->char_to_index.find(c);
      if (mapped == atlas->char_to_index.end()) {
        // A character the font does not map still takes up room, in proportion to the font size.
        pen += vector_text::kAbsentAdvance * run.font_size;
      } else if (mapped->second < atlas->advances.size()) {
        pen += scale * atlas->advances[mapped->second];
      }
    }
    layout.width = std::max(layout.width, pen);
  }
  layout.ascent = atlas->meta.line_metrics.ascender * scale;
  // Descent is kept as a positive distance below the baseline, so the descender's sign is flipped:
  // -200 of 1000 units at size 20 gives 4.
  layout.descent = -atlas->meta.line_metrics.descender * scale;
  layout.measured_with = MeasuredWith::Vector;
  // The clamp stops a strongly negative spacing from making the span negative; the lines then
  // share one baseline.
  return finish(layout, lines.size(), std::max(0.0f, run.font_size + run.line_spacing));
}

TextLayout estimate(const TextContent& run) {
  TextLayout layout;
  // Takes 0.6 em for each byte of the longest line. "abc\nde" at size 10 with no extra spacing is
  // 18 wide and 8 + 3 + 10 = 21 high.
  layout.width = static_cast<float>(widest_line_bytes(run.text)) * run.font_size * 0.6f;
  layout.ascent = 0.8f * run.font_size;
  layout.descent = 0.3f * run.font_size;
  const auto lines = static_cast<std::size_t>(std::ranges::count(run.text, '\n')) + 1;
  return finish(layout, lines, std::max(0.0f, run.font_size + run.line_spacing));
}

// The best a run's face offers now.
MeasuredWith available(const TextContent& run, const FontManager& fonts) {
  // Follows the order in which measure tries the atlases. update compares the results with >, so
  // the enumerators must rank from Estimate through Vector to SignedDistance.
  if (fonts.get_sdf(run.font_id, run.variant()) != nullptr) return MeasuredWith::SignedDistance;
  if (fonts.get_vector(run.font_id, run.variant()) != nullptr) return MeasuredWith::Vector;
  return MeasuredWith::Estimate;
}

}  // namespace

TextLayoutKey layout_key(const TextContent& run) {
  std::vector<std::uint8_t> bytes(run.text.begin(), run.text.end());
  bytes.push_back(0xFF);
  // Holds what the layout is looked up by. Colour is left out, so recolouring a run does not
  // measure it again; a new field that affects measurement has to be added here.
  return {varkel_utils::net::siphash::siphash13(bytes), run.font_size, run.line_spacing, run.max_width, run.font_id,
          run.variant()};
}

TextLayout measure(const TextContent& run, const FontManager& fonts) {
  if (auto layout = measure_signed_distance(run, fonts)) return *layout;
  if (auto layout = measure_vector(run, fonts)) return *layout;
  return estimate(run);
}

void TextLayoutCache::measure_into(varkel_core::world::VoskWorld& world, EntityId entity, const TextContent& run,
                                   const FontManager& fonts, bool mark_bounds_changed) {
  const TextLayout layout = measure(run, fonts);
  ++measured_;
  entries_.insert_or_assign(entity, Entry{layout, layout_key(run), update_number_});
  // Queued for another look in later updates. The same entity can be queued twice, which update
  // sorts out.
  if (layout.measured_with != MeasuredWith::SignedDistance) provisional_.push_back(entity);
  const BoundingBox box = layout.bounds();
  if (const BoundingBox* existing = world.get<BoundingBox>(entity); existing == nullptr) {
    // A first box is added as a new component; an equal box is left untouched below, so nothing is
    // signalled for it.
    world.put(entity, box);
  } else if (!(*existing == box)) {
    if (mark_bounds_changed) {
      (void)world.patch<BoundingBox>(entity, [&](BoundingBox& b) { b = box; });
    } else {
      // The run's own change already tells every observer to look at it again.
      *world.get_mut<BoundingBox>(entity) = box;
    }
  }
}

void TextLayoutCache::update(varkel_core::world::VoskWorld& world, std::span<const EntityId> changed,
                             const FontManager& fonts) {
  for (const EntityId entity : changed) {
    const TextContent* run = world.get<TextContent>(entity);
    if (run == nullptr) continue;
    if (const auto found = entries_.find(entity); found != entries_.end() && found->second.key == layout_key(*run)) {
      // The layout still holds, so refreshing its age is enough to keep it from eviction.
      found->second.last_used = update_number_;
      continue;
    }
    measure_into(world, entity, *run, fonts, false);
  }
  // Runs measured before their face arrived: their bounds change without their content.
  std::vector<EntityId> waiting = std::exchange(provisional_, {});
  // The queue was emptied first because the loop below refills it. Sorting brings repeated
  // entities together, as unique drops only neighbours.
  std::ranges::sort(waiting);
  waiting.erase(std::ranges::unique(waiting).begin(), waiting.end());
  for (const EntityId entity : waiting) {
    const TextContent* run = world.get<TextContent>(entity);
    const auto found = entries_.find(entity);
    // A run that lost its text or whose entry was evicted leaves the queue here.
    if (run == nullptr || found == entries_.end()) continue;
    if (available(*run, fonts) > found->second.layout.measured_with) {
      measure_into(world, entity, *run, fonts, true);
    } else if (found->second.layout.measured_with != MeasuredWith::SignedDistance) {
      // Nothing better has arrived, so the run stays queued for the next update.
      provisional_.push_back(entity);
    }
  }
  ++update_number_;
  // The check keeps the unsigned subtraction from wrapping during the first updates. With a limit
  // of 100, an entry last used in update 5 goes once the counter reaches 106.
  if (update_number_ >= kEvictAfterUpdates) {
    const std::uint64_t oldest = update_number_ - kEvictAfterUpdates;
    std::erase_if(entries_, [&](const auto& entry) { return entry.second.last_used < oldest; });
  }
}

const TextLayoutCache::Entry* TextLayoutCache::entry(EntityId entity) const {
  const auto found = entries_.find(entity);
  // Null means not measured yet or evicted. Do not keep the pointer across an update, which may
  // overwrite or erase the entry.
  return found == entries_.end() ? nullptr : &found->second;
}

std::vector<EntityId> changed_runs(const varkel_core::world::VoskWorld& world, std::span<const EntityId> handed_in) {
  std::vector<EntityId> out;
  // With everything marked as changed, the per-component lookup is skipped and the whole list goes
  // through.
  if (world.dirty.all_changed) {
    out.assign(handed_in.begin(), handed_in.end());
    return out;
  }
  const auto changed = world.dirty.entities_for_components({varkel_core::component_type::key_of<components::TextContent>()});
  for (const EntityId entity : handed_in) {
    // Filtering the handed-in list keeps its order and leaves out changed runs the caller did not
    // ask about.
    if (changed.contains(entity)) out.push_back(entity);
  }
  return out;
}

}  // namespace varkel_plugin_text_element::text_layout
