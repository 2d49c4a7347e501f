/*
 * Computes the frame of a card from its local box and answers hit tests, pivots and selection from
 * that one frame. The local box is first widened to hold the label and the two info rectangles,
 * then scaled and moved into the world; rotation is not read. Resize proposals are handled apart
 * from this, from the proposed factors alone.
 */
#include <varkel_plugin_file/bounds.hpp>

#include <algorithm>

#include <varkel_plugin_file/components.hpp>
#include <varkel_plugin_file/factory.hpp>

namespace varkel_plugin_file::bounds {
namespace {

// Added before the transform, so a card at scale 2 shows a margin of 4 world units.
constexpr float kMargin = 2.0f;

// Only ever grows the box; a rectangle already inside leaves it unchanged.
void hold(BoundingBox& box, const factory::Rect& rect) {
  box.min.x = std::min(box.min.x, rect.left);
  box.min.y = std::min(box.min.y, rect.top);
  box.max.x = std::max(box.max.x, rect.left + rect.width);
  box.max.y = std::max(box.max.y, rect.top + rect.height);
}

}  // namespace

BoundingBox file_selection_bounds_local(const BoundingBox& box) {
  const float width = box.max.x - box.min.x, height = box.max.y - box.min.y;
  BoundingBox held = box;
  // The layouts are given the size alone, and their rectangles are used without adding box.min.
  hold(held, factory::label_layout(width, height));
  const auto info = factory::info_layout(width, height);
  hold(held, info.name);
  hold(held, info.size);
  return {{held.min.x - kMargin, held.min.y - kMargin}, {held.max.x + kMargin, held.max.y + kMargin}};
}

BoundingBox FileBoundsProvider::world_bounds(const Transform& transform, const BoundingBox& local) const {
  const BoundingBox rect = file_selection_bounds_local(local);
  const Vec2 a{rect.min.x * transform.scale.x + transform.position.x, rect.min.y * transform.scale.y + transform.position.y};
  const Vec2 b{rect.max.x * transform.scale.x + transform.position.x, rect.max.y * transform.scale.y + transform.position.y};
  // A negative scale swaps the corners: x from -2 to 122 at scale -1 becomes 2 and -122, and is
  // put back in order here.
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

bool FileBoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  const BoundingBox box = world_bounds(transform, local);
  // Points exactly on an edge count as hits.
  return point.x >= box.min.x && point.x <= box.max.x && point.y >= box.min.y && point.y <= box.max.y;
}

Vec2 FileBoundsProvider::rotation_pivot(const Transform& transform, const BoundingBox& local) const {
  const BoundingBox box = world_bounds(transform, local);
  return {(box.min.x + box.max.x) / 2.0f, (box.min.y + box.max.y) / 2.0f};
}

SelectionBounds FileBoundsProvider::selection_bounds(const Transform& transform, const BoundingBox& local) const {
  return {world_bounds(transform, local), 0.0f};
}

Vec2 FileBoundsProvider::resize_scale(Vec2 proposed, ResizeAxis axis) const {
  if (axis == ResizeAxis::Both) {
    // A proposal of (1.5, 1.2) becomes (1.2, 1.2), so the card never outgrows the tighter axis.
    const float factor = std::min(proposed.x, proposed.y);
    return {factor, factor};
  }
  if (axis == ResizeAxis::Width) {
    // An edge handle leaves the other axis at 1.
    const float factor = proposed.y == 1.0f ? proposed.x : proposed.y;
    // (1.5, 1) gives 1.5 on both axes, and (1, 0.8) gives 0.8.
    return {factor, factor};
  }
  return proposed;
}

std::optional<ComponentTypes> FileBoundsProvider::transform_snapshot_components(TransformGesture /*gesture*/) const {
  return ComponentTypes{std::string(components::kFileType)};
}

}  // namespace varkel_plugin_file::bounds
