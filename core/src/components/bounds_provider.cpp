/*
 * Default geometry for a placed entity, built on BoundingBox. World bounds enclose the rotated
 * shape, while hit tests and selection use the unrotated box together with the angle.
 */
#include <varkel_core/components/bounds_provider.hpp>

#include <cmath>

namespace varkel_core::components::bounds_provider {

BoundingBox BoundsProvider::world_bounds(const Transform& transform, const BoundingBox& local) const {
  return local.to_world_rotated(transform.position, transform.scale, transform.rotation);
}

bool BoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  const BoundingBox b = local.to_world(transform.position, transform.scale);
  const Vec2 c = b.center();
  const float dx = point.x - c.x;
  const float dy = point.y - c.y;
  // Turn the point back by the rotation about the box's centre, then test the unturned box.
  const float cos_r = std::cos(transform.rotation);
  const float sin_r = std::sin(transform.rotation);
  // This is the inverse of the turn in to_world_rotated. At 90 degrees, a point 3 above the centre
  // in y lands 3 beyond it in x.
  const float qx = cos_r * dx + sin_r * dy + c.x;
  const float qy = -sin_r * dx + cos_r * dy + c.y;
  return b.contains_point(qx, qy);
}

// The same centre that to_world_rotated turns about, so the pivot stays put while the angle
// changes.
Vec2 BoundsProvider::rotation_pivot(const Transform& transform, const BoundingBox& local) const {
  return local.to_world(transform.position, transform.scale).center();
}

SelectionBounds BoundsProvider::selection_bounds(const Transform& transform, const BoundingBox& local) const {
  // The box is left unturned; the angle travels beside it.
  return {local.to_world(transform.position, transform.scale), transform.rotation};
}

}  // namespace varkel_core::components::bounds_provider
