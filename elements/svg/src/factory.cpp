/*
 * Converts between an icon's JSON record and the components on its entity. Reading is lenient
 * about shape: size and position have more than one accepted form and fall back to defaults, while
 * an icon name and an atlas string are required. add_to_entity writes the components, to_value
 * builds a record back from them, and remove_from_entity takes components off again. Both
 * directions share the colour format of read_color and write_color, so a change to one has to be
 * matched in the other.
 */
#include <varkel_plugin_svg/factory.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>

#include <varkel_base/try.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>

namespace varkel_plugin_svg::factory {
namespace {

using components::IconColor;
using components::SvgIconSource;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;

constexpr float kDefaultSide = 24.0f;

// A member of the wrong type is treated like a missing one, which lets callers move on to the next
// key or to a default.
const Json* string_member(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_string() ? value : nullptr;
}

const Json* number_member(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_number() ? value : nullptr;
}

float as_f32(const Json& number) { return static_cast<float>(number.get<double>()); }

// Fills gaps one entry at a time: a short array or a non-number entry affects only that position,
// not the whole array.
float entry_or(const Json& array, std::size_t index, float fallback) {
  return index < array.size() && array[index].is_number() ? as_f32(array[index]) : fallback;
}

// Tries the forms in order: top-level width and height, then size as an array, then size as an
// object. Named sides count only as a pair, so a width of 32 without a height is ignored. An array
// is filled per entry instead: [32] gives 32 by 24.
std::pair<float, float> size_of(const Json& record) {
  const Json* width = number_member(record, "width");
  const Json* height = number_member(record, "height");
  if (width != nullptr && height != nullptr) return {as_f32(*width), as_f32(*height)};
  const Json* size = member(record, "size");
  if (size == nullptr) return {kDefaultSide, kDefaultSide};
  if (size->is_array()) {
    if (size->empty()) return {kDefaultSide, kDefaultSide};
    return {entry_or(*size, 0, kDefaultSide), entry_or(*size, 1, kDefaultSide)};
  }
  if (size->is_object()) {
    const Json* w = number_member(*size, "width");
    const Json* h = number_member(*size, "height");
    if (w != nullptr && h != nullptr) return {as_f32(*w), as_f32(*h)};
  }
  return {kDefaultSide, kDefaultSide};
}

// The low 32 bits of an integral number; none for anything else.
std::optional<std::int32_t> z_of(const Json& record) {
  const Json* value = member(record, "zIndex");
  if (value == nullptr) return std::nullopt;
  // The step through uint32_t keeps the low bits and wraps: 4294967295 becomes -1 and 4294967297
  // becomes 1.
  if (value->is_number_unsigned()) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value->get<std::uint64_t>()));
  if (value->is_number_integer()) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value->get<std::int64_t>()));
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // A whole float such as 3.0 is accepted, 2.5 is not. The magnitude limit sits just under 2^63
    // (about 9.22e18), because converting a larger double to int64_t is undefined behaviour.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) {
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(d)));
    }
  }
  return std::nullopt;
}

// Requires the whole text to be consumed, since from_chars reports success after a valid prefix
// and merely stops at the first bad character.
std::optional<std::uint32_t> hex_value(std::string_view digits) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

ComponentResult failure(std::string_view what, const varkel_core::world::WorldError& error) {
  return std::unexpected(
      ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(error))));
}

// Gives every failed insert the same error form, with `what` naming the component, so that
// add_to_entity can chain several inserts.
template <class T>
ComponentResult insert(VoskWorld& world, EntityId entity, T value, std::string_view what) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) return failure(what, inserted.error());
  return {};
}

