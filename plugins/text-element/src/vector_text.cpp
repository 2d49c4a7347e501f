/*
 * Lays out text runs as one instance per visible glyph for faces held as vector outlines, and
 * prepares a face's grid bytes for upload with padded rows. The tables store runs and faces and
 * raise instances_changed; sync rebuilds all instance lists from them, along with the transform
 * slots and the ranges that tie a run to its instances. A missing italic cut is imitated by a skew
 * carried in each instance, while a missing bold cut is not imitated.
 */
#include <varkel_plugin_text_element/vector_text.hpp>

#include <algorithm>
#include <cstring>

namespace varkel_plugin_text_element::vector_text {

// Searches in the order exact variant, Bold then Italic for bold italic, Regular, and then the
// default font's exact variant and Regular. The skew is nonzero only when the run is italic and
// the face found is not: bold italic on Bold is skewed, on Italic it is not.
std::optional<FaceChoice> choose_face(const IsInstalled& installed, std::string_view font_id, bool bold, bool italic,
                                      std::string_view default_font) {
  const FontVariant wanted = font_config::variant_of(bold, italic);
  const auto key = [](std::string_view id, FontVariant variant) { return FontKey{std::string(id), variant}; };
  const float italic_skew = italic ? kSyntheticItalicSkew : 0.0f;
  if (installed(key(font_id, wanted))) return FaceChoice{key(font_id, wanted), 0.0f};
  if (bold && italic) {
    if (installed(key(font_id, FontVariant::Bold))) return FaceChoice{key(font_id, FontVariant::Bold), kSyntheticItalicSkew};
    if (installed(key(font_id, FontVariant::Italic))) return FaceChoice{key(font_id, FontVariant::Italic), 0.0f};
  }
  if (installed(key(font_id, FontVariant::Regular))) return FaceChoice{key(font_id, FontVariant::Regular), italic_skew};
  if (installed(key(default_font, wanted))) return FaceChoice{key(default_font, wanted), 0.0f};
  if (installed(key(default_font, FontVariant::Regular))) {
    return FaceChoice{key(default_font, FontVariant::Regular), italic_skew};
  }
  return std::nullopt;
}

void append_instances(const vector_atlas::VectorAtlas& atlas, const TextElement& run, std::uint32_t slot, float skew,
                      std::vector<GlyphInstance>& out) {
  // The line metrics' units per em come first; the face's own value serves only when they are
  // zero, negative or NaN.
  float units = atlas.meta.line_metrics.units_per_em;
  if (!(units > 0.0f)) units = static_cast<float>(atlas.meta.units_per_em);
  // A face without a positive units per em never loads; the guard keeps a hand-made one finite.
  if (!(units > 0.0f)) return;
  // font_size is the em size here: 20 on 1000 units per em gives scale 0.02.
  const float scale = run.font_size / units;
  float pen_x = 0.0f;
  float pen_y = 0.0f;
  for (const char32_t c : run.text) {
    if (c == U'\n') {
      pen_x = 0.0f;
      // Clamped so that a strongly negative spacing cannot move lines upwards: size 40 with
      // spacing -50 steps by 0, not -10.
      pen_y += std::max(0.0f, run.font_size + run.line_spacing);
      continue;
    }
    const auto mapped = atlas.char_to_index.find(c);
    if (mapped == atlas.char_to_index.end()) {
      // An absent character draws nothing but still leaves a gap in proportion to the font size.
      pen_x += kAbsentAdvance * run.font_size;
      continue;
    }
    const std::uint32_t glyph = mapped->second;
    if (glyph < atlas.bounds.size()) {
      const auto [min_x, min_y, max_x, max_y] = atlas.bounds[glyph];
      const float w = scale * (max_x - min_x);
      const float h = scale * (max_y - min_y);
      // Glyphs without area, such as a space, add no instance, yet the pen still moves by their
      // advance below.
      if (w > 0.0f && h > 0.0f) {
        // The position is the centre of the glyph's box. Font y grows upwards and run y downwards,
        // hence the minus before max_y. At scale 0.02, bounds (50, -200, 550, 700) give size 10 by
        // 18 and, from a pen at 0, centre (6, -5), so the box reaches from 14 above the baseline
        // to 4 below.
        out.push_back(GlyphInstance{{pen_x + scale * min_x + w / 2.0f, pen_y - scale * max_y + h / 2.0f},
                                    {w, h},
                                    static_cast<float>(glyph),
                                    0.0f,
                                    skew,
                                    slot,
                                    run.color});
      }
    }
    // A glyph index beyond the advances table leaves the pen where it is.
    pen_x += scale * (glyph < atlas.advances.size() ? atlas.advances[glyph] : 0.0f);
  }
}

// Copies tightly packed rows of 4 bytes per texel to the padded stride. At width 3 a row has 12
// bytes; with a stride of 256, row 1 moves from byte 12 to byte 256.
GridUpload grid_upload(std::span<const std::uint8_t> grid, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t row_bytes = width * 4;
  GridUpload upload{{}, text_tables::padded_row_bytes(row_bytes)};
  upload.bytes.assign(std::size_t{upload.bytes_per_row} * height, 0);
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::size_t from = std::size_t{row} * row_bytes;
    // A grid that is too short ends the copy at the first incomplete row; that row and those after
    // it keep the zeros assigned above.
    if (from + row_bytes > grid.size()) break;
    std::memcpy(upload.bytes.data() + std::size_t{row} * upload.bytes_per_row, grid.data() + from, row_bytes);
  }
  return upload;
}

