/*
 * Turns the bytes of an icon atlas into an SvgAtlas and looks glyphs up by name. The sections
 * carry no offsets, so read_atlas takes them strictly in order with one reader: header, names,
 * curves, glyph records, grid, path ranges, paths, gradients. Each section's size is checked
 * before it is read, and the first failure ends the load with an AtlasError that message() turns
 * into text. Only when all tables are in are their references to each other checked and the name
 * index built, so a caller gets a whole atlas or none.
 */
#include <varkel_plugin_svg/atlas.hpp>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include <varkel_base/le_reader.hpp>
#include <varkel_base/utf8.hpp>

namespace varkel_plugin_svg {

namespace {

// Eight 32-bit words, all read by read_atlas before the names.
constexpr std::size_t kHeaderBytes = 32;
constexpr std::uint64_t kCurveBytes = 24;
constexpr std::uint64_t kGlyphRecordBytes = 24;
// Must equal the bytes the gradient loop consumes per entry, or the check before it would vouch
// for the wrong length.
constexpr std::uint64_t kGradientBytes = 96;
// Below this bound cells * 4 stays under 2^32, so the cast to std::size_t loses nothing even where
// that type has 32 bits.
constexpr std::uint64_t kMaxGridCells = 0x40000000;

using Reader = varkel_base::LeReader;
using Result = std::expected<void, AtlasError>;

AtlasError end_of_data() { return AtlasError{AtlasError::Kind::EndOfData, 0, {}}; }

// Every read below is preceded by a fits check of its whole section, so the reads cannot fail.
template <typename T>
T take(std::optional<T> value) {
  // An empty read becomes zero without any error, so a new section without its own fits check
  // would yield zeros instead of EndOfData.
  return value.value_or(T{});
}

Result read_names(Reader& reader, std::span<const std::uint8_t> bytes, std::uint32_t count,
                  std::vector<std::string>& names) {
  // Each name takes at least its zero byte.
  names.reserve(std::min<std::uint64_t>(count, reader.remaining()));
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t start = reader.position();
    // Tells data that stops between names from data that stops inside one: with a count of 2,
    // bytes ending right after the first zero give NamesEnded, while "ab" without a zero gives
    // UnterminatedName.
    if (start >= bytes.size()) return std::unexpected(AtlasError{AtlasError::Kind::NamesEnded, 0, {}});
    const auto rest = bytes.subspan(start);
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(rest.data(), 0, rest.size()));
    if (zero == nullptr) return std::unexpected(AtlasError{AtlasError::Kind::UnterminatedName, 0, {}});
    const std::string_view name(reinterpret_cast<const char*>(rest.data()),
                                static_cast<std::size_t>(zero - rest.data()));
    if (auto bad = varkel_base::utf8::first_invalid(name)) {
      return std::unexpected(AtlasError{AtlasError::Kind::InvalidName, 0,
                                        fmt::format("invalid UTF-8 sequence from index {}", *bad)});
    }
    names.emplace_back(name);
    // Steps over the zero byte too; an empty name is accepted and takes one byte.
    reader.skip(name.size() + 1);
  }
  return {};
}

// Makes sure that every range and gradient number stored in the atlas points into its own tables,
// so that later code can index with them directly.
Result check_tables(const SvgAtlas& atlas) {
  const std::uint64_t curves = atlas.curves.size() / 6;
  const std::uint64_t paths = atlas.paths.size();
  for (std::size_t glyph = 0; glyph * 2 < atlas.glyph_path_ranges.size(); ++glyph) {
    const std::uint64_t start = atlas.glyph_path_ranges[glyph * 2];
    const std::uint64_t count = atlas.glyph_path_ranges[glyph * 2 + 1];
    // The sum is taken in 64 bits: start 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and
    // pass. An empty range starting exactly at the end is allowed.
    if (start + count > paths) {
      return std::unexpected(AtlasError{AtlasError::Kind::PathRangeOutside, 0,
                                        fmt::format("glyph {} paths {}+{} of {}", glyph, start, count, paths)});
    }
  }
  for (std::size_t index = 0; index < atlas.paths.size(); ++index) {
    const auto& path = atlas.paths[index];
    if (std::uint64_t{path.curve_start} + path.curve_count > curves) {
      return std::unexpected(AtlasError{
          AtlasError::Kind::CurveRangeOutside, 0,
          fmt::format("path {} curves {}+{} of {}", index, path.curve_start, path.curve_count, curves)});
    }
    for (const std::uint32_t gradient : {path.fill_gradient, path.stroke_gradient}) {
      // Gradient numbers count from 1 and 0 means none, so a number equal to the table's size is
      // still valid; with no gradients only 0 passes.
      if (gradient > atlas.gradients.size()) {
        return std::unexpected(AtlasError{
            AtlasError::Kind::GradientOutside, 0,
            fmt::format("path {} gradient {} of {}", index, gradient, atlas.gradients.size())});
      }
    }
  }
  return {};
}

