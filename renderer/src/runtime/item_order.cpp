/*
 * Works out where an entity's items sort and which box they cover in world space. The order starts
 * from the entity's own z and layer, may be replaced by its direct parent's, takes an order value
 * from a ZOrder on the parent chain, and is lifted last when the preview puts the entity or an
 * ancestor in the foreground. The box functions place a local box through an optional transform.
 * No state is kept between calls: everything comes from the world and the preview passed in.
 */
#include <varkel_renderer/runtime/item_order.hpp>

#include <cmath>
#include <limits>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_transform.hpp>

namespace varkel_renderer::runtime {
namespace {

using varkel_core::components::BackLayer;
using varkel_core::components::OverlayLayer;
using varkel_core::components::Parent;
using varkel_core::components::ZIndex;
using varkel_core::components::ZOrder;

std::optional<EntityId> parent_of(const VoskWorld& world, EntityId entity) {
  const Parent* parent = world.get<Parent>(entity);
  return parent ? std::optional(parent->entity) : std::nullopt;
}

// Parent links come from outside data: the walk ends at the first entity seen twice.
bool in_foreground(const VoskWorld& world, EntityId entity, const PreviewState& preview) {
  if (preview.foreground.empty()) return false;
  EntitySet seen;
  // The entity itself is tested before its ancestors, so being listed directly counts as much as
  // having a listed parent.
  for (std::optional<EntityId> at = entity; at && seen.insert(*at).second; at = parent_of(world, *at)) {
    if (preview.foreground.contains(*at)) return true;
  }
  return false;
}

}  // namespace

ItemOrder render_item_order_with_preview(const VoskWorld& world, EntityId entity, const PreviewState* preview) {
  ItemOrder result;
  if (const ZIndex* z = world.get<ZIndex>(entity)) {
    result.z = z->value;
    result.layer = z->layer;
  }
  if (const std::optional<EntityId> parent = parent_of(world, entity)) {
    std::optional<EntityId> at = parent;
    // The nearest ancestor with a ZOrder wins, starting at the parent; the entity's own ZOrder is
    // not read while it has a parent. The depth limit is also what ends this walk when the links
    // form a cycle.
    for (int depth = 0; at && depth < kZOrderAncestorDepth; ++depth, at = parent_of(world, *at)) {
      if (const ZOrder* order = world.get<ZOrder>(*at)) {
        result.order = order->value;
        break;
      }
    }
    // Without either marker a child takes z and layer from its direct parent, and its own ZIndex,
    // read above, is overwritten. A child with a marker keeps its own values.
    if (world.get<OverlayLayer>(entity) == nullptr && world.get<BackLayer>(entity) == nullptr) {
      const ZIndex* parent_z = world.get<ZIndex>(*parent);
      result.z = parent_z ? parent_z->value : 0;
      result.layer = parent_z ? parent_z->layer : varkel_core::components::z_index::kNormalLayer;
    }
  } else if (const ZOrder* order = world.get<ZOrder>(entity)) {
    result.order = order->value;
  }
  if (preview != nullptr && in_foreground(world, entity, *preview)) {
    // Added in 64 bits because a z near the int32 maximum would overflow in 32; the sum is then
    // capped at that maximum.
    const std::int64_t lifted = std::int64_t{result.z} + kForegroundZLift;
    result.z = static_cast<std::int32_t>(std::min<std::int64_t>(lifted, std::numeric_limits<std::int32_t>::max()));
    result.order = std::numeric_limits<std::uint32_t>::max();
  }
  return result;
}

void apply_order(RenderItem& item, const ItemOrder& order) {
  item.layer = order.layer;
  item.z = item_z(order);
}

// Scales and rotates about the box's own centre, then adds the position. A quarter turn of
// (0,0)-(4,2) at scale 1 and position 0 has centre (2,1), sends corner (0,0) to (3,-1), and gives
// corners spanning (1,-1)-(3,3).
BoundingBox apply_transform(const BoundingBox& bounds, const std::optional<Transform>& transform) {
  if (!transform) return bounds;
  const BoundingBox rotated = bounds.to_world_rotated(transform->position, transform->scale, transform->rotation);
  const float c = std::cos(transform->rotation), s = std::sin(transform->rotation);
  const varkel_core::Vec2 centre = bounds.center();
  // Starts inside out so that the first corner sets both ends.
  BoundingBox corners{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
                      {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}};
  for (const varkel_core::Vec2 p : {bounds.min, varkel_core::Vec2{bounds.max.x, bounds.min.y}, bounds.max,
                                    varkel_core::Vec2{bounds.min.x, bounds.max.y}}) {
    const float dx = (p.x - centre.x) * transform->scale.x;
    const float dy = (p.y - centre.y) * transform->scale.y;
    const float x = transform->position.x + centre.x + (c * dx - s * dy);
    const float y = transform->position.y + centre.y + (s * dx + c * dy);
    corners.min = {std::fmin(corners.min.x, x), std::fmin(corners.min.y, y)};
    corners.max = {std::fmax(corners.max.x, x), std::fmax(corners.max.y, y)};
  }
  return rotated.union_with(corners);
}

// An empty result means the entity has no box; a box without a resolved transform comes back in
// local coordinates.
std::optional<BoundingBox> world_bounds(const VoskWorld& world, EntityId entity) {
  const BoundingBox* local = world.get<BoundingBox>(entity);
  if (local == nullptr) return std::nullopt;
  return apply_transform(*local, varkel_core::world_transform::resolve_world_transform(world, entity));
}

}  // namespace varkel_renderer::runtime
