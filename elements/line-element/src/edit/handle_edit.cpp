/*
 * Applies and previews drags of a line's handles. An edit brings the pointer into the line's local
 * space, changes the geometry, then refreshes bounds, label and position so that the stored parts
 * agree again. The preview functions leave the world untouched: one returns the snapped drag point
 * and fills the preview state, the other repeats the edit on copies to place the label. For line
 * ends, the snap record written during the preview is read back when the edit is applied, so the
 * preview has to run first for a binding to change.
 */
#include <varkel_plugin_line_element/handle_edit.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/binding_snap.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>
#include <varkel_plugin_line_element/polyline_edit.hpp>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::handle_edit {
namespace {

using namespace vec_math;
using binding_snap::LineHandleSnapPreview;
using components::HandleList;
using components::LineDoubleClickMarker;
using components::LineElementNoSelection;
using components::LineGap;
using components::LineGeometry;
using components::PolylineGeometry;
using components::VertexHandles;
using handle_ids::LineHandle;
using handle_ids::LineHandleKind;
using varkel_core::components::BoundingBox;
using varkel_core::components::Parent;
using varkel_core::components::Transform;

// Either marker is enough to make the line refuse both edits and drag previews.
bool locked(const VoskWorld& world, EntityId entity) {
  return world.get<varkel_core::components::NonSelectable>(entity) != nullptr ||
         world.get<LineElementNoSelection>(entity) != nullptr;
}

// The cubic at parameter 0.5, where the weights are 1/8, 3/8, 3/8 and 1/8. This is the middle by
// parameter, not by length.
Vec2 cubic_middle(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  return add(add(add(mul(p0, 0.125f), mul(c1, 0.375f)), mul(c2, 0.375f)), mul(p3, 0.125f));
}

// Reads the stored box, so it must be called before write_bounds replaces it; afterwards the shift
// of the pivot can no longer be worked out.
Vec2 old_centre(const VoskWorld& world, EntityId entity) {
  const auto* box = world.get<BoundingBox>(entity);
  return box != nullptr ? box->center() : Vec2{};
}

// The point at fraction t of the line's arc length, with the handles in use.
Vec2 point_at(const VoskWorld& world, EntityId entity, float t) {
  if (const auto* line = world.get<LineGeometry>(entity)) return curve::evaluate_at_arc_length(*line, t);
  if (const auto* polyline = world.get<PolylineGeometry>(entity)) return curve::evaluate_at_arc_length(*polyline, t);
  return {};
}

bool label_follows(const VoskWorld& world, EntityId entity) {
  const auto* gap = world.get<LineGap>(entity);
  return gap != nullptr && std::abs(gap->rotation) > 0.001f;
}

// The label turned along the line, kept upright.
float label_angle(const VoskWorld& world, EntityId entity, float t) {
  // The direction comes from two points 0.01 of the length apart. At the ends the window is cut
  // off rather than moved, so t = 1 compares 0.995 with 1.
  const Vec2 d = normalize(sub(point_at(world, entity, std::min(t + 0.005f, 1.0f)),
                               point_at(world, entity, std::max(t - 0.005f, 0.0f))));
  float angle = std::atan2(d.y, d.x);
  constexpr float half_pi = std::numbers::pi_v<float> / 2.0f;
  // Text past the vertical would be upside down, so it is turned by half a circle: 135 degrees
  // becomes -45.
  if (angle > half_pi) angle -= std::numbers::pi_v<float>;
  if (angle < -half_pi) angle += std::numbers::pi_v<float>;
  return angle;
}

enum class LabelRotation : bool { Keep, Follow };

// Moves the label to the stored fraction t on the current geometry, so the geometry must be edited
// first. The position is in the line's own local space. The label turns only if it follows the
// line and the caller asks for it, and mark decides whether its transform is reported as changed.
void place_label(VoskWorld& world, EntityId entity, bool follows, LabelRotation rotation, bool mark) {
  const auto* gap = world.get<LineGap>(entity);
  if (gap == nullptr || !gap->label) return;
  const EntityId label = *gap->label;
  const float t = gap->t;
  auto* transform = world.get_mut<Transform>(label);
  if (transform == nullptr) return;
  transform->position = point_at(world, entity, t);
  if (follows && rotation == LabelRotation::Follow) transform->rotation = label_angle(world, entity, t);
  if (mark) world.dirty.mark_component_changed<Transform>(label);
}

BoundingBox new_bounds(const VoskWorld& world, EntityId entity) {
  if (const auto* line = world.get<LineGeometry>(entity)) return curve::bounds(*line);
  if (const auto* polyline = world.get<PolylineGeometry>(entity)) return curve::bounds(*polyline);
  return {};
}

// Writing and marking are separate steps, so callers can put the label in place between them. A
// line without a box does not get one.
void write_bounds(VoskWorld& world, EntityId entity, const BoundingBox& bounds) {
  if (auto* box = world.get_mut<BoundingBox>(entity)) *box = bounds;
}

void mark_bounds(VoskWorld& world, EntityId entity) {
  if (world.get<BoundingBox>(entity) != nullptr) world.dirty.mark_component_changed<BoundingBox>(entity);
}

// The pivot of a line without a parent is the centre of its bounds; when an edit moves that
// centre by d, the position takes up d·s − R(d·s) so that every untouched point stays where
// it is drawn.
void adjust_position(VoskWorld& world, EntityId entity, Vec2 before, const BoundingBox& bounds) {
  // A line with a parent pivots about its local origin, which no edit of the points moves.
  if (world.get<Parent>(entity) != nullptr) return;
  auto* transform = world.get_mut<Transform>(entity);
  if (transform == nullptr) return;
  // For a half turn at scale 1, a centre that moves by (10, 0) gives a shift minus its rotation of
  // (20, 0), so the position goes back by 20. Without rotation the two cancel, and the early
  // return below leaves the transform unmarked.
  const Vec2 shift = mul(sub(bounds.center(), before), transform->scale);
  const Vec2 position = sub(transform->position, sub(shift, rotate(shift, transform->rotation)));
  if (position == transform->position) return;
  transform->position = position;
  world.dirty.mark_component_changed<Transform>(entity);
}

bool has_bound_end(const VoskWorld& world, EntityId entity) {
  const auto* binding = world.get<binding::LineBinding>(entity);
  return binding != nullptr && (binding->start || binding->end);
}


// Handles an end of either kind of geometry and an inner polyline vertex. The caller has checked
// that one of the two geometries exists, which the polyline branch relies on.
bool end_edit(VoskWorld& world, EntityId entity, LineHandle handle, Vec2 p, Vec2 before, bool follows,
              const std::optional<LineHandleSnapPreview>& snap) {
  if (auto* line = world.get_mut<LineGeometry>(entity)) {
    if (handle.kind == LineHandleKind::Start) {
      line->start = p;
    } else {
      line->end = p;
    }
  } else {
    auto* polyline = world.get_mut<PolylineGeometry>(entity);
    const std::size_t n = polyline->points.size();
    const std::size_t index = handle.kind == LineHandleKind::Start ? 0
                              : handle.kind == LineHandleKind::End ? (n == 0 ? 0 : n - 1)
                                                                   : handle.index;
    polyline_edit::edit_polyline_vertex(*polyline, index, p);
    // Dragging an inner vertex marks the route as the user's; moving an end does not.
    if (handle.kind == LineHandleKind::Vertex) polyline->user_routed = true;
  }
  // The bounds and the label are both derived from the points, so they come after the geometry
  // change.
  const BoundingBox bounds = new_bounds(world, entity);
  write_bounds(world, entity, bounds);
  place_label(world, entity, follows, LabelRotation::Follow, true);
  mark_bounds(world, entity);
  if (snap) binding_snap::apply_binding_update(world, entity, handle.kind == LineHandleKind::Start, *snap);
  // Tested after the binding update, so an end bound or released by this very drop already counts.
  // A line with a bound end gets its transform folded into its points; any other keeps its
  // transform and only has its pivot shift made up for.
  if (has_bound_end(world, entity)) {
    bake_transform_into_geometry(world, entity);
  } else {
    adjust_position(world, entity, before, bounds);
  }
  return true;
}

// The polyline of a bent line: a curve split where it passes through p, else two legs.
PolylineGeometry bent_line(const LineGeometry& line, Vec2 p) {
  PolylineGeometry polyline;
  polyline.points = {line.start, p, line.end};
  if (line.is_cubic()) {
    // Moving both control points by d moves the middle of the curve by 0.75·d, so the offset to p
    // is divided by 0.75. If p lies 3 above the middle, the controls move by 4 and the curve then
    // passes through p.
    const Vec2 d = mul(sub(p, cubic_middle(line.start, *line.ctrl1, *line.ctrl2, line.end)), 1.0f / 0.75f);
    const auto halves = coords::subdivide_bezier(line.start, add(*line.ctrl1, d), add(*line.ctrl2, d), line.end);
    const Vec2 m = halves.first[3];
    // Handles are stored as offsets, so each control point of the halves has its own vertex
    // subtracted. The outermost handles stay empty because no segment lies beyond the ends.
    polyline.handles = HandleList{{std::nullopt, sub(halves.first[1], line.start)},
                                  {sub(halves.first[2], m), sub(halves.second[1], m)},
                                  {sub(halves.second[2], line.end), std::nullopt}};
    polyline.auto_smooth = true;
  }
  polyline.color = line.color;
  polyline.thickness = line.thickness;
  polyline.pattern = line.pattern;
  polyline.arrow_mode = line.arrow_mode;
  polyline.arrow_style = line.arrow_style;
  polyline.dash_length = components::dash_length_for(line.pattern, line.thickness);
  polyline.user_routed = true;
  return polyline;
}

// Dragging the middle turns the line into a polyline, so the component is replaced, not changed.
bool middle_edit(VoskWorld& world, EntityId entity, Vec2 p, Vec2 before) {
  const auto* line = world.get<LineGeometry>(entity);
  const bool curved = line->is_cubic();
  // Everything needed from the line is taken here, because its pointer must not be used after the
  // removal below.
  PolylineGeometry polyline = bent_line(*line, p);
  const BoundingBox bounds = curve::bounds(polyline);
  if (!world.remove<LineGeometry>(entity)) return false;
  if (!world.insert(entity, std::move(polyline))) return false;
  adjust_position(world, entity, before, bounds);
  write_bounds(world, entity, bounds);
  place_label(world, entity, false, LabelRotation::Keep, curved);
  mark_bounds(world, entity);
  return true;
}

// An inner leg of an orthogonal route slides sideways through p.
void slide_segment(PolylineGeometry& polyline, std::size_t i, Vec2 p) {
  polyline.user_routed = true;
  Vec2& a = polyline.points[i];
  Vec2& b = polyline.points[i + 1];
  // Only the part of the drag across the leg counts. For a leg from (0, 0) to (10, 0) and p = (7,
  // 3), f is 3 and both points move up by 3, while the 7 has no effect. Moving both by the same
  // offset keeps the leg's direction and length.
  const Vec2 dir = normalize(sub(b, a));
  const Vec2 mid = mul(add(a, b), 0.5f);
  const float f = (p.y - mid.y) * dir.x - (p.x - mid.x) * dir.y;
  const Vec2 offset = mul(Vec2{-dir.y, dir.x}, f);
  a = add(a, offset);
  b = add(b, offset);
}

// The first and last legs are left out because sliding them would carry an end point of the line
// along. With 5 points the legs are 0 to 3, and only 1 and 2 qualify.
bool is_inner_orthogonal_segment(const PolylineGeometry& polyline, std::size_t i) {
  const std::size_t n = polyline.points.size();
  return polyline.orthogonal && i != 0 && i + 1 < n && i != (n >= 2 ? n - 2 : 0);
}

bool segment_edit(VoskWorld& world, EntityId entity, std::size_t i, Vec2 p, Vec2 before) {
  auto* polyline = world.get_mut<PolylineGeometry>(entity);
  // Nothing has been changed yet, so insert_polyline_vertex can still read the old centre for
  // itself.
  if (!is_inner_orthogonal_segment(*polyline, i)) return insert_polyline_vertex(world, entity, i, p);
  slide_segment(*polyline, i, p);
  // Simplifying can change the points, so it must come before the bounds and the label are worked
  // out from them.
  polyline_edit::simplify_edited_polyline(*polyline);
  const BoundingBox bounds = curve::bounds(*polyline);
  adjust_position(world, entity, before, bounds);
  write_bounds(world, entity, bounds);
  place_label(world, entity, false, LabelRotation::Keep, false);
  mark_bounds(world, entity);
  return true;
}

// For anything without LineGeometry the polyline is dereferenced unchecked, so callers must make
// sure that one of the two exists.
float projected_t(const VoskWorld& world, EntityId entity, Vec2 p) {
  if (const auto* line = world.get<LineGeometry>(entity)) return curve::project_point_to_line(*line, p);
  const auto* polyline = world.get<PolylineGeometry>(entity);
  const curve::HandlesInUse handles(*polyline);
  return coords::project_point_to_polyline(polyline->points, handles.get(), p);
}

bool label_edit(VoskWorld& world, EntityId entity, Vec2 p, bool follows) {
  auto* gap = world.get_mut<LineGap>(entity);
  if (gap == nullptr) return false;
  // place_label reads the fraction back from the gap, so it has to be stored first. The line's own
  // points do not change, so bounds and position need no update.
  gap->t = projected_t(world, entity, p);
  world.dirty.mark_component_changed<LineGap>(entity);
  place_label(world, entity, follows, LabelRotation::Follow, true);
  return true;
}

// The line's local point under a board point, about the pivot its drawing uses.
Vec2 local_point(const VoskWorld& world, EntityId entity, Vec2 point) {
  const auto transform = varkel_core::world_transform::resolve_world_transform(world, entity);
  const auto* box = world.get<BoundingBox>(entity);
  // Without a resolvable transform or a box there is nothing to convert with, and the point is
  // used as if it were local already.
  if (!transform || box == nullptr) return point;
  return coords::inverse_transform_point(*transform, point, coords::line_pivot(world, entity, *box));
}

}  // namespace

