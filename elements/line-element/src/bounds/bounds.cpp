/*
 * Answers pointer questions about line and polyline entities: the box they fill, whether a point
 * touches the stroke, which edit handle lies under the pointer and whether the whole line may be
 * dragged. The geometry and handle tests first carry the world point into local space around the
 * line pivot and compare distances there against pointer sizes divided by zoom. A handle hit
 * leaves as an encoded id, and the edit, preview and child transform calls hand such an id on to
 * handle_edit. Snap feedback lives in PreviewState under kLineSnapKey, not in the provider.
 */
#include <varkel_plugin_line_element/bounds.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <varkel_core/components/core.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_line_element/handle_edit.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::bounds {
namespace {

using namespace vec_math;
using components::LineElementNoSelection;
using components::LineGap;
using components::LineGeometry;
using components::PolylineGeometry;
using coords::inverse_transform_point;
using coords::line_pivot;
using coords::transform_point;
using handle_ids::LineHandle;
using handle_ids::LineHandleKind;

// Keeps pointer tolerances the same size on screen: at zoom 2 the factor is 0.5, so 8 units become
// 4. The floor of 0.01 caps the factor at 100 and stops a zero or negative zoom from dividing by
// zero or turning the tolerance negative.
float pointer_scale(float zoom) { return 1.0f / std::max(zoom, 0.01f); }

// All four corners are transformed, not just min and max, because under rotation any of them can
// become the outermost one.
BoundingBox box_of_corners(const Transform& transform, const BoundingBox& local, Vec2 pivot) {
  const Vec2 corners[] = {local.min, {local.max.x, local.min.y}, local.max, {local.min.x, local.max.y}};
  // Starts inside out, so the first corner replaces both limits.
  BoundingBox box{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
                  {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}};
  for (const Vec2 corner : corners) {
    const Vec2 p = transform_point(transform, corner, pivot);
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
  }
  return box;
}

// Projects p onto the line through a and b and clamps the position to the segment. With a (0,0), b
// (10,0) and p (13,4), u is 1.3, clamped to 1, and the distance to b is 5.
float distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = sub(b, a);
  const float len2 = length_squared(d);
  // A segment this short counts as the single point a; otherwise the division by len2 could yield
  // infinity or NaN.
  if (len2 < 1e-10f) return distance(p, a);
  const float u = std::clamp(dot(sub(p, a), d) / len2, 0.0f, 1.0f);
  return distance(p, add(a, mul(d, u)));
}

// Returns the distance to the nearest sampled curve point, so between samples the result is
// slightly larger than the true distance.
float distance_to_cubic(Vec2 p, Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  // The step count grows with curve size. A straight curve 600 units long has a control polygon of
  // 600 and a chord of 600, giving 1200 / 6 = 200 steps; small curves still get 64 and large ones
  // stop at 256.
  const float estimate = (distance(c1, p0) + distance(c2, c1) + distance(p3, c2) + distance(p3, p0)) / 6.0f;
  // Truncated; negative or NaN is 0 and then the lower clamp.
  const std::uint32_t raw = estimate >= 1.0f ? static_cast<std::uint32_t>(std::min(estimate, 4096.0f)) : 0u;
  const std::uint32_t n = std::clamp<std::uint32_t>(raw, 64, 256);
  float best = std::numeric_limits<float>::infinity();
  // Runs to n inclusive so that both end points are sampled.
  for (std::uint32_t k = 0; k <= n; ++k) {
    const Vec2 q = curve::evaluate_bezier(static_cast<float>(k) / static_cast<float>(n), p0, c1, c2, p3);
    best = std::min(best, distance(p, q));
  }
  return best;
}

// A handle in reach, with its position in local space. The distance matters only while polyline
// handles compete; the middle of a simple line stores 0 because nothing is compared with it.
struct Candidate {
  LineHandle handle;
  Vec2 at;
  float distance = 0.0f;
};

// The label rectangle, 4 units larger than the gap on every side.
std::optional<Vec2> label_hit(const VoskWorld& world, EntityId entity, Vec2 p) {
  const auto* gap = world.get<LineGap>(entity);
  if (gap == nullptr || !gap->label) return std::nullopt;
  Vec2 c;
  // The label sits on the stroke itself, at gap->t as measured along arc length.
  if (const auto* line = world.get<LineGeometry>(entity)) {
    c = curve::evaluate_at_arc_length(*line, gap->t);
  } else if (const auto* polyline = world.get<PolylineGeometry>(entity)) {
    c = curve::evaluate_at_arc_length(*polyline, gap->t);
  } else {
    return std::nullopt;
  }
  // Turns the offset into the label's own axes, so a rotated label is tested as an upright box. At
  // 90 degrees an offset of (0,10) becomes (10,0) and is checked against the half width.
  const float s = std::sin(gap->rotation), k = std::cos(gap->rotation);
  const Vec2 d = sub(p, c);
  const bool inside = std::abs(d.x * k + d.y * s) <= gap->half_width + 4.0f &&
                      std::abs(d.y * k - d.x * s) <= gap->half_height + 4.0f;
  // Yields the label centre, not the pointer position, so the reported handle stays put wherever
  // the label is touched.
  return inside ? std::optional<Vec2>(c) : std::nullopt;
}

}  // namespace

