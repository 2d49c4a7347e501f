/*
 * Keeps the stroke outlines of shapes in step with their size and scale. Each update first turns
 * the scale of layout containers into real size, then restores missing cylinder rings, then puts
 * back strokes whose preview has ended, and at last regenerates outlines that no longer fit. The
 * last step looks only at dirty or previewed entities and compares bounds before building
 * anything. During a preview the original stroke is kept in saved_, so that it can be restored
 * exactly. sync_shape_stroke_geometry does the same job for a single entity at once, without that
 * comparison.
 */
#include <varkel_plugin_shape/stroke_system.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <varkel_core/component_type.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_shape/bounds.hpp>
#include <varkel_plugin_shape/components.hpp>
#include <varkel_plugin_shape/db_rings.hpp>
#include <varkel_plugin_shape/outline.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_shape::stroke_system {
namespace {

using varkel_core::component_type::key_of;
using varkel_core::components::BoundingBox;
using varkel_core::components::EntityType;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_plugin_line_element::components::LineElementPattern;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;

// True when the scale is within about 0.01 of 1, ignoring mirroring. The negated comparison makes
// a NaN scale count as 1, so such containers are not folded.
bool unit_scale(Vec2 scale) {
  const float a = std::fabs(scale.x) - 1.0f, b = std::fabs(scale.y) - 1.0f;
  return !(a * a + b * b > 0.0001f);
}

// A running preview overrides the entity's own scale.
Vec2 effective_scale(const Transform& own, const PreviewState& preview, EntityId entity) {
  const auto it = preview.transforms.find(entity);
  return it != preview.transforms.end() ? it->second.scale : own.scale;
}

// The first walk writes nothing, so that on a board without a scaled container (nearly every
// frame) it stays a plain read the compiler keeps in registers; only when it finds one does a
// second walk gather them.
void fold_layout_scales(VoskWorld& world) {
  std::size_t found = 0;
  world.each<EntityType, Geometry, Transform, BoundingBox>(
      [&](EntityId, const EntityType& type, const Geometry&, const Transform& transform, const BoundingBox&) {
        if (!unit_scale(transform.scale) && type.kind == "layout") ++found;
      });
  if (found == 0) return;
  std::vector<EntityId> scaled;
  world.each<EntityType, Geometry, Transform, BoundingBox>(
      [&](EntityId entity, const EntityType& type, const Geometry&, const Transform& transform, const BoundingBox&) {
        if (!unit_scale(transform.scale) && type.kind == "layout") scaled.push_back(entity);
      });
  // The writes happen after the walk, and the components are looked up afresh for each entity, so
  // that effects of handling an earlier one are seen.
  for (const EntityId entity : scaled) {
    const auto* type = world.get<EntityType>(entity);
    const auto* transform = world.get<Transform>(entity);
    const auto* box = world.get<BoundingBox>(entity);
    if (type == nullptr || type->kind != "layout" || transform == nullptr || box == nullptr ||
        unit_scale(transform->scale)) {
      continue;
    }
    // A box 100 wide at scale 1.5 becomes 150 wide. Both sizes are worked out before the calls
    // below change anything, and neither goes under 1.
    const float w = std::fmax((box->max.x - box->min.x) * std::fabs(transform->scale.x), 1.0f);
    const float h = std::fmax((box->max.y - box->min.y) * std::fabs(transform->scale.y), 1.0f);
    bounds::set_shape_geometry_size(world, entity, w, h);
    bounds::normalize_layout_transform_scale(world, entity);
  }
}

}  // namespace

void sync_shape_stroke_geometry(VoskWorld& world, EntityId entity) {
  const auto* geometry = world.get<Geometry>(entity);
  auto* stroke = world.get_mut<PolylineGeometry>(entity);
  // Without both a geometry and a stroke there is nothing to do. A missing transform only means
  // scale 1 for the outline, but then the rings are not synced.
  if (geometry == nullptr || stroke == nullptr) return;
  const auto* transform = world.get<Transform>(entity);
  const Vec2 scale = transform != nullptr ? transform->scale : Vec2{1.0f, 1.0f};
  if (!outline::regenerate_stroke(*stroke, *geometry, scale.x, scale.y)) return;
  world.dirty.mark_component_changed<PolylineGeometry>(entity);
  if (transform == nullptr) return;
  // Copies, because the ring sync may change the world that these pointers lead into.
  const Geometry shape = *geometry;
  const PolylineGeometry line = *stroke;
  db_rings::sync_db_top_ring_children(world, entity, shape, &line, scale.x, scale.y);
}