// Returns false when the line is locked or the handle does not fit its geometry; some failed edits
// also end this way. The snap record is used only for the two ends.
bool apply_handle_edit(std::uint32_t handle_id, VoskWorld& world, EntityId entity, PreviewState& preview,
                       Vec2 point) {
  if (locked(world, entity)) return false;
  const LineHandle handle = LineHandle::decode(handle_id);
  std::optional<LineHandleSnapPreview> snap;
  if (handle.kind == LineHandleKind::Start || handle.kind == LineHandleKind::End) {
    const auto* record = preview.get_custom<LineHandleSnapPreview>(binding_snap::kLineSnapKey);
    // The preview may still hold a record from another line or the other end, so both ids must
    // match before it can change a binding.
    if (record != nullptr && record->entity == entity && record->handle_id == handle_id) snap = *record;
  }
  // These three depend on the transform, gap and box as they were before the edit, so they are
  // read ahead of every change below.
  const Vec2 p = local_point(world, entity, point);
  const bool follows = label_follows(world, entity);
  const Vec2 before = old_centre(world, entity);

  if (world.get<LineGeometry>(entity) != nullptr) {
    switch (handle.kind) {
      case LineHandleKind::Start:
      case LineHandleKind::End: return end_edit(world, entity, handle, p, before, follows, snap);
      case LineHandleKind::Middle: return middle_edit(world, entity, p, before);
      case LineHandleKind::Label: return label_edit(world, entity, p, follows);
      case LineHandleKind::Vertex:
      case LineHandleKind::Segment: return false;
    }
    return false;
  }
  if (world.get<PolylineGeometry>(entity) == nullptr) return false;
  switch (handle.kind) {
    case LineHandleKind::Start:
    case LineHandleKind::End:
    case LineHandleKind::Vertex: return end_edit(world, entity, handle, p, before, follows, snap);
    case LineHandleKind::Segment: return segment_edit(world, entity, handle.index, p, before);
    case LineHandleKind::Label: return label_edit(world, entity, p, follows);
    case LineHandleKind::Middle: return false;
  }
  return false;
}