// With no entity to look up, the pivot is the centre of the local box and not the line pivot used
// by the calls that receive one.
BoundingBox LineElementBoundsProvider::world_bounds(const Transform& transform, const BoundingBox& local) const {
  return box_of_corners(transform, local, local.center());
}

// Coarse test: a point far from a diagonal line still passes if it lies in the enclosing box.
// hit_test_geometry measures the stroke.
bool LineElementBoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  return world_bounds(transform, local).contains_point(point.x, point.y);
}

bool LineElementBoundsProvider::hit_test_geometry(const Transform& transform, const BoundingBox& local,
                                                  const VoskWorld& world, EntityId entity, Vec2 point,
                                                  float zoom) const {
  const Vec2 p = inverse_transform_point(transform, point, line_pivot(world, entity, local));
  // At zoom 1 a stroke of thickness 4 is hit up to 8 + 2 = 10 units from its centre line.
  const float tolerance = 8.0f * pointer_scale(zoom);
  if (const auto* line = world.get<LineGeometry>(entity)) {
    // The control points are dereferenced unchecked, so is_cubic() must be true only when both are
    // set.
    const float d = line->is_cubic() ? distance_to_cubic(p, line->start, *line->ctrl1, *line->ctrl2, line->end)
                                     : distance_to_segment(p, line->start, line->end);
    return d <= tolerance + line->thickness * 0.5f;
  }
  const auto* polyline = world.get<PolylineGeometry>(entity);
  if (polyline == nullptr || polyline->points.size() < 2) return false;
  const float limit = polyline->thickness * 0.5f + tolerance;
  const curve::HandlesInUse handles(*polyline);
  const auto& pts = polyline->points;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    // A segment without controls is straight; one with controls is a cubic between its two points.
    const auto controls = coords::segment_controls(pts, handles.get(), i - 1, i);
    const float d = controls ? distance_to_cubic(p, pts[i - 1], controls->c1, controls->c2, pts[i])
                             : distance_to_segment(p, pts[i - 1], pts[i]);
    // Any segment in reach is enough, so the search stops without looking for the nearest.
    if (d <= limit) return true;
  }
  return false;
}

// Ranks overlapping handles: end points first, then the label, then middles, segments and inner
// vertices. For a polyline the nearest handle is chosen before this ranking, so an end beats the
// label only when no other handle is nearer.
std::optional<HandleHit> LineElementBoundsProvider::hit_test_handle(const Transform& transform,
                                                                    const BoundingBox& local, const VoskWorld& world,
                                                                    EntityId entity, Vec2 point, float zoom) const {
  if (world.get<varkel_core::components::NonSelectable>(entity) != nullptr ||
      world.get<LineElementNoSelection>(entity) != nullptr) {
    return std::nullopt;
  }
  const Vec2 pivot = line_pivot(world, entity, local);
  const Vec2 p = inverse_transform_point(transform, point, pivot);
  const float radius = 10.0f * pointer_scale(zoom);
  // Positions stay local until this point; the same pivot must be used here as for p, or the
  // handle would appear displaced.
  const auto answer = [&](LineHandle handle, Vec2 at) {
    return HandleHit{transform_point(transform, at, pivot), handle.encode(),
                     handle.kind == LineHandleKind::Label ? kLabelHandleFlags : kHandleFlag};
  };

  std::optional<Candidate> pending;  // answered only when the label is not hit
  if (const auto* line = world.get<LineGeometry>(entity)) {
    // Start is tested first, so on a line short enough for both ends to be in reach it wins even
    // when the end is closer.
    if (distance(p, line->start) <= radius) return answer(LineHandle::start(), line->start);
    if (distance(p, line->end) <= radius) return answer(LineHandle::end(), line->end);
    // The weights 1/8, 3/8, 3/8, 1/8 give the cubic at parameter 0.5. Coordinates 0, 0, 8, 8 give
    // 0 + 0 + 3 + 1 = 4.
    const Vec2 middle = line->is_cubic() ? add(add(add(mul(line->start, 0.125f), mul(*line->ctrl1, 0.375f)),
                                                   mul(*line->ctrl2, 0.375f)),
                                               mul(line->end, 0.125f))
                                         : mul(add(line->start, line->end), 0.5f);
    if (distance(p, middle) <= radius) pending = Candidate{LineHandle::middle(), middle, 0.0f};
  } else if (const auto* polyline = world.get<PolylineGeometry>(entity); polyline && !polyline->points.empty()) {
    const auto& pts = polyline->points;
    const std::size_t n = pts.size();
    const curve::HandlesInUse handles(*polyline);
    std::optional<Candidate> kept;
    const auto offer = [&](LineHandle handle, Vec2 at) {
      const float d = distance(p, at);
      // The strict comparison lets the earlier offer win a tie, so the order of the offers below
      // matters: ends, vertices, segments.
      if (d <= radius && (!kept || d < kept->distance)) kept = Candidate{handle, at, d};
    };
    offer(LineHandle::start(), pts[0]);
    if (n > 1) offer(LineHandle::end(), pts[n - 1]);
    // Ids of indices past kMaxHandleIndex collide with other handles: none is offered.
    if (!polyline->orthogonal) {
      // Skips the first and last points, which already have end handles. Four points give vertices
      // 1 and 2, and segments 0, 1 and 2.
      for (std::size_t i = 1; i + 1 < n && i <= handle_ids::kMaxHandleIndex; ++i) {
        offer(LineHandle::vertex(static_cast<std::uint32_t>(i)), pts[i]);
      }
    }
    for (std::size_t i = 0; i + 1 < n && i <= handle_ids::kMaxHandleIndex; ++i) {
      const auto controls = coords::segment_controls(pts, handles.get(), i, i + 1);
      const Vec2 middle = controls ? add(add(add(mul(pts[i], 0.125f), mul(controls->c1, 0.375f)),
                                             mul(controls->c2, 0.375f)),
                                         mul(pts[i + 1], 0.125f))
                                   : mul(add(pts[i], pts[i + 1]), 0.5f);
      offer(LineHandle::segment(static_cast<std::uint32_t>(i)), middle);
    }
    if (kept && (kept->handle.kind == LineHandleKind::Start || kept->handle.kind == LineHandleKind::End)) {
      return answer(kept->handle, kept->at);
    }
    pending = kept;
  }
  if (const auto label = label_hit(world, entity, p)) return answer(LineHandle::label(), *label);
  if (pending) return answer(pending->handle, pending->at);
  return std::nullopt;
}