// A key that is already installed keeps its atlas. Instances are flagged because the new face can
// change what choose_face finds for existing runs.
void VectorTextTables::install_face(const FontKey& key, vector_atlas::VectorAtlas atlas) {
  if (faces_.contains(key)) return;
  faces_.emplace(key, Face{std::move(atlas), {}, kMinInstanceCapacity});
  instances_changed = true;
}

void VectorTextTables::set_element(std::uint64_t entity, TextElement element) {
  elements_.insert_or_assign(entity, std::move(element));
  instances_changed = true;
}

// Removing an unknown entity does not cause a rebuild. A known one leaves its instances in the
// face's list until sync.
void VectorTextTables::remove(std::uint64_t entity) {
  if (elements_.erase(entity) > 0) instances_changed = true;
  ranges_.erase(entity);
}

void VectorTextTables::clear_elements() {
  elements_.clear();
  ranges_.clear();
  for (auto& [key, face] : faces_) face.instances.clear();
  instances_changed = true;
}

// The result points into the map that sync and clear_elements empty, so fetch it again after
// either.
const std::vector<text_tables::RunRange>* VectorTextTables::ranges(std::uint64_t entity) const {
  const auto found = ranges_.find(entity);
  return found == ranges_.end() ? nullptr : &found->second;
}

std::vector<FontKey> VectorTextTables::sync() {
  std::vector<std::uint64_t> keys;
  for (const auto& [entity, element] : elements_) {
    if (element.key) keys.push_back(*element.key);
  }
  slots_.rebuild(keys);
  transforms_changed = true;

  // Clearing keeps each vector's memory, so refilling it with a similar amount of text need not
  // allocate.
  for (auto& [key, face] : faces_) face.instances.clear();
  ranges_.clear();
  const IsInstalled installed = [this](const FontKey& key) { return faces_.contains(key); };
  for (const auto& [entity, element] : elements_) {
    const auto choice = choose_face(installed, element.font_id, element.bold, element.italic, default_font);
    if (!choice) continue;
    Face& face = faces_.at(choice->face);
    const auto begin = static_cast<std::uint32_t>(face.instances.size());
    append_instances(face.atlas, element, slots_.slot_of(element.key), choice->skew, face.instances);
    const auto end = static_cast<std::uint32_t>(face.instances.size());
    // Indices count instances, not vertices: a run with three visible glyphs that comes first on
    // its face gets 0 to 3.
    if (end > begin) ranges_[entity].push_back({choice->face, begin, end});
  }

  std::vector<FontKey> grown;
  for (auto& [key, face] : faces_) {
    const auto needed = static_cast<std::uint32_t>(face.instances.size());
    const std::uint32_t capacity = text_tables::grown_capacity(face.capacity, needed, kMinInstanceCapacity);
    if (capacity != face.capacity) {
      face.capacity = capacity;
      grown.push_back(key);
    }
  }
  // Lowered only once lists, ranges and capacities agree; transforms_changed stays raised, since
  // the slots were rebuilt.
  instances_changed = false;
  return grown;
}

}  // namespace varkel_plugin_text_element::vector_text