// Clamping first keeps an out-of-range channel within two hex digits. A channel of 0.5 gives
// 127.5, which lround takes to 128, written as 80.
int channel_byte(float channel) {
  return static_cast<int>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// An array gives four channels, with 1 for missing ones; text must hold 3, 6 or 8 hex digits, and
// anything else gives no colour. Array values are stored unclamped, so users of the colour have to
// clamp, as write_color and instance_color in render_plugin.cpp do.
std::optional<IconColor> read_color(const Json& value) {
  if (value.is_array()) {
    return IconColor{entry_or(value, 0, 1.0f), entry_or(value, 1, 1.0f), entry_or(value, 2, 1.0f),
                     entry_or(value, 3, 1.0f)};
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  // Drops every leading '#'. If nothing else is left, find_first_not_of returns npos and min turns
  // that into the full length, leaving an empty text that matches none of the lengths below.
  text.remove_prefix(std::min(text.find_first_not_of('#'), text.size()));
  // from_chars would take a sign or a "0x"; only digits count.
  if (!std::ranges::all_of(text, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
    return std::nullopt;
  }
  const auto byte = [](std::uint32_t v, int shift) { return static_cast<float>((v >> shift) & 0xFFu) / 255.0f; };
  if (text.size() == 3) {
    const auto v = hex_value(text);
    if (!v) return std::nullopt;
    // Multiplying by 17 repeats the digit: 8 * 17 is 136, or 0x88, so #F80 reads the same as
    // #FF8800.
    const auto nibble = [&](int shift) { return static_cast<float>(((*v >> shift) & 0xFu) * 17u) / 255.0f; };
    return IconColor{nibble(8), nibble(4), nibble(0), 1.0f};
  }
  if (text.size() == 6) {
    const auto v = hex_value(text);
    if (!v) return std::nullopt;
    return IconColor{byte(*v, 16), byte(*v, 8), byte(*v, 0), 1.0f};
  }
  if (text.size() == 8) {
    const auto v = hex_value(text);
    if (!v) return std::nullopt;
    // Eight digits hold red in the top byte and alpha in the lowest: #FF000080 is red with an
    // alpha of 128 / 255, about 0.5.
    return IconColor{byte(*v, 24), byte(*v, 16), byte(*v, 8), byte(*v, 0)};
  }
  return std::nullopt;
}

// Writes six digits for an opaque colour and eight otherwise, both of which read_color accepts.
// Channels are rounded to bytes, so 0.5 reads back as 128 / 255.
std::string write_color(const IconColor& color) {
  std::string out = fmt::format("#{:02X}{:02X}{:02X}", channel_byte(color[0]), channel_byte(color[1]),
                                channel_byte(color[2]));
  // The alpha is kept: without it a translucent icon would read back opaque.
  if (color[3] < 1.0f) out += fmt::format("{:02X}", channel_byte(color[3]));
  return out;
}

// Both required strings are looked up before the world is touched, so a record without them leaves
// the entity unchanged. There is no rollback after that: when a later insert fails, the components
// inserted before it stay.
ComponentResult SvgIconFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const Json* name = string_member(record, "icon");
  if (name == nullptr) name = string_member(record, "name");
  if (name == nullptr) return std::unexpected(ComponentError::parse_error("Missing icon name"));
  const Json* atlas = string_member(record, "atlas");
  if (atlas == nullptr) atlas = string_member(record, "atlas_url");
  if (atlas == nullptr) return std::unexpected(ComponentError::parse_error("Missing atlas url"));

  SvgIconSource source;
  source.icon_name = name->get<std::string>();
  source.atlas_url = atlas->get<std::string>();
  std::tie(source.width, source.height) = size_of(record);
  if (const Json* opacity = number_member(record, "opacity")) source.opacity = as_f32(*opacity);
  // A colour that is present but unreadable leaves the icon without a colour; it does not fail the
  // record.
  if (const Json* color = member(record, "color")) source.color = read_color(*color);
  // Taken now because source is moved into the world before the bounds are built.
  const float width = source.width;
  const float height = source.height;

  // An existing Transform wins, and the record's position, rotation and scale are then not read at
  // all. Otherwise a position array takes precedence over x and y.
  if (world.get<Transform>(entity) == nullptr) {
    Transform transform;
    if (const Json* position = member(record, "position"); position != nullptr && position->is_array()) {
      transform.position = {entry_or(*position, 0, 0.0f), entry_or(*position, 1, 0.0f)};
    } else {
      const Json* x = number_member(record, "x");
      const Json* y = number_member(record, "y");
      transform.position = {x != nullptr ? as_f32(*x) : 0.0f, y != nullptr ? as_f32(*y) : 0.0f};
    }
    if (const Json* rotation = number_member(record, "rotation")) transform.rotation = as_f32(*rotation);
    if (const Json* scale = member(record, "scale"); scale != nullptr && scale->is_array()) {
      transform.scale = {entry_or(*scale, 0, 1.0f), entry_or(*scale, 1, 1.0f)};
    }
    VARKEL_TRY(insert(world, entity, transform, "transform"));
  }
  VARKEL_TRY(insert(world, entity, std::move(source), "svg icon source"));
  // Only an entity without a Parent is marked, so a child has to have its Parent before this call
  // to stay unmarked.
  if (world.get<ElementMarker>(entity) == nullptr && world.get<Parent>(entity) == nullptr) {
    world.put(entity, ElementMarker{});
  }
  if (world.get<EntityType>(entity) == nullptr) {
    world.put(entity, EntityType{std::string(components::kSvgEntityKind)});
  }
  // The bounds are local, centred on the origin and unscaled: a 24 by 24 icon spans -12 to 12.
  // SvgPlugin::prepare applies position, scale and rotation to them.
  VARKEL_TRY(insert(world, entity, BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}},
                    "bounds"));
  return insert(world, entity, ZIndex{z_of(record).value_or(0), varkel_core::components::z_index::kNormalLayer},
                "zIndex");
}

ComponentResult SvgIconFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  (void)world.remove<SvgIconSource>(entity);
  (void)world.remove<ElementMarker>(entity);
  (void)world.remove<Transform>(entity);
  (void)world.remove<BoundingBox>(entity);
  (void)world.remove<ZIndex>(entity);
  return {};
}

// Gives nothing unless both the source and the transform exist. Optional members are written only
// when they differ from the plain case; a zIndex of 0, for example, is left out because
// add_to_entity uses 0 when the key is missing.
std::optional<Json> SvgIconFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* source = world.get<SvgIconSource>(entity);
  const auto* transform = world.get<Transform>(entity);
  if (source == nullptr || transform == nullptr) return std::nullopt;
  Json out{{"type", components::kSvgIconType},
           {"icon", source->icon_name},
           {"atlas", source->atlas_url},
           {"width", from_f32(source->width)},
           {"height", from_f32(source->height)},
           {"x", from_f32(transform->position.x)},
           {"y", from_f32(transform->position.y)}};
  if (!(transform->rotation == 0.0f)) out["rotation"] = from_f32(transform->rotation);
  if (transform->scale.x != 1.0f || transform->scale.y != 1.0f) {
    out["scale"] = Json::array({from_f32(transform->scale.x), from_f32(transform->scale.y)});
  }
  if (source->opacity < 1.0f) out["opacity"] = from_f32(source->opacity);
  if (source->color) out["color"] = write_color(*source->color);
  if (const auto* z = world.get<ZIndex>(entity); z != nullptr && z->value != 0) out["zIndex"] = z->value;
  return out;
}

}  // namespace varkel_plugin_svg::factory
