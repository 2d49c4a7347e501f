/*
 * Turns a JSON record into the components of an animation entity and back again. add_to_entity
 * reads the record through tolerant helpers, where a bad optional value falls back to a default; a
 * missing file path or a failed insert is an error. set_on_entity runs remove_from_entity and then
 * add_to_entity, saving the transform and links around them. to_value writes keys that
 * add_to_entity reads, leaving out several values when they match the defaults.
 */
#include <varkel_plugin_animation/factory.hpp>

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include <varkel_base/try.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>

namespace varkel_plugin_animation::factory {
namespace {

using components::Animation;
using components::AnimationLinks;
using varkel_base::json::from_f32;
using varkel_core::Vec2;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;

constexpr float kDefaultSize = 200.0f;
constexpr float kDefaultSpeed = 1.0f;
constexpr float kDefaultTargetFps = 60.0f;
// Speed and frame rate count as default within this distance, so to_value leaves out a speed of
// 1.0005 but writes 1.5.
constexpr float kWrittenDifference = 0.001f;

// A key of the wrong type counts as absent.
float number_or(const Json& record, std::string_view key, float fallback) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_number() ? static_cast<float>(value->get<double>()) : fallback;
}

bool boolean_or(const Json& record, std::string_view key, bool fallback) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

// Another client's 0, negative or overflowing size would give a box nobody can hit or frame.
float size_of(const Json& record) {
  const float size = number_or(record, "size", kDefaultSize);
  return std::isfinite(size) && size > 0.0f ? size : kDefaultSize;
}

Vec2 scale_of(const Json& record) {
  const Json* scale = member(record, "scale");
  // Both parts must be numbers or neither is used: [2, "a"] gives 1, 1 and not 2, 1. Entries after
  // the second are ignored.
  if (scale == nullptr || !scale->is_array() || scale->size() < 2 || !(*scale)[0].is_number() ||
      !(*scale)[1].is_number()) {
    return {1.0f, 1.0f};
  }
  return {static_cast<float>((*scale)[0].get<double>()), static_cast<float>((*scale)[1].get<double>())};
}

// An integer's low 32 bits; 2.0 and other non-integers count as absent.
std::int32_t z_of(const Json& record) {
  const Json* value = member(record, "zIndex");
  if (value == nullptr) return 0;
  // is_number_integer() is also true for unsigned values, so this test comes first and large ones
  // are read as 64-bit unsigned. 4294967295 keeps its low 32 bits and becomes -1.
  if (value->is_number_unsigned()) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value->get<std::uint64_t>()));
  if (value->is_number_integer()) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value->get<std::int64_t>()));
  return 0;
}

ComponentResult failure(std::string_view what, const varkel_core::world::WorldError& error) {
  return std::unexpected(ComponentError::parse_error(fmt::format("{}: {}", what, varkel_core::world::to_string(error))));
}

template <class T>
ComponentResult insert(VoskWorld& world, EntityId entity, T value, std::string_view what) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) return failure(what, inserted.error());
  return {};
}

}  // namespace