// U+FE0E and U+FE0F share their first two bytes in UTF-8; the third is 0x8E or 0x8F.
constexpr std::string_view kSelectorLead = "\xEF\xB8";

std::string without_variation_selectors(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // The length test comes before the third byte is read. A lead that is cut short or followed by
    // another byte is kept, so only the two selectors disappear: E2 9D A4 EF B8 8F becomes E2 9D
    // A4.
    if (text.substr(i, 2) == kSelectorLead && i + 2 < text.size() &&
        (static_cast<unsigned char>(text[i + 2]) == 0x8E || static_cast<unsigned char>(text[i + 2]) == 0x8F)) {
      i += 3;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace

// Tries the exact name, then the name without selectors, then a scan for a stored name that equals
// it once both are stripped. An exact match therefore wins where an atlas holds both forms.
std::optional<std::uint32_t> SvgAtlas::get_glyph_index(std::string_view name) const {
  if (const auto found = name_index.find(name); found != name_index.end()) return found->second;
  const std::string bare = without_variation_selectors(name);
  // Stripping only ever removes bytes, so equal sizes mean an unchanged name and the second lookup
  // can be skipped.
  if (bare.size() != name.size()) {
    if (const auto found = name_index.find(bare); found != name_index.end()) return found->second;
  }
  // Rarely met: only a name that holds selectors can match here, and few atlases have one.
  for (std::uint32_t index = 0; index < glyph_names.size(); ++index) {
    const std::string_view named = glyph_names[index];
    // The search for the lead avoids building a stripped copy of names that have none. A name the
    // atlas lacks costs a walk over the whole list.
    if (named.find(kSelectorLead) != std::string_view::npos && without_variation_selectors(named) == bare) return index;
  }
  return std::nullopt;
}

std::string message(const AtlasError& error) {
  using Kind = AtlasError::Kind;
  switch (error.kind) {
    case Kind::TooSmall: return "Invalid atlas: too small";
    case Kind::WrongMagic: return fmt::format("Invalid atlas: wrong magic {:08X}", error.value);
    case Kind::UnsupportedVersion: return fmt::format("Unsupported atlas version {}", error.value);
    case Kind::NamesEnded: return "Unexpected end of data while reading glyph names";
    case Kind::UnterminatedName: return "Unterminated glyph name";
    case Kind::InvalidName: return fmt::format("Invalid glyph name: {}", error.detail);
    case Kind::EndOfData: return "Unexpected end of data";
    case Kind::GridOverflow: return "Grid dimensions overflow";
    case Kind::PathRangeOutside: return fmt::format("Invalid atlas: path range outside the paths: {}", error.detail);
    case Kind::CurveRangeOutside: return fmt::format("Invalid atlas: curve range outside the curves: {}", error.detail);
    case Kind::GradientOutside: return fmt::format("Invalid atlas: gradient outside the gradients: {}", error.detail);
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new kind has no case.
  return "Invalid atlas";
}

std::expected<SvgAtlas, AtlasError> read_atlas(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes) return std::unexpected(AtlasError{AtlasError::Kind::TooSmall, 0, {}});
  Reader reader(bytes);
  const std::uint32_t magic = take(reader.u32());
  if (magic != kAtlasMagic) return std::unexpected(AtlasError{AtlasError::Kind::WrongMagic, magic, {}});
  const std::uint32_t version = take(reader.u32());
  if (version != 3 && version != 4) {
    return std::unexpected(AtlasError{AtlasError::Kind::UnsupportedVersion, version, {}});
  }
  const std::uint32_t curve_count = take(reader.u32());
  const std::uint32_t glyph_count = take(reader.u32());
  SvgAtlas atlas;
  atlas.grid_dim_a = take(reader.u32());
  atlas.grid_dim_b = take(reader.u32());
  const std::uint32_t path_count = take(reader.u32());
  const std::uint32_t word_28 = take(reader.u32());
  // Version 3 has no gradient section, so whatever its last header word holds is ignored.
  const std::uint32_t gradient_count = version == 4 ? word_28 : 0;

  if (auto names = read_names(reader, bytes, glyph_count, atlas.glyph_names); !names) {
    return std::unexpected(std::move(names).error());
  }

  // Checked before the resize, so a corrupt count fails here instead of asking for a huge
  // allocation.
  if (!reader.fits(curve_count, kCurveBytes)) return std::unexpected(end_of_data());
  atlas.curves.resize(std::size_t{curve_count} * 6);
  for (float& value : atlas.curves) value = take(reader.f32());

  if (!reader.fits(glyph_count, kGlyphRecordBytes)) return std::unexpected(end_of_data());
  atlas.glyph_records.resize(std::size_t{glyph_count} * 6);
  for (std::uint32_t& value : atlas.glyph_records) value = take(reader.u32());

  const std::uint64_t cells = std::uint64_t{atlas.grid_dim_a} * atlas.grid_dim_b;
  // Two 32-bit factors cannot overflow 64 bits, so the product is exact: 32768 × 32768 is 2^30 and
  // is refused, 32768 × 32767 passes on to the size check.
  if (cells >= kMaxGridCells) return std::unexpected(AtlasError{AtlasError::Kind::GridOverflow, 0, {}});
  // Four 16-bit values per cell.
  if (!reader.fits(cells * 4, 2)) return std::unexpected(end_of_data());
  atlas.grid.resize(static_cast<std::size_t>(cells * 4));
  for (std::uint16_t& value : atlas.grid) value = take(reader.u16());

  if (!reader.fits(glyph_count, 8)) return std::unexpected(end_of_data());
  atlas.glyph_path_ranges.resize(std::size_t{glyph_count} * 2);
  for (std::uint32_t& value : atlas.glyph_path_ranges) value = take(reader.u32());

  // Six words per path, and two gradient numbers more in version 4; this must agree with the reads
  // in the loop.
  const std::uint64_t path_bytes = version == 4 ? 32 : 24;
  if (!reader.fits(path_count, path_bytes)) return std::unexpected(end_of_data());
  atlas.paths.resize(path_count);
  for (SvgAtlasPath& path : atlas.paths) {
    path.curve_start = take(reader.u32());
    path.curve_count = take(reader.u32());
    path.fill_rule = take(reader.u32());
    path.fill_color = take(reader.u32());
    path.stroke_color = take(reader.u32());
    path.stroke_width = take(reader.f32());
    if (version == 4) {
      path.fill_gradient = take(reader.u32());
      path.stroke_gradient = take(reader.u32());
    }
  }

  if (!reader.fits(gradient_count, kGradientBytes)) return std::unexpected(end_of_data());
  atlas.gradients.resize(gradient_count);
  for (SvgAtlasGradient& gradient : atlas.gradients) {
    gradient.kind = take(reader.u32());
    gradient.second_word = take(reader.u32());
    for (float& value : gradient.transform) value = take(reader.f32());
    for (float& value : gradient.stop_offsets) value = take(reader.f32());
    for (std::uint32_t& value : gradient.stop_colors) value = take(reader.u32());
  }

  if (auto checked = check_tables(atlas); !checked) return std::unexpected(std::move(checked).error());

  atlas.name_index.reserve(atlas.glyph_names.size());
  for (std::uint32_t index = 0; index < atlas.glyph_names.size(); ++index) {
    // When names repeat, the last glyph wins: "star" at 3 and 9 is found as 9.
    atlas.name_index.insert_or_assign(atlas.glyph_names[index], index);
  }
  return atlas;
}

// The lowest byte comes first: 0xFF0080FF gives 1.0, about 0.502, 0.0 and 1.0.
std::array<float, 4> unpack_color_f32(std::uint32_t packed) {
  std::array<float, 4> channels{};
  for (std::size_t i = 0; i < 4; ++i) {
    channels[i] = static_cast<float>((packed >> (8 * i)) & 0xFFu) / 255.0f;
  }
  return channels;
}

}  // namespace varkel_plugin_svg
