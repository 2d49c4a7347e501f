/*
 * Turns a JSON record into a text run and attaches it to an entity with estimated bounds and a
 * z-index. Reading is lenient, since absent or mistyped fields fall back to defaults, so the
 * failures reported while adding come from the world's inserts.
 */
#include <varkel_plugin_text_element/factory.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <limits>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>

namespace varkel_plugin_text_element::factory {
namespace {

using components::RunColor;
using components::TextContent;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;

constexpr float kDefaultFontSize = 24.0f;
constexpr std::int32_t kDefaultZ = 1;

// Null both for an absent key and for a value of the wrong type, which lets callers treat the two
// alike.
const Json* member_of_type(const Json& record, std::string_view key, bool (Json::*is_type)() const noexcept) {
  const Json* value = member(record, key);
  return value != nullptr && (value->*is_type)() ? value : nullptr;
}

ComponentResult world_failure(std::string text) {
  return std::unexpected(ComponentError::parse_error(std::move(text)));
}

}  // namespace

// Leading '#' signs are optional. Text with no digits, a stray character or a value beyond 32 bits
// gives opaque black, and the result's alpha is 1 in every case.
RunColor parse_run_color(std::string_view text) {
  const std::size_t start = text.find_first_not_of('#');
  if (start == std::string_view::npos) return {0.0f, 0.0f, 0.0f, 1.0f};
  const std::string_view digits = text.substr(start);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // The end check refuses a partly read string: "12xy" parses as 0x12 but stops early, so it
  // counts as invalid.
  if (error != std::errc{} || end != digits.data() + digits.size()) return {0.0f, 0.0f, 0.0f, 1.0f};
  // "#RRGGBBAA": the alpha byte is dropped, never taken for blue.
  if (digits.size() == 8) value >>= 8;
  // Red sits in the highest of the three bytes: "336699" gives 0x33, 0x66 and 0x99, or 0.2, 0.4
  // and 0.6.
  const auto channel = [value](int shift) { return static_cast<float>((value >> shift) & 0xFFu) / 255.0f; };
  return {channel(16), channel(8), channel(0), 1.0f};
}

TextContent read_text_content(const Json& record) {
  const Json* text = member_of_type(record, "text", &Json::is_string);
  const Json* size = member_of_type(record, "fontSize", &Json::is_number);
  const Json* font = member_of_type(record, "fontId", &Json::is_string);
  const Json* bold = member_of_type(record, "bold", &Json::is_boolean);
  const Json* italic = member_of_type(record, "italic", &Json::is_boolean);
  const Json* color = member_of_type(record, "color", &Json::is_string);
  const Json* line_height = member_of_type(record, "lineHeight", &Json::is_number);

  const float font_size = size != nullptr ? static_cast<float>(size->get<double>()) : kDefaultFontSize;
  TextContent run = TextContent::make(text != nullptr ? text->get<std::string>() : std::string{}, font_size)
                        .with_font(font != nullptr ? font->get<std::string>() : std::string{components::default_font_id()});
  run.bold = bold != nullptr && bold->get<bool>();
  run.italic = italic != nullptr && italic->get<bool>();
  if (color != nullptr) run.color = parse_run_color(color->get_ref<const std::string&>());
  if (line_height != nullptr) {
    // The record holds a factor of the font size, while the run stores only the spacing beyond one
    // line. A factor of 1.5 at size 24 gives 12; 0.5 is raised to 0.8 and gives about -4.8,
    // drawing the lines closer.
    const auto factor = static_cast<float>(std::clamp(line_height->get<double>(), 0.8, 3.0));
    run.line_spacing = (factor - 1.0f) * font_size;
  }
  return run;
}

// A rough box that needs no font metrics. Width counts bytes, not characters, so non-ASCII UTF-8
// text comes out wider, and line breaks add no height. "abc" at size 24 spans 0 to 43.2 across and
// -19.2 to 7.2 in y.
BoundingBox estimated_bounds(const TextContent& run) {
  const auto bytes = static_cast<float>(run.text.size());
  return {{0.0f, -0.8f * run.font_size}, {bytes * run.font_size * 0.6f, 0.3f * run.font_size}};
}

ComponentResult TextContentFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  TextContent run = read_text_content(record);
  // Must be computed before the run is moved into the world below, as it reads the run's text.
  const BoundingBox estimate = estimated_bounds(run);
  if (auto inserted = world.insert(entity, std::move(run)); !inserted) {
    return world_failure(varkel_core::world::to_string(inserted.error()));
  }
  if (auto inserted = world.insert(entity, estimate); !inserted) {
    return world_failure(varkel_core::world::to_string(inserted.error()));
  }
  const ZIndex wanted{varkel_core::tagged_json::record_z(record, kDefaultZ), varkel_core::components::z_index::kNormalLayer};
  if (const ZIndex* existing = world.get<ZIndex>(entity); existing != nullptr) {
    // Patches only on a real difference, so adding the same record again does not touch the
    // z-index.
    if (*existing != wanted) (void)world.patch<ZIndex>(entity, [&](ZIndex& z) { z = wanted; });
  } else if (auto inserted = world.insert(entity, wanted); !inserted) {
    return world_failure(fmt::format("Failed to insert z-index: {}", varkel_core::world::to_string(inserted.error())));
  }
  return {};
}

// Refuses every call with an error and leaves the world as it was.
ComponentResult TextContentFactory::remove_from_entity(VoskWorld& /*world*/, EntityId /*entity*/) const {
  return world_failure("remove not supported");
}

}  // namespace varkel_plugin_text_element::factory