// The path is checked before anything touches the world, so a record without a string filePath
// leaves the entity as it was. After that, a marker, type, transform or bounds already on the
// entity wins, and the record's values for it are ignored.
ComponentResult AnimationFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const Json* path = member(record, "filePath");
  if (path == nullptr || !path->is_string()) {
    return std::unexpected(ComponentError::parse_error("Missing 'filePath' field"));
  }
  Animation animation{path->get<std::string>(),
                      0.0f,
                      number_or(record, "speed", kDefaultSpeed),
                      number_or(record, "targetFps", kDefaultTargetFps),
                      boolean_or(record, "playing", true),
                      boolean_or(record, "looping", true)};
  VARKEL_TRY(insert(world, entity, std::move(animation), "Failed to insert animation"));
  if (world.get<ElementMarker>(entity) == nullptr) world.put(entity, ElementMarker{});
  if (world.get<EntityType>(entity) == nullptr) world.put(entity, EntityType{std::string(components::kAnimationType)});
  if (world.get<Transform>(entity) == nullptr) {
    const Transform transform{{number_or(record, "x", 0.0f), number_or(record, "y", 0.0f)},
                              scale_of(record),
                              number_or(record, "rotation", 0.0f),
                              0.0f};
    VARKEL_TRY(insert(world, entity, transform, "Failed to insert transform"));
  }
  if (world.get<BoundingBox>(entity) == nullptr) {
    // The box is centred on the entity's own origin: size 200 gives corners at -100, -100 and 100,
    // 100.
    const float half = size_of(record) / 2.0f;
    VARKEL_TRY(insert(world, entity, BoundingBox{{-half, -half}, {half, half}}, "Failed to insert bounds"));
  }
  VARKEL_TRY(insert(world, entity, AnimationLinks{}, "Failed to insert animation links"));
  return insert(world, entity, ZIndex{z_of(record), varkel_core::components::z_index::kNormalLayer},
                "Failed to insert zIndex");
}

// A component that is not there is no error, so the results are dropped. EntityType is not
// removed, so a following add_to_entity finds it and leaves it alone.
ComponentResult AnimationFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  (void)world.remove<Animation>(entity);
  (void)world.remove<ElementMarker>(entity);
  (void)world.remove<Transform>(entity);
  (void)world.remove<BoundingBox>(entity);
  (void)world.remove<AnimationLinks>(entity);
  (void)world.remove<ZIndex>(entity);
  return {};
}

// Rebuilds the entity from the record but keeps where it stands and what it is linked to. With an
// entity at 50, 80 and a record saying x 0, the entity ends at 50, 80; path, playback values, size
// and zIndex come from the record.
ComponentResult AnimationFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  std::optional<Transform> transform;
  // Copied by value, because the component behind the pointer is removed below.
  if (const auto* current = world.get<Transform>(entity)) transform = *current;
  std::optional<AnimationLinks> links;
  if (const auto* current = world.get<AnimationLinks>(entity)) links = *current;
  VARKEL_TRY(remove_from_entity(world, entity));
  VARKEL_TRY(add_to_entity(world, entity, record));
  // add_to_entity has just written a transform from the record and empty links, so the saved ones
  // must go in after it.
  if (transform) VARKEL_TRY(insert(world, entity, *transform, "Failed to restore animation transform"));
  if (links) VARKEL_TRY(insert(world, entity, std::move(*links), "Failed to restore animation links"));
  return {};
}

std::optional<Json> AnimationFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* animation = world.get<Animation>(entity);
  const auto* transform = world.get<Transform>(entity);
  const auto* bounds = world.get<BoundingBox>(entity);
  if (animation == nullptr || transform == nullptr || bounds == nullptr) return std::nullopt;
  // size is the width of the box, undoing the halving in add_to_entity: 100 - -100 gives 200.
  Json out{{"type", components::kAnimationType},
           {"filePath", animation->file_path},
           {"x", from_f32(transform->position.x)},
           {"y", from_f32(transform->position.y)},
           {"size", from_f32(bounds->max.x - bounds->min.x)}};
  // Written only when false, since add_to_entity reads an absent key as true.
  if (!animation->playing) out["playing"] = false;
  if (!animation->looping) out["looping"] = false;
  if (std::fabs(animation->speed - kDefaultSpeed) > kWrittenDifference) out["speed"] = from_f32(animation->speed);
  if (std::fabs(animation->target_fps - kDefaultTargetFps) > kWrittenDifference) {
    out["targetFps"] = from_f32(animation->target_fps);
  }
  if (const auto* z = world.get<ZIndex>(entity); z != nullptr && z->value != 0) out["zIndex"] = z->value;
  return out;
}

}  // namespace varkel_plugin_animation::factory
