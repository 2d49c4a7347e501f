/*
 * Keeps connectors attached to their targets by recomputing bound endpoints, sides, curve controls
 * and routes when targets move or resize. A per-frame record gathers the dirty sets and the drag
 * state, and each chosen connector then gets a visit that works on copies of its components. The
 * visit first rules out connectors that need no update, then updates the straight or polyline
 * geometry in the world, and last syncs the label and stores the binding. During a drag the
 * geometry is written but the binding is not, so sides and caches taken from previewed placements
 * are not kept.
 */
#include <varkel_plugin_line/binding_upkeep.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_line/anchors.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/curve_sides_search.hpp>
#include <varkel_plugin_line/geometry_helpers.hpp>
#include <varkel_plugin_line/label_utils.hpp>
#include <varkel_plugin_line/labels.hpp>
#include <varkel_plugin_line_element/anchors.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>
#include <varkel_plugin_line_element/line_preview.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line::binding_upkeep {
namespace {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::dirty::EntitySet;
using varkel_plugin_line_element::binding::LineBinding;
using varkel_plugin_line_element::binding::LineBindingEnd;
using varkel_plugin_line_element::binding::Side;
using varkel_plugin_line_element::components::LineGap;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
namespace coords = varkel_plugin_line_element::coords;
namespace curve = varkel_plugin_line_element::curve;
namespace line_preview = varkel_plugin_line_element::line_preview;
namespace key = varkel_core::component_type;

// Limits compared with this are squares: 1.0 stands for a distance of 1, and 1e-4 for 0.01.
float distance_squared(Vec2 a, Vec2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}
float length_squared(Vec2 v) { return v.x * v.x + v.y * v.y; }

// The tolerance applies to squared distances for position and scale but to the plain difference
// for rotation. With 1e-6, a shift up to 0.001 passes, while rotations a full turn apart count as
// different.
bool same_placement(const Transform& a, const Transform& b, float tolerance) {
  return distance_squared(a.position, b.position) <= tolerance && distance_squared(a.scale, b.scale) <= tolerance &&
         std::abs(a.rotation - b.rotation) <= tolerance;
}

// What one frame decides once for every connector.
struct Frame {
  VoskWorld& world;
  const PreviewState* preview;
  ortho_upkeep::DragRouteCache& cache;
  const reroute::Router& router;
  bool dragging = false;
  // The three dirty sets below are filled only when this is on; the dropped set is filled either
  // way.
  bool filter_on = false;
  EntitySet line_dirty = {};
  EntitySet shape_dirty = {};
  EntitySet transform_dirty = {};
  EntitySet dropped = {};

  // Looks in the same order as resolve_binding_anchor, so the side normals and boxes used for
  // routing belong to the placement the anchor was computed from.
  [[nodiscard]] std::optional<Transform> target_placement(EntityId target) const {
    if (preview != nullptr) {
      if (auto t = preview->resolve_world_transform(world, target)) return t;
    }
    if (const auto* own = world.get<Transform>(target)) return *own;
    return std::nullopt;
  }

  [[nodiscard]] bool end_target_changed(const std::optional<LineBindingEnd>& end) const {
    if (!end) return false;
    // A changed box or shape can move the anchor while the placement stays the same, so no
    // comparison is made here.
    if (shape_dirty.contains(end->target)) return true;
    if (!transform_dirty.contains(end->target)) return false;
    const auto placed = varkel_core::world_transform::resolve_world_transform(world, end->target);
    // A Transform may be marked without a real move, so it is compared with the cached placement.
    // A missing placement or cache counts as changed, which lets the visit sort it out.
    return !placed || !end->cached_target_transform || !same_placement(*placed, *end->cached_target_transform, 1e-6f);
  }

  [[nodiscard]] bool anchor_moved_by_preview(const std::optional<LineBindingEnd>& end) const {
    if (!end) return false;
    // The same end, with the same side, is placed once with the preview and once without, so a
    // difference can only come from the preview's placements. An anchor that cannot be placed
    // either way counts as not moved.
    const auto previewed = anchors::current_anchor_pos(world, preview, *end);
    const auto committed = anchors::current_anchor_pos(world, nullptr, *end);
    return previewed && committed && distance_squared(*previewed, *committed) > 1e-4f;
  }

