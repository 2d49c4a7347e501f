/*
 * Loads a vector font atlas from one JSON file and four binary ones, and answers glyph and advance
 * lookups on it. parse_meta comes first; read_atlas then takes its result together with the binary
 * files, checks that the glyph records point inside the curve and grid data, and builds the
 * per-character tables. The first problem found ends the load with a ParseError that says where it
 * lies. Lookups tolerate character mappings whose glyph index is out of range, because loading
 * does not refuse them.
 */
#include <varkel_plugin_text_element/vector_atlas.hpp>

#include <algorithm>
#include <limits>
#include <map>

#include <fmt/format.h>

#include <varkel_base/json.hpp>
#include <varkel_base/le_reader.hpp>
#include <varkel_base/utf8.hpp>

#include "unique_keys_json.hpp"

namespace varkel_plugin_text_element::vector_atlas {

namespace {

using varkel_base::json::Json;
using Reader = varkel_base::LeReader;

// Returns the unexpected wrapper itself, so the same call works in functions with different value
// types.
std::unexpected<ParseError> fail(std::string detail) { return std::unexpected(ParseError{std::move(detail)}); }

std::expected<Json, ParseError> parse_unique_keys(std::string_view text) {
  auto parsed = detail::parse_unique_keys(text);
  // Moves the JSON reader's message into this namespace's own error type, so callers deal with one
  // kind of error.
  if (!parsed) return fail(std::move(parsed.error().message));
  return std::move(*parsed);
}

// Accepts integers however the JSON library stored them, signed or unsigned. A number written as
// 3.0 is a float there and is refused, as are negative values and those above max.
std::expected<std::uint64_t, ParseError> unsigned_of(const Json& value, std::string_view key, std::uint64_t max) {
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= max) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
      static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return fail(fmt::format("\"{}\": expected an integer from 0 to {}, found {}", key, max, value.dump()));
}

std::expected<float, ParseError> float_of(const Json& value, std::string_view key) {
  if (auto number = varkel_base::json::to_f32(value)) return *number;
  return fail(fmt::format("\"{}\": expected a number, found {}", key, value.dump()));
}

std::expected<std::array<float, 2>, ParseError> pair_of(const Json& value, std::string_view key) {
  // Exactly two elements are required; a longer array is an error and is not cut short.
  if (!value.is_array() || value.size() != 2) return fail(fmt::format("\"{}\": expected two numbers", key));
  std::array<float, 2> pair{};
  for (std::size_t i = 0; i < 2; ++i) {
    auto number = float_of(value[i], key);
    if (!number) return std::unexpected(number.error());
    pair[i] = *number;
  }
  return pair;
}

const Json* find(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  // Returns null for an absent key. The pointer refers into the object, so it must not outlive it.
  return found == object.end() ? nullptr : &*found;
}

std::expected<CharMapping, ParseError> mapping_of(const Json& entry) {
  if (!entry.is_object()) return fail("\"char_map\": expected objects");
  CharMapping mapping;
  for (const char* key : {"char", "index", "advance_width"}) {
    // Checking the required keys first gives an error that names the missing one, and means the at
    // calls below find their key.
    if (find(entry, key) == nullptr) return fail(fmt::format("\"char_map\": missing key \"{}\"", key));
  }
  const Json& character = entry.at("char");
  if (!character.is_string()) return fail("\"char\": expected a string");
  mapping.character = character.get<std::string>();
  // Checked here only against the 32-bit range; the glyph count is not known until read_atlas.
  auto index = unsigned_of(entry.at("index"), "index", std::numeric_limits<std::uint32_t>::max());
  if (!index) return std::unexpected(index.error());
  mapping.index = static_cast<std::uint32_t>(*index);
  auto advance = float_of(entry.at("advance_width"), "advance_width");
  if (!advance) return std::unexpected(advance.error());
  mapping.advance_width = *advance;
  for (auto [key, field] : {std::pair{"bounds_min", &mapping.bounds_min}, std::pair{"bounds_max", &mapping.bounds_max}}) {
    // Bounds are optional and keep their defaults when absent, but a malformed pair still fails
    // the entry.
    if (const Json* value = find(entry, key)) {
      auto pair = pair_of(*value, key);
      if (!pair) return std::unexpected(pair.error());
      *field = *pair;
    }
  }
  return mapping;
}

std::expected<LineMetrics, ParseError> metrics_of(const Json& object) {
  if (!object.is_object()) return fail("\"line_metrics\": expected an object");
  LineMetrics metrics;
  // Pairs each key with the member it fills, so one loop gives all of them the same checks. Once
  // the object is present, each of these keys is required.
  const std::pair<const char*, float LineMetrics::*> fields[] = {
      {"units_per_em", &LineMetrics::units_per_em},
      {"ascender", &LineMetrics::ascender},
      {"descender", &LineMetrics::descender},
      {"line_gap", &LineMetrics::line_gap},
      {"underline_position", &LineMetrics::underline_position},
      {"underline_thickness", &LineMetrics::underline_thickness},
      {"strikeout_position", &LineMetrics::strikeout_position},
      {"strikeout_thickness", &LineMetrics::strikeout_thickness},
  };
  for (const auto& [key, field] : fields) {
    const Json* value = find(object, key);
    if (value == nullptr) return fail(fmt::format("\"line_metrics\": missing key \"{}\"", key));
    auto number = float_of(*value, key);
    if (!number) return std::unexpected(number.error());
    metrics.*field = *number;
  }
  return metrics;
}

// The first character of a UTF-8 string; none for an empty or malformed one.
std::optional<char32_t> first_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  // A stray continuation byte falls into the two-byte case here, and the validity check below then
  // rejects it.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (text.size() < length || !varkel_base::utf8::is_valid(text.substr(0, length))) return std::nullopt;
  if (length == 1) return lead;
  // The shift drops the length marker, leaving 0x1F, 0x0F or 0x07. E2 82 AC gives 2, then 2 * 64 +
  // 2 = 130, then 130 * 64 + 0x2C = 0x20AC. Later characters in the string are ignored.
  char32_t c = lead & (0xFFu >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
  return c;
}

std::expected<std::vector<Record>, ParseError> read_records(std::span<const std::uint8_t> bytes, std::string_view file,
                                                            std::size_t kept) {
  Reader reader(bytes);
  const auto count = reader.u32();
  // The count is checked against the bytes at hand before the vector is sized, so a short file
  // with a huge count fails without a large allocation. Each record is four 32-bit words.
  if (!count || !reader.fits(*count, 16)) return fail(fmt::format("{}: unexpected end of data", file));
  std::vector<Record> records(*count);
  for (Record& record : records) {
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint32_t value = reader.u32().value_or(0);
      // All four words are read to keep the reader in step, but those from kept onward are stored
      // as zero. Glyph records keep two words and grid records three.
      record[i] = i < kept ? value : 0;
    }
  }
  return records;
}