// Middle, segment and label handles follow the pointer freely, the ends go through the binding
// search, and inner vertices are aligned with their neighbours. Point and result are both in board
// space.
Vec2 preview_handle_edit(std::uint32_t handle_id, const VoskWorld& world, EntityId entity, PreviewState& preview,
                         Vec2 point, float zoom) {
  const LineHandle handle = LineHandle::decode(handle_id);
  if (locked(world, entity) || handle.kind == LineHandleKind::Middle || handle.kind == LineHandleKind::Segment ||
      handle.kind == LineHandleKind::Label) {
    return point;
  }
  // The side markers of the previous move go; other overlays keep their order.
  const auto removed = std::erase_if(preview.overlays, [](const auto& primitive) {
    return std::holds_alternative<varkel_core::preview::Dot>(primitive);
  });
  if (removed > 0) preview.dirty = true;
  if (handle.kind != LineHandleKind::Vertex) {
    return binding_snap::snap_line_end(world, entity, handle_id, preview, point, zoom);
  }
  const auto transform = varkel_core::world_transform::resolve_world_transform(world, entity);
  const auto* box = world.get<BoundingBox>(entity);
  const auto* polyline = world.get<PolylineGeometry>(entity);
  const std::size_t i = handle.index;
  if (!transform || box == nullptr || polyline == nullptr || i >= polyline->points.size()) return point;
  const Vec2 pivot = coords::line_pivot(world, entity, *box);
  const auto& pts = polyline->points;
  // The neighbours are brought onto the board because the dragged point is there too. A vertex at
  // either end of the list has just one neighbour, and the other stays empty.
  std::optional<Vec2> prev, next;
  if (i > 0) prev = coords::transform_point(*transform, pts[i - 1], pivot);
  if (i + 1 < pts.size()) next = coords::transform_point(*transform, pts[i + 1], pivot);
  return polyline_edit::vertex_alignment_snap(prev, next, point);
}