  // Both targets moved alike since their placements were cached.
  [[nodiscard]] std::optional<Vec2> committed_common_binding_translation(const LineBinding& binding) const {
    const auto moved = [&](const std::optional<LineBindingEnd>& end) -> std::optional<Vec2> {
      if (!end || !end->cached_target_transform) return std::nullopt;
      auto placed = varkel_core::world_transform::resolve_world_transform(world, end->target);
      if (!placed) {
        if (const auto* own = world.get<Transform>(end->target)) placed = *own;
      }
      const Transform& cached = *end->cached_target_transform;
      // Scaling or turning a target moves its anchors by differing amounts, so such a change is no
      // plain translation and gives none.
      if (!placed || distance_squared(placed->scale, cached.scale) > 1e-4f ||
          std::abs(placed->rotation - cached.rotation) > 1e-4f) {
        return std::nullopt;
      }
      return Vec2{placed->position.x - cached.position.x, placed->position.y - cached.position.y};
    };
    const auto start = moved(binding.start), end = moved(binding.end);
    // Both ends must be bound, must have moved by more than 0.01, and must agree within 0.01.
    // Shifts of (10, 0) and (10, 0.005) pass, since 0.000025 is below the limit; (10, 0) and (10,
    // 1) do not.
    if (!start || !end || length_squared(*start) <= 1e-4f || distance_squared(*start, *end) > 1e-4f) {
      return std::nullopt;
    }
    return start;
  }

  // Writes straight into the stored binding and marks nothing dirty. A target whose placement
  // cannot be resolved has its cached placement emptied, while a missing box leaves the old cached
  // box.
  void refresh_binding_target_transforms(EntityId line) const {
    auto* stored = world.get_mut<LineBinding>(line);
    if (stored == nullptr) return;
    for (auto* end : {&stored->start, &stored->end}) {
      if (!*end) continue;
      (*end)->cached_target_transform = varkel_core::world_transform::resolve_world_transform(world, (*end)->target);
      if (const auto* box = world.get<BoundingBox>((*end)->target)) (*end)->cached_target_box = *box;
    }
  }

  // Ends whose target's box is no longer the one cached with them are carried onto it.
  bool follow_resized_targets(LineBinding& binding) const {
    bool resized = false;
    // Both ends are tried even after the first has followed its target. The changes go into the
    // binding passed in, which is the visit's working copy.
    for (auto* end : {&binding.start, &binding.end}) {
      const auto* box = *end ? world.get<BoundingBox>((*end)->target) : nullptr;
      if (box != nullptr && varkel_plugin_line_element::anchors::follow_target_box(**end, *box)) resized = true;
    }
    return resized;
  }