// The largest slot value inside a glyph's grid rectangle, which lies inside the texture.
std::uint8_t largest_slot_in(const VectorAtlas& atlas, const Record& info) {
  std::uint8_t largest = 0;
  const std::uint64_t cells = info[2];
  // A glyph without cells has an empty rectangle, and taking the maximum of an empty range would
  // read past it.
  if (cells == 0) return largest;
  for (std::uint64_t row = info[1]; row < info[1] + cells; ++row) {
    // The rectangle is 4 * cells texels wide and cells rows high, at four bytes a texel. With 2
    // cells, each of the two rows covers 8 texels, or 32 bytes.
    const auto first = static_cast<std::size_t>((row * atlas.grid_texture_width + info[0]) * 4);
    const auto end = first + static_cast<std::size_t>(cells * 16);
    largest = std::max(largest, *std::max_element(atlas.grid.begin() + static_cast<std::ptrdiff_t>(first),
                                                  atlas.grid.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  return largest;
}

}  // namespace

float VectorAtlas::advance_width(char32_t c) const {
  const auto found = char_to_index.find(c);
  // Zero covers both an unmapped character and a mapping whose index lies past the glyphs.
  if (found == char_to_index.end() || found->second >= advances.size()) return 0.0f;
  return advances[found->second];
}

std::optional<std::uint32_t> VectorAtlas::glyph_of(char32_t c) const {
  const auto found = char_to_index.find(c);
  // A glyph needs an outline record and a grid record to be drawn. One without the other counts as
  // absent, since grid_infos may be shorter than glyphs.
  if (found == char_to_index.end() || found->second >= glyphs.size() || found->second >= grid_infos.size()) {
    return std::nullopt;
  }
  return found->second;
}

std::string message(const ParseError& error) { return fmt::format("Vector atlas parse error: {}", error.detail); }

std::expected<AtlasMeta, ParseError> parse_meta(std::string_view text) {
  auto parsed = parse_unique_keys(text);
  if (!parsed) return std::unexpected(parsed.error());
  const Json& json = *parsed;
  if (!json.is_object()) return fail("atlas_meta.json: expected an object");
  // Required keys are checked up front, so the at calls further down find them. Of several missing
  // keys, the first in this list is reported.
  for (const char* key :
       {"version", "grid_size", "units_per_em", "grid_width", "grid_height", "glyph_count", "curve_count", "char_map"}) {
    if (find(json, key) == nullptr) return fail(fmt::format("missing key \"{}\"", key));
  }
  AtlasMeta meta;
  constexpr auto kU32 = std::numeric_limits<std::uint32_t>::max();
  // Members that share the 32-bit range are read by one loop; units_per_em is handled apart
  // because it must fit 16 bits.
  const std::pair<const char*, std::uint32_t AtlasMeta::*> words[] = {
      {"version", &AtlasMeta::version},         {"grid_size", &AtlasMeta::grid_size},
      {"glyphs_per_row", &AtlasMeta::glyphs_per_row}, {"grid_width", &AtlasMeta::grid_width},
      {"grid_height", &AtlasMeta::grid_height}, {"glyph_count", &AtlasMeta::glyph_count},
      {"curve_count", &AtlasMeta::curve_count},
  };
  for (const auto& [key, field] : words) {
    const Json* value = find(json, key);
    if (value == nullptr) continue;  // only glyphs_per_row may be absent
    auto number = unsigned_of(*value, key, kU32);
    if (!number) return std::unexpected(number.error());
    meta.*field = static_cast<std::uint32_t>(*number);
  }
  // Zero passes here. read_atlas refuses it unless the line metrics supply a positive value.
  auto units = unsigned_of(json.at("units_per_em"), "units_per_em", std::numeric_limits<std::uint16_t>::max());
  if (!units) return std::unexpected(units.error());
  meta.units_per_em = static_cast<std::uint16_t>(*units);
  const Json& char_map = json.at("char_map");
  if (!char_map.is_array()) return fail("\"char_map\": expected an array");
  meta.char_map.reserve(char_map.size());
  // Entries keep the file's order, which matters later: read_atlas lets the last mapping of a
  // character win.
  for (const Json& entry : char_map) {
    auto mapping = mapping_of(entry);
    if (!mapping) return std::unexpected(mapping.error());
    meta.char_map.push_back(std::move(*mapping));
  }
  // The whole object may be absent, leaving the defaults, but a present one must be complete.
  if (const Json* metrics = find(json, "line_metrics")) {
    auto read = metrics_of(*metrics);
    if (!read) return std::unexpected(read.error());
    meta.line_metrics = *read;
  }
  return meta;
}

// Array sizes come from the binary files' own headers; the counts in meta are not consulted.
std::expected<VectorAtlas, ParseError> read_atlas(AtlasMeta meta, const AtlasFiles& files) {
  // Every outline coordinate is divided by it: without a positive one the font has no scale.
  if (!(meta.line_metrics.units_per_em > 0.0f) && meta.units_per_em == 0) return fail("units_per_em is not positive");
  VectorAtlas atlas;
  {
    Reader reader(files.curves);
    const auto count = reader.u32();
    // A curve is six 32-bit floats, 24 bytes. As the length is checked here, the fallback value in
    // the loop below is not reached.
    if (!count || !reader.fits(*count, 24)) return fail("curves.bin: unexpected end of data");
    atlas.curves.resize(std::size_t{*count} * 6);
    for (float& value : atlas.curves) value = reader.f32().value_or(0.0f);
  }
  auto glyphs = read_records(files.glyphs, "glyphs.bin", 2);
  if (!glyphs) return std::unexpected(glyphs.error());
  atlas.glyphs = std::move(*glyphs);
  auto grid_infos = read_records(files.grid_info, "grid_info.bin", 3);
  if (!grid_infos) return std::unexpected(grid_infos.error());
  atlas.grid_infos = std::move(*grid_infos);
  {
    Reader reader(files.grid);
    const auto width = reader.u32();
    const auto height = reader.u32();
    if (!width || !height) return fail("grid.bin: unexpected end of data");
    const std::uint64_t bytes = std::uint64_t{*width} * *height * 4;
    if (bytes >= (std::uint64_t{1} << 32)) return fail("grid.bin: texture of 2^32 bytes or more");
    if (!reader.fits(bytes, 1)) return fail("grid.bin: unexpected end of data");
    // Bytes after the texels are ignored.
    const auto texels = reader.rest().first(static_cast<std::size_t>(bytes));
    atlas.grid.assign(texels.begin(), texels.end());
    atlas.grid_texture_width = *width;
    atlas.grid_texture_height = *height;
  }

  // Curves are stored flat, six floats each, while glyph records and grid slots count whole
  // curves.
  const std::uint64_t curve_total = atlas.curves.size() / 6;
  // The maximum over the whole grid is an upper bound for each rectangle. Glyphs that stay in
  // range even with this value are passed without a scan of their own.
  const std::uint8_t largest_slot = atlas.grid.empty() ? 0 : *std::max_element(atlas.grid.begin(), atlas.grid.end());
  // Remembers the largest slot by x, y and size, as several glyphs may point to the same
  // rectangle.
  std::map<std::array<std::uint32_t, 3>, std::uint8_t> largest_in_rect;
  for (std::size_t g = 0; g < atlas.glyphs.size(); ++g) {
    const auto& glyph = atlas.glyphs[g];
    // Widened to 64 bits so that a start near the 32-bit limit cannot wrap round to a small sum.
    // With 10 curves, start 8 and count 2 pass, while count 3 fails.
    if (std::uint64_t{glyph[0]} + glyph[1] > curve_total) {
      return fail(fmt::format("glyph {}: curves {}+{} past the {} curves", g, glyph[0], glyph[1], curve_total));
    }
    if (g >= atlas.grid_infos.size()) continue;  // no grid: the glyph counts as absent
    const auto& info = atlas.grid_infos[g];
    const std::uint64_t cells = info[2];
    // Must come before largest_slot_in, which reads the rectangle without checks of its own. With
    // 8 cells at (0, 0) the grid has to be at least 32 texels wide and 8 high.
    if (info[0] + 4 * cells > atlas.grid_texture_width || info[1] + cells > atlas.grid_texture_height) {
      return fail(fmt::format("glyph {}: grid {}x{} at ({}, {}) outside the {}x{} grid", g, 4 * cells, cells, info[0],
                              info[1], atlas.grid_texture_width, atlas.grid_texture_height));
    }
    // The largest slot value decides; glyphs that share a grid rectangle are scanned once.
    if (std::uint64_t{glyph[0]} + largest_slot < curve_total + 2) continue;
    const auto key = std::array<std::uint32_t, 3>{info[0], info[1], info[2]};
    // The insertion reports whether the rectangle is new; if it is not, the stored value is
    // reused.
    auto [scanned, fresh] = largest_in_rect.try_emplace(key, 0);
    if (fresh) scanned->second = largest_slot_in(atlas, info);
    const std::uint8_t value = scanned->second;
    // Values 0 and 1 name no curve and must stay out of the subtraction; a value v names curve
    // start + v - 2. With start 90 and 100 curves, 11 names curve 99 and passes, while 12 names
    // curve 100 and fails.
    if (value >= 2 && std::uint64_t{glyph[0]} + value - 2 >= curve_total) {
      return fail(fmt::format("glyph {}: grid slot {} names curve {} past the {} curves", g, value,
                              std::uint64_t{glyph[0]} + value - 2, curve_total));
    }
  }

  const std::size_t glyph_count = atlas.glyphs.size();
  // Sized by the glyph records, so a glyph that no character maps to keeps a zero advance and
  // empty bounds.
  atlas.advances.assign(glyph_count, 0.0f);
  atlas.bounds.assign(glyph_count, std::array<float, 4>{});
  for (const CharMapping& mapping : meta.char_map) {
    const auto c = first_char(mapping.character);
    // An empty or malformed character string drops its mapping without failing the font.
    if (!c) continue;
    // A repeated character takes its last mapping. The index is stored even if it lies past the
    // glyphs, so users of char_to_index must check it against the array they read.
    atlas.char_to_index.insert_or_assign(*c, mapping.index);
    if (mapping.index < glyph_count) {
      // Advance and bounds belong to the glyph, not the character: when two characters share an
      // index, the later entry's values stay.
      atlas.advances[mapping.index] = mapping.advance_width;
      atlas.bounds[mapping.index] = {mapping.bounds_min[0], mapping.bounds_min[1], mapping.bounds_max[0],
                                     mapping.bounds_max[1]};
    }
  }
  // Moved last because the loop above still reads char_map from it.
  atlas.meta = std::move(meta);
  return atlas;
}

VectorFiles files_of(std::string_view folder_url) {
  // The names are filled in by position, so their order must match the members of VectorFiles. The
  // folder is joined with a slash: "fonts/a" gives "fonts/a/curves.bin".
  return VectorFiles{fmt::format("{}/atlas_meta.json", folder_url), fmt::format("{}/curves.bin", folder_url),
                     fmt::format("{}/glyphs.bin", folder_url), fmt::format("{}/grid_info.bin", folder_url),
                     fmt::format("{}/grid.bin", folder_url)};
}

}  // namespace varkel_plugin_text_element::vector_atlas