// Predicts where the label will sit while a handle is dragged. An empty result means that there is
// no label or that the handle has no preview for this geometry.
ChildTransforms get_child_preview_transforms(const VoskWorld& world, EntityId entity, Vec2 point,
                                             std::uint32_t handle_id) {
  const auto* gap = world.get<LineGap>(entity);
  if (gap == nullptr || !gap->label) return {};
  const auto* own = world.get<Transform>(entity);
  const auto* box = world.get<BoundingBox>(entity);
  const Vec2 p = coords::inverse_transform_point(own != nullptr ? *own : Transform{}, point,
                                                 box != nullptr ? box->center() : Vec2{});
  const LineHandle handle = LineHandle::decode(handle_id);
  const float t = gap->t;

  const auto polyline_point = [t](const PolylineGeometry& polyline, const HandleList* handles) {
    return coords::evaluate_polyline_at_arc_length(polyline.points, handles, t);
  };
  // Automatic handles depend on all the points, so they are recomputed from the edited copy;
  // otherwise the given list is used as it is.
  const auto smooth_or = [](const PolylineGeometry& polyline, const HandleList* otherwise) {
    return polyline.auto_smooth ? std::optional<HandleList>(curve::auto_smooth_handles_for(polyline.points))
                                : (otherwise != nullptr ? std::optional<HandleList>(*otherwise) : std::nullopt);
  };

  std::optional<Vec2> at;
  if (handle.kind == LineHandleKind::Label) {
    at = point_at(world, entity, projected_t(world, entity, p));
  } else if (const auto* line = world.get<LineGeometry>(entity)) {
    if (handle.kind == LineHandleKind::Start || handle.kind == LineHandleKind::End) {
      LineGeometry edited = *line;
      (handle.kind == LineHandleKind::Start ? edited.start : edited.end) = p;
      at = edited.is_cubic() ? coords::bezier_at_arc_length(edited.start, *edited.ctrl1, *edited.ctrl2, edited.end, t)
                             : add(edited.start, mul(sub(edited.end, edited.start), t));
    } else if (handle.kind == LineHandleKind::Middle) {
      const PolylineGeometry bent = bent_line(*line, p);
      at = polyline_point(bent, bent.handles ? &*bent.handles : nullptr);
    }
  } else if (const auto* stored = world.get<PolylineGeometry>(entity)) {
    // Working on a copy lets the editing functions used by the real edit run here without touching
    // the stored line.
    PolylineGeometry polyline = *stored;
    const std::size_t n = polyline.points.size();
    if (handle.kind == LineHandleKind::Start || handle.kind == LineHandleKind::End ||
        handle.kind == LineHandleKind::Vertex) {
      const std::size_t index = handle.kind == LineHandleKind::Start ? 0
                                : handle.kind == LineHandleKind::End ? (n == 0 ? 0 : n - 1)
                                                                     : handle.index;
      if (index < n) polyline_edit::edit_polyline_vertex(polyline, index, p);
      const auto handles = smooth_or(polyline, polyline.handles ? &*polyline.handles : nullptr);
      at = polyline_point(polyline, handles ? &*handles : nullptr);
    } else if (handle.kind == LineHandleKind::Segment) {
      const std::size_t i = handle.index;
      if (polyline.orthogonal && i + 1 < n) {
        const bool inner = is_inner_orthogonal_segment(polyline, i);
        if (inner) {
          slide_segment(polyline, i, p);
        } else {
          polyline_edit::insert_vertex(polyline, i, p);
        }
        polyline_edit::simplify_orthogonal_points(polyline);
        // Sliding a leg keeps the handles in use, while the branch that inserts a vertex measures
        // the route as straight legs.
        const auto handles = inner ? smooth_or(polyline, polyline.handles ? &*polyline.handles : nullptr)
                                   : std::nullopt;
        at = polyline_point(polyline, handles ? &*handles : nullptr);
      } else {
        // Segment i runs from point i to point i + 1, so the new vertex goes in directly after
        // point i.
        if (i < n) polyline.points.insert(polyline.points.begin() + static_cast<std::ptrdiff_t>(i + 1), p);
        const auto handles = polyline.auto_smooth ? std::optional<HandleList>(curve::auto_smooth_handles_for(polyline.points))
                                                  : std::nullopt;
        at = polyline_point(polyline, handles ? &*handles : nullptr);
      }
    }
  }
  if (!at) return {};
  // Only the position is predicted; rotation and scale keep their default values.
  Transform placed;
  placed.position = *at;
  return {{*gap->label, placed}};
}