  // The drag moves the connector rigidly with what it is bound to or follows.
  [[nodiscard]] bool moves_rigidly(EntityId line, const LineBinding& binding) const {
    const auto translation = [&](EntityId entity) {
      return line_preview::preview_entity_translation(world, *preview, entity);
    };
    // A connector following a leader is rigid when each bound target follows that same leader and
    // the leader itself moves. An unbound end puts no condition on this, but at least one end has
    // to be bound.
    if (const auto* follower = world.get<varkel_core::components::Follower>(line)) {
      const auto follows = [&](const std::optional<LineBindingEnd>& end) {
        const auto* f = end ? world.get<varkel_core::components::Follower>(end->target) : nullptr;
        return !end || (f != nullptr && f->leader == follower->leader);
      };
      const auto led = translation(follower->leader);
      if ((binding.start || binding.end) && follows(binding.start) && follows(binding.end) && led &&
          length_squared(*led) > 1e-4f) {
        return true;
      }
    }
    const auto common = line_preview::preview_common_binding_translation(world, *preview, binding);
    if (const auto own = translation(line)) {
      // With a single bound end the free end goes along with the connector, so its own shift is
      // compared with that one target's. A connector and a target both shifted by (30, 0) move
      // rigidly.
      const bool one_end = binding.start.has_value() != binding.end.has_value();
      const auto compared =
          one_end ? translation(binding.start ? binding.start->target : binding.end->target) : common;
      if (compared && length_squared(*own) > 1e-4f && distance_squared(*own, *compared) <= 1e-4f) return true;
    }
    if (common) return true;
    // Pinned: the connector moves while both its targets stay.
    if (!translation(line) || !binding.start || !binding.end) return false;
    for (const EntityId target : {binding.start->target, binding.end->target}) {
      const auto t = translation(target);
      // A target with no previewed translation counts as staying in place.
      if (t && length_squared(*t) > 1e-4f) return false;
    }
    return true;
  }
};

// One connector's visit: the working copies and what the visit found.
struct Visit {
  EntityId line;
  std::optional<LineGeometry> straight = std::nullopt;
  std::optional<PolylineGeometry> polyline = std::nullopt;
  // Resolving anchors changes sides and caches in this copy; the stored binding is untouched until
  // tail copies it back.
  LineBinding binding = {};
  std::optional<Transform> transform = std::nullopt;
  // Set only when the dirty filter is on, so a full refresh does not pin label points.
  bool ends_changed = false;
  bool binding_changed = false;
  std::optional<Vec2> old_label_point = std::nullopt;
};

// Label kept in place, and the binding written back outside drags.
void tail(Frame& f, Visit& v) {
  // A connector that was itself edited is left out, since there the label should go with the new
  // shape; the old point was taken before the geometry changed.
  if (v.ends_changed && !f.line_dirty.contains(v.line)) {
    geometry_helpers::preserve_label_point_after_geometry_change(f.world, v.line, v.old_label_point);
  }
  labels::sync_line_label_transform(f.world, v.line);
  // Leaving here discards the working binding, so each drag frame starts again from the stored
  // sides instead of building on the previous frame's choice.
  if (f.dragging) return;
  auto* stored = f.world.get_mut<LineBinding>(v.line);
  if (stored == nullptr) return;
  // The whole binding is stored and marked only when a side or an anchor really changed, or a
  // target was found to have moved.
  if (v.binding_changed) {
    *stored = v.binding;
    f.world.dirty.mark_component_changed<LineBinding>(v.line);
    return;
  }
  // The caches travel unmarked: no record carries them.
  const auto copy_cache = [](std::optional<LineBindingEnd>& into, const std::optional<LineBindingEnd>& from) {
    // Only ends present in both bindings are copied, so no end is created or removed here.
    if (!into || !from) return;
    into->cached_target_transform = from->cached_target_transform;
    into->cached_target_box = from->cached_target_box;
  };
  copy_cache(stored->start, v.binding.start);
  copy_cache(stored->end, v.binding.end);
}

// The end's anchor for a reference point; moved when it lies more than 1 from `stored`
// (world). None when the end is absent or its target gives no anchor.
struct EndUpdate {
  Vec2 point;  // world
  bool moved = false;
};
std::optional<EndUpdate> update_end(Frame& f, Visit& v, std::optional<LineBindingEnd>& end, Vec2 reference, Vec2 stored) {
  if (!end) return std::nullopt;
  const auto resolved = anchors::resolve_binding_anchor(f.world, f.preview, *end, reference);
  if (!resolved) return std::nullopt;
  // Accumulated with or, so that a quiet second end does not clear what the first one reported.
  v.binding_changed = v.binding_changed || resolved->changed;
  return EndUpdate{resolved->point, distance_squared(resolved->point, stored) > 1.0f};
}

void update_straight(Frame& f, Visit& v) {
  const LineGeometry& line = *v.straight;
  const auto stored_world = [&](Vec2 p) { return v.transform ? coords::local_to_world(*v.transform, p) : p; };
  const auto previous = [&](const std::optional<LineBindingEnd>& end, Vec2 stored) {
    if (end) {
      if (const auto p = anchors::current_anchor_pos(f.world, f.preview, *end)) return *p;
    }
    return stored;
  };
  // Both references are read before either end is resolved, because resolving may change an end's
  // side. Read later, the second end would aim at the first one's new anchor and the result would
  // depend on the order.
  const Vec2 previous_end = previous(v.binding.end, line.end);
  const Vec2 previous_start = previous(v.binding.start, line.start);
  const auto start = update_end(f, v, v.binding.start, previous_end, stored_world(line.start));
  const auto end = update_end(f, v, v.binding.end, previous_start, stored_world(line.end));
  const bool start_moved = start && start->moved, end_moved = end && end->moved;
  // Endpoints within 1 unit of their anchors are left alone, which avoids rewriting geometry for
  // tiny differences. The visit still goes on to tail, so a changed side is stored all the same.
  if (!start_moved && !end_moved) return;
  const auto placement = [&](const std::optional<LineBindingEnd>& e) -> std::optional<Transform> {
    return e ? f.target_placement(e->target) : std::nullopt;
  };
  if (auto* stored = f.world.get_mut<LineGeometry>(v.line)) {
    if (start_moved) stored->start = start->point;
    if (end_moved) stored->end = end->point;
    if (stored->ctrl1 || stored->ctrl2) {
      const float length = std::sqrt(distance_squared(stored->start, stored->end));
      // The control distance is 35% of the length, held between 48 and 200. A length of 400 gives
      // 140, 100 gives 48 instead of 35, and 1000 gives 200 instead of 350.
      const float offset = std::min(200.0f, std::max(48.0f, 0.35f * length));
      const auto control = [&](const std::optional<LineBindingEnd>& e, Vec2 from, std::optional<Vec2>& into) {
        const auto t = placement(e);
        // An unbound end, or one whose target has no placement, keeps its control point.
        if (!e || !t) return;
        const Vec2 n = varkel_plugin_line_element::anchors::world_side_normal(e->side, *t);
        if (length_squared(n) > 1e-6f) into = Vec2{from.x + n.x * offset, from.y + n.y * offset};
      };
      // Both controls are redone even if one end moved, since the offset depends on the new
      // distance between the two.
      control(v.binding.start, stored->start, stored->ctrl1);
      control(v.binding.end, stored->end, stored->ctrl2);
    }
    const BoundingBox bounds = curve::bounds(*stored);
    // Anchors are written as world points, so a position left on the connector would be added to
    // them again when its points are next converted. It is marked only when it really was not
    // zero.
    if (auto* own = f.world.get_mut<Transform>(v.line); own != nullptr && !(own->position == Vec2{})) {
      own->position = {};
      f.world.dirty.mark_component_changed<Transform>(v.line);
    }
    if (auto* box = f.world.get_mut<BoundingBox>(v.line)) *box = bounds;
    f.world.dirty.mark_components_changed<BoundingBox, LineGeometry>(v.line);
  }
}

// Needs at least two points, which visit checks beforehand; the references below index the second
// and the second to last.
void update_polyline(Frame& f, Visit& v) {
  const PolylineGeometry& polyline = *v.polyline;
  const std::vector<Vec2>& points = polyline.points;
  const std::size_t n = points.size();
  const auto to_world = [&](Vec2 p) { return v.transform ? coords::local_to_world(*v.transform, p) : p; };
  const auto to_local = [&](Vec2 p) { return v.transform ? coords::world_to_local(*v.transform, p) : p; };
  // An unbound opposite end leaves a stored point as the reference: the neighbouring point on an
  // orthogonal route, the far endpoint otherwise. With four orthogonal points the start looks
  // towards points[1] and the end towards points[2]. A bound opposite end replaces this with its
  // anchor.
  Vec2 start_reference = to_world(polyline.orthogonal ? points[1] : points[n - 1]);
  Vec2 end_reference = to_world(polyline.orthogonal ? points[n - 2] : points[0]);
  if (v.binding.end) {
    if (const auto p = anchors::current_anchor_pos(f.world, f.preview, *v.binding.end)) start_reference = *p;
  }
  if (v.binding.start) {
    if (const auto p = anchors::current_anchor_pos(f.world, f.preview, *v.binding.start)) end_reference = *p;
  }
  // Moved is judged in the connector's frame.
  const auto resolve = [&](std::optional<LineBindingEnd>& end, Vec2 reference, Vec2 stored) -> std::optional<EndUpdate> {
    auto update = update_end(f, v, end, reference, to_world(stored));
    if (!update) return std::nullopt;
    // Anchors come back in world coordinates but the points are stored in the connector's frame,
    // so they are converted before being compared or written.
    update->point = to_local(update->point);
    update->moved = distance_squared(update->point, stored) > 1.0f;
    return update;
  };
  const auto start = resolve(v.binding.start, start_reference, points[0]);
  const auto end = resolve(v.binding.end, end_reference, points[n - 1]);
  const bool start_moved = start && start->moved, end_moved = end && end->moved;
  // Read after both ends are resolved, since resolving may have picked another side.
  const std::optional<Side> start_side = start ? std::optional(v.binding.start->side) : std::nullopt;
  const std::optional<Side> end_side = end ? std::optional(v.binding.end->side) : std::nullopt;

  std::optional<curve_sides_search::CurveSearchResult> curved;
  // The search for better sides runs only outside drags and only for curves that have at least one
  // handle; a curve without handles just has its endpoints moved.
  if (!polyline.orthogonal && !f.dragging) {
    const auto handles = curve::effective_handles(polyline);
    const bool any = handles && std::ranges::any_of(*handles, [](const auto& h) { return h.in_handle || h.out_handle; });
    if (any) curved = curve_sides_search::search_curve_sides(f.world, f.preview, polyline, v.binding);
    if (curved && curved->sides_changed) v.binding_changed = true;
  }
  // A search result is applied even when neither endpoint moved. Without one, returning here still
  // lets tail store a binding that changed.
  if (!curved && !start_moved && !end_moved) return;

  const auto placement = [&](const std::optional<LineBindingEnd>& e) -> std::optional<Transform> {
    return e ? f.target_placement(e->target) : std::nullopt;
  };
  const auto world_box = [&](const std::optional<LineBindingEnd>& e,
                             const std::optional<Transform>& t) -> std::optional<BoundingBox> {
    const auto* box = e ? f.world.get<BoundingBox>(e->target) : nullptr;
    if (box == nullptr || !t) return std::nullopt;
    // The box is taken through the target's position, scale and rotation, so a turned target is
    // covered in world terms.
    return box->to_world_rotated(t->position, t->scale, t->rotation);
  };
  const auto start_transform = placement(v.binding.start), end_transform = placement(v.binding.end);
  const auto start_box = world_box(v.binding.start, start_transform);
  const auto end_box = world_box(v.binding.end, end_transform);
  auto* stored = f.world.get_mut<PolylineGeometry>(v.line);
  if (stored == nullptr) return;
  if (polyline.orthogonal) {
    // The route update works on the stored polyline and the working binding directly. An absent
    // end is passed as not moved, with a zero point that carries no meaning.
    ortho_upkeep::OrthoVisit visit{v.line,
                                   *stored,
                                   v.transform,
                                   v.binding,
                                   {start_side, start_moved, start ? start->point : Vec2{}, start_transform, start_box},
                                   {end_side, end_moved, end ? end->point : Vec2{}, end_transform, end_box},
                                   f.dragging,
                                   f.preview,
                                   f.cache};
    if (ortho_upkeep::update_orthogonal_connector(f.world, visit, f.router).sides_changed) v.binding_changed = true;
  } else {
    if (start_moved) stored->points.front() = start->point;
    if (end_moved) stored->points.back() = end->point;
    if (curved && !f.dragging) {
      // The found route replaces every point, including the endpoints set just above, and brings
      // the handles that belong to those points.
      stored->points = curved->route.points;
      stored->auto_smooth = false;
      stored->handles = curved->route.handles;
    }
  }
  // The target boxes are joined into the connector's bounds, so a change of a target's box can
  // change them even if the curve stays within its old extent.
  const BoundingBox bounds = reroute::union_optional_bounds(curve::bounds(*stored), start_box, end_box);
  if (auto* box = f.world.get_mut<BoundingBox>(v.line)) *box = bounds;
  f.world.dirty.mark_components_changed<BoundingBox, PolylineGeometry>(v.line);
}

void visit(Frame& f, EntityId line) {
  const auto* binding = f.world.get<LineBinding>(line);
  if (binding == nullptr) return;
  // Outside drags most connectors are passed by: decided before anything is copied.
  bool ends_changed = false;
  if (f.filter_on) {
    ends_changed = f.end_target_changed(binding->start) || f.end_target_changed(binding->end);
    if (!ends_changed && !f.line_dirty.contains(line)) return;
  }
  Visit v{line};
  v.binding = *binding;
  v.ends_changed = ends_changed;
  // When a connector has both kinds of geometry, the straight one wins here and in the update
  // below.
  if (const auto* straight = f.world.get<LineGeometry>(line)) v.straight = *straight;
  if (const auto* polyline = f.world.get<PolylineGeometry>(line)) v.polyline = *polyline;
  if (const auto* own = f.world.get<Transform>(line)) v.transform = *own;
  if (!f.dragging) {
    std::optional<float> t;
    if (const auto* gap = f.world.get<LineGap>(line)) {
      t = gap->t;
    } else if (const auto* label = f.world.get<components::LineLabel>(line)) {
      t = label->position;
    }
    // Taken from the copies before any update, because afterwards the old curve is gone. The gap's
    // parameter goes before the label's own position.
    if (t && v.straight) v.old_label_point = label_utils::evaluate_line_at_t(*v.straight, *t);
    if (t && !v.straight && v.polyline) v.old_label_point = label_utils::evaluate_polyline_at_t(*v.polyline, *t);
  }
  // A target resized by its dimensions changes its box, not its placement: its fixed points
  // ride on the box while the resize is dragged and in the frame that commits it. Any other
  // change of a box (an undo, another client's edit) comes with the binding that fits it.
  const bool resized = (f.dragging || f.dropped.contains(line)) && f.follow_resized_targets(v.binding);
  // The short circuit above matters: outside drags and drops the ends are not carried, and the
  // binding stays as it was read.
  v.binding_changed = resized;
  // Both targets carried alike, the connector with them: only the caches follow. A connector
  // left behind by such a move is updated like any other.
  if (!f.dragging && !resized && f.world.dirty.is_component_changed<Transform>(line) &&
      f.committed_common_binding_translation(v.binding)) {
    // Without fresh caches the targets would compare as moved on a later frame too. Returning here
    // also skips tail, so the working copy is dropped.
    f.refresh_binding_target_transforms(line);
    return;
  }
  if (f.dragging && !resized) {
    // Both anchor readings use the same box from the world, so this test cannot see a resize; that
    // is why resized connectors bypass it.
    if (!f.anchor_moved_by_preview(v.binding.start) && !f.anchor_moved_by_preview(v.binding.end)) return;
    if (f.preview != nullptr && f.moves_rigidly(line, v.binding)) return;
  }
  if (v.straight) {
    update_straight(f, v);
  } else if (v.polyline) {
    // A polyline this short has no segment to attach, so it is left alone and tail is skipped as
    // well.
    if (v.polyline->points.size() < 2) return;
    update_polyline(f, v);
  } else {
    // With no geometry to update, nothing about the binding is marked as changed and tail copies
    // only the caches.
    v.binding_changed = false;
  }
  tail(f, v);
}

}  // namespace

