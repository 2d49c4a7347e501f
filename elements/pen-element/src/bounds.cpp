/*
 * Answers the editor's geometry questions about a stroke: where it lies, whether a point hits it,
 * which box to select and how far to resize. The calls work from a local box and a transform that
 * scales and rotates about the box's centre, then moves it. World bounds enclose the rotated
 * corners, while selection bounds keep the unrotated box and pass the angle beside it. The pen's
 * provider differs from the shared one just in the component type it names for snapshots.
 */
#include <varkel_plugin_pen_element/bounds.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_plugin_pen_element/components.hpp>

namespace varkel_plugin_pen_element::bounds {
namespace {

// The box scaled about its own centre by the transform's scale, then moved; min <= max.
BoundingBox scaled_about_centre(const Transform& transform, const BoundingBox& local) {
  const Vec2 c = local.center();
  // A negative scale swaps the ends: with a half width of 5 and scale -2, x0 is 10 and x1 is -10,
  // hence the min and max below.
  const float x0 = (local.min.x - c.x) * transform.scale.x;
  const float x1 = (local.max.x - c.x) * transform.scale.x;
  const float y0 = (local.min.y - c.y) * transform.scale.y;
  const float y1 = (local.max.y - c.y) * transform.scale.y;
  const float cx = c.x + transform.position.x;
  const float cy = c.y + transform.position.y;
  return {{cx + std::min(x0, x1), cy + std::min(y0, y1)}, {cx + std::max(x0, x1), cy + std::max(y0, y1)}};
}

}  // namespace

BoundingBox StrokeBoundsProvider::world_bounds(const Transform& transform, const BoundingBox& local) const {
  const Vec2 c = local.center();
  const float cos_r = std::cos(transform.rotation);
  const float sin_r = std::sin(transform.rotation);
  // Starts inside out, so the first corner sets both ends.
  BoundingBox out{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  for (const Vec2 corner : {local.min, Vec2{local.max.x, local.min.y}, local.max, Vec2{local.min.x, local.max.y}}) {
    const float dx = (corner.x - c.x) * transform.scale.x;
    const float dy = (corner.y - c.y) * transform.scale.y;
    const float x = cos_r * dx - sin_r * dy + c.x + transform.position.x;
    const float y = sin_r * dx + cos_r * dy + c.y + transform.position.y;
    out.min = {std::fmin(out.min.x, x), std::fmin(out.min.y, y)};
    out.max = {std::fmax(out.max.x, x), std::fmax(out.max.y, y)};
  }
  return out;
}

bool StrokeBoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  // Tests the upright box, so a point in an empty corner beside a rotated stroke still hits.
  return world_bounds(transform, local).contains_point(point.x, point.y);
}

Vec2 StrokeBoundsProvider::rotation_pivot(const Transform& transform, const BoundingBox& local) const {
  const Vec2 c = local.center();
  return {c.x + transform.position.x, c.y + transform.position.y};
}

SelectionBounds StrokeBoundsProvider::selection_bounds(const Transform& transform, const BoundingBox& local) const {
  return {scaled_about_centre(transform, local), transform.rotation};
}

Vec2 StrokeBoundsProvider::resize_scale(Vec2 proposed, ResizeAxis /*axis*/) const {
  // Both axes get the geometric mean, which keeps the proposed area without distorting the stroke:
  // {2, 8} gives 4 for both. The sign follows the product, so {-2, 8} gives -4.
  const float product = proposed.x * proposed.y;
  const float factor = std::copysign(std::sqrt(std::fabs(product)), product);
  return {factor, factor};
}

std::optional<ComponentTypes> StrokeBoundsProvider::transform_snapshot_components(TransformGesture /*gesture*/) const {
  return snapshot_;
}

PenElementBoundsProvider::PenElementBoundsProvider()
    : StrokeBoundsProvider(ComponentTypes{std::string(components::kPenGeometryType)}) {}

}  // namespace varkel_plugin_pen_element::bounds
