/*
 * Keeps the three curved lines below a cylinder's cap as child entities of the shape. A sync
 * derives the arcs from the geometry and the stroke, then updates the existing children by index,
 * spawns the absent ones, or removes them all when there is nothing to draw. The shape holds no
 * list of its rings: they are found by their Parent and DbTopRing.
 */
#include <varkel_plugin_shape/db_rings.hpp>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_shape/components.hpp>
#include <varkel_plugin_shape/outline.hpp>

namespace varkel_plugin_shape::db_rings {
namespace {

using components::DbTopRing;
using varkel_core::components::LocalZ;
using varkel_core::components::Parent;
using varkel_core::components::PreviewParentOnly;
using varkel_core::components::Transform;
using varkel_plugin_line_element::components::dash_length_for;
using varkel_plugin_line_element::components::LineElementNoSelection;
using varkel_plugin_shape_element::components::ShapeKind;

constexpr std::size_t kRingCount = 3;
// Each ring's height below the top, in cap heights.
constexpr std::array<float, kRingCount> kRingDepth{1.2f, 1.42f, 1.64f};

// The ids are gathered first and returned, so callers can despawn rings without changing the world
// during the walk over it.
std::vector<EntityId> ring_children(VoskWorld& world, EntityId shape) {
  std::vector<EntityId> rings;
  world.each<Parent, DbTopRing>([&](EntityId child, const Parent& parent, const DbTopRing&) {
    if (parent.entity == shape) rings.push_back(child);
  });
  return rings;
}

// Paint is copied from the shape's stroke, so a new colour, width or pattern reaches the rings
// only through another sync.
PolylineGeometry ring_polyline(outline::StrokeData ring, const PolylineGeometry& stroke) {
  PolylineGeometry line;
  line.points = std::move(ring.points);
  line.handles = std::move(ring.handles);
  line.color = stroke.color;
  line.thickness = stroke.thickness;
  line.pattern = stroke.pattern;
  line.dash_length = dash_length_for(stroke.pattern, stroke.thickness);
  line.joint_rounded = true;
  line.shape_outline = true;
  return line;
}

}  // namespace

void remove_db_top_ring_children(VoskWorld& world, EntityId shape) {
  for (const EntityId ring : ring_children(world, shape)) (void)world.despawn(ring);
}

void sync_db_top_ring_children(VoskWorld& world, EntityId shape, const Geometry& geometry,
                               const PolylineGeometry* stroke, float scale_x, float scale_y) {
  // Written as negated comparisons so that a NaN width or alpha also ends up here.
  if (geometry.kind != ShapeKind::Db || stroke == nullptr || !(stroke->thickness > 0.0f) || !(stroke->color[3] > 0.0f)) {
    remove_db_top_ring_children(world, shape);
    return;
  }
  const auto inset = outline::stroke_inset_vec(stroke->pattern, stroke->thickness, scale_x, scale_y);
  const float hw = std::fmax(std::fmax(geometry.a, 0.0f) / 2.0f - std::fmax(inset.x, 0.0f), 0.0f);
  const float hh = std::fmax(std::fmax(geometry.b, 0.0f) / 2.0f - std::fmax(inset.y, 0.0f), 0.0f);
  if (hw <= 0.0f || hh <= 0.0f) {
    remove_db_top_ring_children(world, shape);
    return;
  }
  const float c = outline::db_cap_h(hw, hh);
  // The arc stops at least 1.5 units short of the inset half width on each side: hw = 60 with an
  // inset of 1 gives 57.5. The lower limit keeps the radius positive on very narrow shapes.
  const float rx = std::fmax(hw - std::fmax(inset.x + 1.5f, 1.5f), 0.0001f);
  const float ry = std::fmax(0.9f * c, 0.0001f);
  std::array<outline::StrokeData, kRingCount> rings;
  for (std::size_t k = 0; k < kRingCount; ++k) {
    // With y downward the top lies at -hh, so for hh = 50 and c = 10 the rings are shifted to -38,
    // -35.8 and -33.6. All arcs are built before any child is updated, so one empty arc removes
    // the whole set instead of leaving part of it.
    rings[k] = outline::offset_stroke_data(outline::generate_ellipse_front_arc(rx, ry), kRingDepth[k] * c - hh);
    if (rings[k].points.empty()) {
      remove_db_top_ring_children(world, shape);
      return;
    }
  }
  // Concurrent edits can leave two children of one index: the first stays, the rest go.
  std::array<std::optional<EntityId>, kRingCount> slots;
  for (const EntityId child : ring_children(world, shape)) {
    const auto* ring = world.get<DbTopRing>(child);
    // The range check must come before the slot lookup, as the index comes from the child's
    // component. A child with an index of 3 or more is despawned like a duplicate.
    if (ring != nullptr && ring->index < kRingCount && !slots[ring->index]) {
      slots[ring->index] = child;
    } else {
      (void)world.despawn(child);
    }
  }
  for (std::size_t k = 0; k < kRingCount; ++k) {
    PolylineGeometry line = ring_polyline(std::move(rings[k]), *stroke);
    const DbTopRing index{static_cast<std::uint8_t>(k)};
    if (slots[k]) {
      // A child that is already there keeps its entity id and gets its full set of components
      // again, which puts a shifted ring back at the shape's origin.
      const EntityId child = *slots[k];
      world.put(child, std::move(line));
      world.put(child, LocalZ{1});
      world.put(child, LineElementNoSelection{});
      world.put(child, PreviewParentOnly{});
      world.put(child, index);
      world.put(child, Parent{shape});
      world.put(child, Transform{});
      world.dirty.mark_component_changed<PolylineGeometry>(child);
    } else {
      (void)world.spawn(Transform{}, Parent{shape}, LocalZ{1}, LineElementNoSelection{}, PreviewParentOnly{}, index,
                        std::move(line));
    }
  }
}

}  // namespace varkel_plugin_shape::db_rings