bool LineElementBoundsProvider::apply_handle_edit(std::uint32_t handle, VoskWorld& world, EntityId entity,
                                                  PreviewState& preview, Vec2 point) const {
  return handle_edit::apply_handle_edit(handle, world, entity, preview, point);
}

Vec2 LineElementBoundsProvider::preview_handle_edit(std::uint32_t handle, const VoskWorld& world, EntityId entity,
                                                    PreviewState& preview, Vec2 point, float zoom) const {
  return handle_edit::preview_handle_edit(handle, world, entity, preview, point, zoom);
}

// The callee takes the point before the handle, the reverse of the order here.
std::optional<ChildTransforms> LineElementBoundsProvider::get_child_preview_transforms(const VoskWorld& world,
                                                                                      EntityId entity,
                                                                                      std::uint32_t handle,
                                                                                      Vec2 point) const {
  return handle_edit::get_child_preview_transforms(world, entity, point, handle);
}

// Only the world point is used; the local one is ignored.
void LineText::handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> /*local*/,
                                   std::optional<Vec2> world_point) const {
  handle_edit::handle_double_click(world, entity, world_point);
}

// Dropping the entry also makes preserve_connector_overlays return false.
void LineElementBoundsProvider::clear_handle_edit_preview(PreviewState& preview) const {
  preview.remove_custom(kLineSnapKey);
}

bool LineElementBoundsProvider::preserve_connector_overlays(const PreviewState& preview) const {
  return preview.custom.contains(kLineSnapKey);
}

// One bound end is enough to block dragging the whole line; a binding with both ends empty does
// not.
bool LineElementBoundsProvider::allow_translate(const VoskWorld& world, EntityId entity) const {
  const auto* binding = world.get<binding::LineBinding>(entity);
  return binding == nullptr || (!binding->start && !binding->end);
}

// Scales the centre before moving it: centre (5,5), scale 2 and position (10,0) give (20,10).
Vec2 LineElementBoundsProvider::rotation_pivot(const Transform& transform, const BoundingBox& local) const {
  return add(mul(local.center(), transform.scale), transform.position);
}

// The box is scaled and moved but not turned; the rotation travels beside it as a separate value.
SelectionBounds LineElementBoundsProvider::selection_bounds(const Transform& transform,
                                                            const BoundingBox& local) const {
  return {{add(mul(local.min, transform.scale), transform.position),
           add(mul(local.max, transform.scale), transform.position)},
          transform.rotation};
}

SelectionBounds LineElementBoundsProvider::selection_bounds_with_world(const Transform& transform,
                                                                       const BoundingBox& local,
                                                                       const VoskWorld& world,
                                                                       EntityId entity) const {
  return {box_of_corners(transform, local, line_pivot(world, entity, local)), transform.rotation};
}

// Both component types share one const instance, so the provider must hold nothing that belongs to
// a single entity.
void register_line_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& registry) {
  const auto provider = std::make_shared<const LineElementBoundsProvider>();
  registry.register_for_component<LineGeometry>(provider);
  registry.register_for_component<PolylineGeometry>(provider);
}

}  // namespace varkel_plugin_line_element::bounds
