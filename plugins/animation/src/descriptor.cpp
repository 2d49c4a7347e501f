/*
 * Tells the editor which entities are animations, which factory makes their component and how they
 * are hit and outlined. Hit testing and selection share one helper that fits the composition's
 * aspect into the entity's scaled box, so the area that reacts to a click is the area that gets
 * outlined. While the composition's size is unknown or unusable, both fall back to the plain box.
 */
#include <varkel_plugin_animation/descriptor.hpp>

#include <cmath>
#include <memory>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_animation/components.hpp>
#include <varkel_plugin_animation/factory.hpp>
#include <varkel_plugin_animation/fetch.hpp>

namespace varkel_plugin_animation {
namespace {

using components::Animation;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

// The largest rectangle of the composition's aspect inside the scaled box, as half extents;
// none while the size is unknown or not a usable size (sizes come from files).
std::optional<Vec2> picture_half_extents(const Transform& transform, const BoundingBox& local,
                                         const varkel_core::world::VoskWorld& world,
                                         varkel_core::entity::EntityId entity) {
  const auto* animation = world.get<Animation>(entity);
  if (animation == nullptr) return std::nullopt;
  const auto size = fetch::get_composition_dimensions(animation->file_path);
  if (!size) return std::nullopt;
  const auto [cw, ch] = *size;
  // A zero height would divide by zero in the aspect below, and a NaN would make both comparisons
  // there false.
  if (!(std::isfinite(cw) && std::isfinite(ch) && cw > 0.0f && ch > 0.0f)) return std::nullopt;
  const Vec2 box = local.size();
  const float w = box.x * transform.scale.x;
  const float h = box.y * transform.scale.y;
  const float aspect = cw / ch;
  // A box wider than the picture is limited by its height, otherwise by its width. A 400 × 100
  // composition in a 200 × 200 box has aspect 4 against the box's 1, so the width rules and the
  // half extents are 100 and 25.
  const bool wider = w / h > aspect;
  return Vec2{(wider ? aspect * h : w) / 2.0f, (wider ? h : w / aspect) / 2.0f};
}

}  // namespace

const std::vector<varkel_core::component_type::Key>& animation_deps() {
  using varkel_core::component_type::key_of;
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<varkel_core::component_type::Key> keys{
      key_of<Animation>(), key_of<Transform>(), key_of<BoundingBox>(), key_of<varkel_core::components::ZIndex>()};
  return keys;
}

bool AnimationBoundsProvider::hit_test_geometry(const Transform& transform, const BoundingBox& local,
                                                const varkel_core::world::VoskWorld& world,
                                                varkel_core::entity::EntityId entity, Vec2 point, float /*zoom*/) const {
  const auto half = picture_half_extents(transform, local, world, entity);
  if (!half) return hit_test(transform, local, point);
  // The position is taken as the picture's centre; of the local box only the size counts, not
  // where its corners lie.
  const Vec2 centre = transform.position;
  const float r = transform.rotation;
  const Vec2 d{point.x - centre.x, point.y - centre.y};
  // Turns the offset back by the rotation, so the test runs against an upright rectangle. With a
  // quarter turn, a point at (0, 10) from the centre becomes (10, 0). Points on the edge count as
  // hits.
  const float lx = d.x * std::cos(r) + d.y * std::sin(r);
  const float ly = d.y * std::cos(r) - d.x * std::sin(r);
  return std::fabs(lx) <= half->x && std::fabs(ly) <= half->y;
}

SelectionBounds AnimationBoundsProvider::selection_bounds_with_world(const Transform& transform,
                                                                     const BoundingBox& local,
                                                                     const varkel_core::world::VoskWorld& world,
                                                                     varkel_core::entity::EntityId entity) const {
  const auto half = picture_half_extents(transform, local, world, entity);
  if (!half) return selection_bounds(transform, local);
  const Vec2 c = transform.position;
  // The box is left unrotated around the centre and the angle travels beside it; turning the
  // corners here as well would apply the rotation twice.
  return {BoundingBox{{c.x - half->x, c.y - half->y}, {c.x + half->x, c.y + half->y}}, transform.rotation};
}

std::optional<ComponentTypes> AnimationBoundsProvider::transform_snapshot_components(
    TransformGesture /*gesture*/) const {
  // The answer is the same for every gesture.
  return ComponentTypes{std::string(components::kAnimationType)};
}

bool AnimationPluginDescriptor::owns_entity(varkel_core::world::VoskWorld& world,
                                            varkel_core::entity::EntityId entity) const {
  return world.get<Animation>(entity) != nullptr;
}

void AnimationPluginDescriptor::register_components(
    varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::AnimationFactory>());
}

void AnimationPluginDescriptor::register_bounds(
    varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  // One provider is shared by every registry this runs for, so it has to stay free of per-registry
  // state.
  static const auto provider = std::make_shared<const AnimationBoundsProvider>();
  bounds.register_for_component<Animation>(provider);
}

}  // namespace varkel_plugin_animation
