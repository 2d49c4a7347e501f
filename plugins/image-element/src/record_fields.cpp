/*
 * Reads and writes the record fields that placed elements have in common: position, rotation,
 * scale, size and zIndex. The readers are lenient, treating a value of the wrong type like a
 * missing one and falling back to a default. The rest apply these fields to an entity, adding,
 * replacing or removing its placement components.
 */
#include <varkel_plugin_image_element/record_fields.hpp>

#include <cmath>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>

namespace varkel_plugin_image_element::record_fields {
namespace {

using varkel_core::tagged_json::member;

}  // namespace

const Json* typed(const Json& record, std::string_view key, bool (Json::*is_type)() const noexcept) {
  const Json* value = member(record, key);
  // A missing key and a value of another type both give null, so callers need a single check.
  return value != nullptr && (value->*is_type)() ? value : nullptr;
}

std::string string_or_empty(const Json& record, std::string_view key) {
  const Json* value = typed(record, key, &Json::is_string);
  return value != nullptr ? value->get<std::string>() : std::string();
}

float entry_or(const Json& array, std::size_t index, float fallback) {
  return index < array.size() && array[index].is_number() ? as_f32(array[index]) : fallback;
}

std::optional<std::pair<float, float>> size_pair(const Json& record) {
  const Json* width = typed(record, "width", &Json::is_number);
  const Json* height = typed(record, "height", &Json::is_number);
  // Both or neither: a lone width is ignored, which lets the caller try another source for the
  // size.
  if (width == nullptr || height == nullptr) return std::nullopt;
  return std::pair{as_f32(*width), as_f32(*height)};
}

Transform transform_of(const Json& record) {
  Transform transform;
  // A position array wins over x and y even when its entries are unusable: ["a", 5] gives 0, 5.
  if (const Json* position = typed(record, "position", &Json::is_array)) {
    transform.position = {entry_or(*position, 0, 0.0f), entry_or(*position, 1, 0.0f)};
  } else {
    const Json* x = typed(record, "x", &Json::is_number);
    const Json* y = typed(record, "y", &Json::is_number);
    transform.position = {x != nullptr ? as_f32(*x) : 0.0f, y != nullptr ? as_f32(*y) : 0.0f};
  }
  if (const Json* rotation = typed(record, "rotation", &Json::is_number)) transform.rotation = as_f32(*rotation);
  if (const Json* scale = typed(record, "scale", &Json::is_array)) {
    transform.scale = {entry_or(*scale, 0, 1.0f), entry_or(*scale, 1, 1.0f)};
  }
  return transform;
}

std::int32_t z_of(const Json& record) {
  const Json* value = member(record, "zIndex");
  if (value == nullptr || !value->is_number()) return 0;
  std::int64_t whole = 0;
  if (value->is_number_integer()) {
    // An unsigned value above the int64 range wraps here, which does not alter the low 32 bits
    // kept at the end.
    whole = value->is_number_unsigned() ? static_cast<std::int64_t>(value->get<std::uint64_t>()) : value->get<std::int64_t>();
  } else {
    const double d = value->get<double>();
    // Whole doubles count as integers, so 3.0 gives 3, while 3.5 gives 0. The bound lies just
    // under 2^63, which keeps the cast below defined.
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) return 0;
    whole = static_cast<std::int64_t>(d);
  }
  // Keeps the low 32 bits instead of clamping: 4294967297 becomes 1, and 2147483648 becomes
  // -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

void write_placement(const VoskWorld& world, EntityId entity, const Transform& transform, Json& out) {
  using varkel_base::json::from_f32;
  out["x"] = from_f32(transform.position.x);
  out["y"] = from_f32(transform.position.y);
  if (transform.rotation != 0.0f) out["rotation"] = from_f32(transform.rotation);
  if (transform.scale.x != 1.0f || transform.scale.y != 1.0f) {
    out["scale"] = Json::array({from_f32(transform.scale.x), from_f32(transform.scale.y)});
  }
  const auto* z = world.get<varkel_core::components::ZIndex>(entity);
  if (z != nullptr && z->value != 0) out["zIndex"] = z->value;
}

void mark_element(VoskWorld& world, EntityId entity, std::string_view kind) {
  using varkel_core::components::ElementMarker;
  using varkel_core::components::EntityType;
  // An entity with a Parent gets no marker, so children do not count as elements of their own.
  if (world.get<ElementMarker>(entity) == nullptr && world.get<varkel_core::components::Parent>(entity) == nullptr) {
    world.put(entity, ElementMarker{});
  }
  // A type already present stays; kind only fills the gap.
  if (world.get<EntityType>(entity) == nullptr) world.put(entity, EntityType{std::string(kind)});
}

// Components that are absent are passed over. Parent and EntityType are left on the entity.
void remove_placement(VoskWorld& world, EntityId entity) {
  (void)world.remove<Transform>(entity);
  (void)world.remove<varkel_core::components::BoundingBox>(entity);
  (void)world.remove<varkel_core::components::ZIndex>(entity);
  (void)world.remove<varkel_core::components::ElementMarker>(entity);
}

ComponentResult place_standing(VoskWorld& world, EntityId entity, const Json& record) {
  const Transform* standing = world.get<Transform>(entity);
  const bool placed_by_record =
      member(record, "position") != nullptr || member(record, "x") != nullptr || member(record, "y") != nullptr;
  // A record with only rotation or scale changes nothing here; it has to name a position to move
  // the entity.
  if (standing == nullptr || !placed_by_record) return {};
  Transform placed = transform_of(record);
  // transform_of builds a fresh Transform, so fields the record omits take its defaults, not the
  // standing values. remaining is not read from records and has to be carried over, or it would be
  // lost and could make the comparison below fail.
  placed.remaining = standing->remaining;
  // An unchanged placement is not written again.
  if (placed == *standing) return {};
  return insert(world, entity, placed, "transform");
}

}  // namespace varkel_plugin_image_element::record_fields