// Gives the connector whose label handle is being dragged. It gets no visit that frame, as tail
// would otherwise sync the label's transform during the edit.
std::optional<EntityId> label_drag_line(const PreviewState* preview) {
  if (preview == nullptr) return std::nullopt;
  const auto* edit = preview->get_custom<varkel_core::components::handles::HandleEditPreview>("handle_edit_preview");
  if (edit == nullptr) return std::nullopt;
  if (varkel_plugin_line_element::handle_ids::LineHandle::decode_kind(edit->handle) !=
      varkel_plugin_line_element::handle_ids::LineHandleKind::Label) {
    return std::nullopt;
  }
  return edit->entity;
}

void update_line_bindings(VoskWorld& world, const PreviewState* preview, ortho_upkeep::DragRouteCache& cache,
                          const reroute::Router& router, std::span<const EntityId> dropped,
                          binding_index::BindingIndex* index) {
  Frame f{world, preview, cache, router};
  f.dragging = preview != nullptr && preview->dragging;
  // After a full change or a despawn the dirty sets are not used for narrowing, and every
  // connector is visited.
  f.filter_on = !f.dragging && !world.dirty.all_changed && world.dirty.despawned.empty();
  if (f.filter_on) {
    f.line_dirty = world.dirty.entities_for_components(
        {key::key_of<Transform>(), key::key_of<LineBinding>(), key::key_of<LineGeometry>(),
         key::key_of<PolylineGeometry>()});
    f.shape_dirty = world.dirty.entities_for_components(
        {key::key_of<BoundingBox>(), key::key_of<varkel_plugin_shape_element::components::Geometry>()});
    f.transform_dirty = world.dirty.entities_for_components({key::key_of<Transform>()});
    // Dropped connectors pass the filter even if nothing marked them, so the drop frame can store
    // the binding that the drag frames discarded.
    f.line_dirty.insert(dropped.begin(), dropped.end());
  }
  f.dropped.insert(dropped.begin(), dropped.end());
  const auto skipped = label_drag_line(preview);
  std::vector<EntityId> lines;
  if (f.filter_on && index != nullptr) {
    // Only these can pass the filter: the connectors changed themselves and those bound to a
    // changed element.
    EntitySet candidates = f.line_dirty;
    // The index has to be refreshed against this frame's dirty sets before this call, or newly
    // bound connectors are missed.
    index->add_bound_to(world, f.shape_dirty, candidates);
    index->add_bound_to(world, f.transform_dirty, candidates);
    lines = binding_index::in_query_order(world, candidates);
  } else {
    // Ids are collected first, so the walk over the bindings has ended before visits start writing
    // to the world.
    world.each<LineBinding>([&](EntityId line, const LineBinding&) { lines.push_back(line); });
  }
  for (const EntityId line : lines) {
    // With no label drag the optional is empty and equals no id, so all collected connectors are
    // visited.
    if (line != skipped) visit(f, line);
  }
}

}  // namespace varkel_plugin_line::binding_upkeep