// Leaves a marker holding the click in the line's local space. If the line lacks a transform or a
// box, the point is stored unconverted.
void handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> point) {
  Vec2 local;
  if (point) {
    const auto* own = world.get<Transform>(entity);
    const auto* box = world.get<BoundingBox>(entity);
    local = own != nullptr && box != nullptr ? coords::inverse_transform_point(*own, *point, box->center()) : *point;
  }
  world.put(entity, LineDoubleClickMarker{local});
}

// The old centre is read first because the pivot correction needs it. After a successful insertion
// the bounds, position and label are brought in line with the new points, without turning the
// label.
bool insert_polyline_vertex(VoskWorld& world, EntityId entity, std::size_t segment, Vec2 local) {
  const Vec2 before = old_centre(world, entity);
  auto* polyline = world.get_mut<PolylineGeometry>(entity);
  if (polyline == nullptr) return false;
  polyline->user_routed = true;
  if (!polyline_edit::insert_vertex(*polyline, segment, local)) return false;
  const BoundingBox bounds = curve::bounds(*polyline);
  adjust_position(world, entity, before, bounds);
  write_bounds(world, entity, bounds);
  place_label(world, entity, false, LabelRotation::Keep, false);
  mark_bounds(world, entity);
  return true;
}

// Moves position, rotation and scale into the points and resets the transform to the identity. It
// does nothing without a box, since the pivot comes from there, or when the transform is the
// identity already.
void bake_transform_into_geometry(VoskWorld& world, EntityId entity) {
  auto* transform = world.get_mut<Transform>(entity);
  const auto* box = world.get<BoundingBox>(entity);
  if (transform == nullptr || box == nullptr || *transform == Transform{}) return;
  // A copy, so that the mapping does not depend on the stored transform, which is reset at the
  // end.
  const Transform t = *transform;
  const Vec2 pivot = coords::line_pivot(world, entity, *box);
  const auto map = [&](Vec2 p) { return coords::transform_point(t, p, pivot); };
  if (auto* line = world.get_mut<LineGeometry>(entity)) {
    line->start = map(line->start);
    line->end = map(line->end);
    if (line->ctrl1) line->ctrl1 = map(*line->ctrl1);
    if (line->ctrl2) line->ctrl2 = map(*line->ctrl2);
    world.dirty.mark_component_changed<LineGeometry>(entity);
  } else if (auto* polyline = world.get_mut<PolylineGeometry>(entity)) {
    // A handle is an offset and cannot be mapped as a point: its tip is mapped from the old
    // vertex, then the new vertex is subtracted. With scale 2, no rotation and position (5, 0),
    // vertex (10, 0) goes to (25, 0) and the tip of handle (3, 0) to (31, 0), leaving (6, 0). The
    // old points are kept because the loop overwrites them.
    const std::vector<Vec2> old = polyline->points;
    for (Vec2& p : polyline->points) p = map(p);
    if (polyline->handles) {
      // The handle list can differ in length from the points, so only the common part is touched.
      for (std::size_t k = 0; k < std::min(old.size(), polyline->handles->size()); ++k) {
        VertexHandles& h = (*polyline->handles)[k];
        if (h.in_handle) h.in_handle = sub(map(add(old[k], *h.in_handle)), polyline->points[k]);
        if (h.out_handle) h.out_handle = sub(map(add(old[k], *h.out_handle)), polyline->points[k]);
      }
    }
    world.dirty.mark_component_changed<PolylineGeometry>(entity);
  } else {
    // With no geometry to take it up, the transform must stay, or the placement would be lost.
    return;
  }
  write_bounds(world, entity, new_bounds(world, entity));
  mark_bounds(world, entity);
  // Replicas and undo must see the identity together with the baked points.
  *world.get_mut<Transform>(entity) = Transform{};
  world.dirty.mark_component_changed<Transform>(entity);
}

}  // namespace varkel_plugin_line_element::handle_edit