// Only entities are gathered while walking, so that an idle pass copies no stroke, and the rings
// are tallied by entity index in storage kept between passes: an idle pass builds no map.
void ShapeStrokeSystem::restore_db_rings(VoskWorld& world, const PreviewState& preview) {
  if (++pass_ == 0) {  // wrapped: no tally of an earlier pass may pass for this one's
    std::ranges::fill(ring_tallies_, RingTally{});
    pass_ = 1;
  }
  cylinders_.clear();
  world.each<Geometry, Transform, PolylineGeometry>(
      [&](EntityId entity, const Geometry& geometry, const Transform&, const PolylineGeometry& stroke) {
        // Only cylinders with a visible stroke need rings. The negated comparisons also leave out
        // NaN values.
        if (geometry.kind != ShapeKind::Db || !(stroke.thickness > 0.0f) || !(stroke.color[3] > 0.0f)) return;
        cylinders_.push_back(entity);
        if (entity.index >= ring_tallies_.size()) ring_tallies_.resize(entity.index + 1);
        // The pass number marks the entry as belonging to this pass, so older entries needn't be
        // cleared.
        ring_tallies_[entity.index] = {entity, pass_, 0};
      });
  if (cylinders_.empty()) return;
  world.each<Parent, components::DbTopRing>([&](EntityId, const Parent& parent, const components::DbTopRing&) {
    if (parent.entity.index >= ring_tallies_.size()) return;
    RingTally& tally = ring_tallies_[parent.entity.index];
    // An index alone is not enough: the entry must come from this pass and belong to this very
    // entity, not to another that had the same index.
    if (tally.pass == pass_ && tally.cylinder == parent.entity) ++tally.rings;
  });
  for (const EntityId entity : cylinders_) {
    // Three rings make a full set; a cylinder with two, for example, has its rings synced again.
    if (ring_tallies_[entity.index].rings >= 3) continue;
    // The components are copied before the sync gets the world to write to.
    const Geometry geometry = *world.get<Geometry>(entity);
    const PolylineGeometry stroke = *world.get<PolylineGeometry>(entity);
    const Vec2 scale = effective_scale(*world.get<Transform>(entity), preview, entity);
    db_rings::sync_db_top_ring_children(world, entity, geometry, &stroke, scale.x, scale.y);
  }
}

void ShapeStrokeSystem::update(VoskWorld& world, PreviewState& state) {
  fold_layout_scales(world);
  restore_db_rings(world, state);

  // A preview's scale is held outside the world's Transform, so previewed shapes are added to the
  // candidates whether or not they are dirty.
  std::vector<EntityId> previewed;
  for (const auto& [entity, transform] : state.transforms) {
    if (world.get<Geometry>(entity) != nullptr && world.get<PolylineGeometry>(entity) != nullptr) {
      previewed.push_back(entity);
    }
  }

  // A preview that ended without changing the scale leaves the stroke exactly as it was.
  std::vector<EntityId> ended;
  for (const auto& [entity, saved] : saved_) {
    if (state.transforms.contains(entity)) continue;
    ended.push_back(entity);
    const auto* transform = world.get<Transform>(entity);
    // The comparison is with the scale from when the stroke was saved. If the scale did change,
    // the old outline is dropped and the check below decides on a new one.
    if (transform != nullptr && std::fabs(transform->scale.x - saved.scale.x) < 0.0001f &&
        std::fabs(transform->scale.y - saved.scale.y) < 0.0001f) {
      world.put(entity, saved.stroke);
      world.dirty.mark_component_changed<PolylineGeometry>(entity);
    }
  }
  // Erased after the loop, since erasing during it would invalidate the iterator in use.
  for (const EntityId entity : ended) saved_.erase(entity);

  auto candidates = world.dirty.entities_for_components(
      {key_of<Geometry>(), key_of<Transform>(), key_of<PolylineGeometry>()});
  candidates.insert(previewed.begin(), previewed.end());
  if (candidates.empty()) return;

  for (const EntityId entity : candidates) {
    const auto* geometry = world.get<Geometry>(entity);
    const auto* transform = world.get<Transform>(entity);
    const auto* stroke = world.get<PolylineGeometry>(entity);
    if (geometry == nullptr || transform == nullptr || stroke == nullptr || !(stroke->thickness > 0.0f)) continue;
    const Vec2 scale = effective_scale(*transform, state, entity);
    const float t = stroke->thickness;
    const auto [gw, gh] = geometry->bounds();
    // The size the centreline should have. A width of 100 and thickness 4 gives 96 for a solid
    // stroke, and 98 for a dashed one at scale 2, where the inset is 1 per side.
    Vec2 expected{gw - t, gh - t};
    if (stroke->pattern != LineElementPattern::Solid) {
      const Vec2 inset = outline::stroke_inset_vec(stroke->pattern, t, scale.x, scale.y);
      expected = {gw - 2.0f * inset.x, gh - 2.0f * inset.y};
    }
    const auto current = varkel_plugin_line_element::curve::bounds(*stroke).size();
    // A quarter of a unit of difference is tolerated on each axis, which saves rebuilding outlines
    // that already fit.
    if (!(std::fabs(current.x - expected.x) > 0.25f) && !(std::fabs(current.y - expected.y) > 0.25f)) continue;

    auto data = outline::generate_stroke_data(*geometry, stroke->pattern, t, scale.x, scale.y);
    // Counts every outline built, even an empty one that is discarded next.
    ++outlines_generated_;
    if (data.points.empty()) continue;
    const bool in_preview = state.transforms.contains(entity);
    // Only the first change in a preview is saved; a later one would overwrite the original with a
    // preview outline. The scale kept is the entity's own, not the preview's.
    if (in_preview && !saved_.contains(entity)) saved_.emplace(entity, Saved{*stroke, transform->scale});
    // Starting from a full copy keeps the thickness, pattern and colour.
    PolylineGeometry line = *stroke;
    line.points = std::move(data.points);
    line.handles = std::move(data.handles);
    line.joint_rounded = data.rounded;
    world.put(entity, std::move(line));
    world.dirty.mark_component_changed<PolylineGeometry>(entity);
  }
}

}  // namespace varkel_plugin_shape::stroke_system
