/*
 * Finds what a dragged line end can attach to, shows it, and later writes the chosen attachment.
 * scan_targets builds a view of each candidate near the pointer, decide turns a view into an
 * offer, and snap_line_end keeps the nearest offer as a record in the preview state under
 * kLineSnapKey. That record is the only link to the commit: apply_binding_update receives it,
 * changes the line's binding and appends a world action with its inverse.
 */
#include <varkel_plugin_line_element/binding_snap.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <variant>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/contour.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/line_preview.hpp>
#include <varkel_plugin_shape_element/components.hpp>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::binding_snap {
namespace {

using namespace vec_math;
using binding::LineBinding;
using binding::LineBindingEnd;
using binding::Side;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Geometry;

// The best offer so far in a scan. The distance is in board units, so offers from different
// targets can be compared.
struct Proposal {
  LineHandleSnapPreview record;
  float distance = 0.0f;
  Vec2 snapped;  // board point
};

std::array<Vec2, 4> world_points(const std::array<ConnectorPoint, 4>& connectors) {
  std::array<Vec2, 4> out{};
  for (std::size_t k = 0; k < 4; ++k) out[k] = connectors[k].world;
  return out;
}

}  // namespace

// Dividing by the zoom keeps the ranges the same size on screen: at zoom 2 they are 30, 7, 11 and
// 22 board units. The floor keeps a zoom of zero from dividing by zero.
SnapRanges snap_ranges(float zoom) {
  const float z = std::max(zoom, 0.01f);
  return {60.0f / z, 14.0f / z, 22.0f / z, 44.0f / z};
}

// The resolved world transform takes a target's ancestors into account; its own transform is used
// only when that cannot be resolved. With neither, the target has no place on the board and
// callers skip it.
std::optional<Transform> target_transform(const VoskWorld& world, EntityId target) {
  if (auto resolved = varkel_core::world_transform::resolve_world_transform(world, target)) return resolved;
  if (const auto* own = world.get<Transform>(target)) return *own;
  return std::nullopt;
}

// Top is taken from max.y, so local y grows upwards here.
Vec2 side_middle(const BoundingBox& box, Side side) {
  switch (side) {
    case Side::Top: return {0.0f, box.max.y};
    case Side::Right: return {box.max.x, 0.0f};
    case Side::Bottom: return {0.0f, box.min.y};
    case Side::Left: return {box.min.x, 0.0f};
  }
  return {};
}

// The index of each entry is the numeric value of its side, and later code casts indices back to
// Side, so the order must not change. A side for which the outline yields no centre falls back to
// the box.
std::array<ConnectorPoint, 4> compute_connectors(const BoundingBox& box, const Transform& transform,
                                                 const Geometry* geometry) {
  const auto outline = geometry != nullptr ? contour::shape_outline(*geometry) : std::nullopt;
  std::array<ConnectorPoint, 4> out{};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto side = static_cast<Side>(k);
    const auto on_outline = outline ? contour::contour_side_center(*outline, side) : std::nullopt;
    const Vec2 local = on_outline.value_or(side_middle(box, side));
    out[k] = {local, coords::local_to_world(transform, local), side};
  }
  return out;
}

// The pointer comes in twice: l in the target's local space to find the point, world_pointer on
// the board to measure the distance, so that the target's scale counts.
SidePoint nearest_side_point(const BoundingBox& box, const Transform& transform, const Geometry* geometry,
                             Vec2 l, Vec2 world_pointer) {
  SidePoint p;
  if (const auto hit = geometry != nullptr ? contour::shape_nearest_contour_point(*geometry, l) : std::nullopt) {
    p.t = hit->t;
    p.local = hit->point;
    p.side = hit->side;
  } else {
    // The floor keeps a box with no width or height from dividing by zero below.
    const float w = std::max(box.max.x - box.min.x, 1e-4f), h = std::max(box.max.y - box.min.y, 1e-4f);
    const bool bottom = std::abs(l.y - box.min.y) < std::abs(box.max.y - l.y);
    const float dv = bottom ? std::abs(l.y - box.min.y) : std::abs(box.max.y - l.y);
    const bool right = std::abs(l.x - box.min.x) > std::abs(box.max.x - l.x);
    const float dh = right ? std::abs(box.max.x - l.x) : std::abs(l.x - box.min.x);
    bool horizontal_edge;
    // Near a corner both edges are about equally far, so the choice goes by position relative to
    // the box's half sizes. On a 100 by 50 box centred on the origin, (46, 22) is 3 from the top
    // and 4 from the right; as 0.88 is less than 0.92 the right side wins, although the top is
    // nearer.
    if (std::abs(dv - dh) <= 0.08f * std::min(w, h)) {
      const Vec2 c = box.center();
      horizontal_edge = std::abs(l.y - c.y) / (h / 2.0f) >= std::abs(l.x - c.x) / (w / 2.0f);
    } else {
      horizontal_edge = dh > dv;
    }
    if (horizontal_edge) {
      p.local = {std::clamp(l.x, box.min.x, box.max.x), bottom ? box.min.y : box.max.y};
      p.side = bottom ? Side::Bottom : Side::Top;
      // t runs from min.x to max.x on the top and bottom and from min.y to max.y on the left and
      // right.
      p.t = (p.local.x - box.min.x) / w;
    } else {
      p.local = {right ? box.max.x : box.min.x, std::clamp(l.y, box.min.y, box.max.y)};
      p.side = right ? Side::Right : Side::Left;
      p.t = (p.local.y - box.min.y) / h;
    }
    p.t = std::clamp(p.t, 0.0f, 1.0f);
    // The edge was chosen on the box, but the anchor should lie on the drawn shape, so side and t
    // are mapped onto its outline. If that gives nothing the box point stays.
    if (geometry != nullptr) {
      if (const auto on_side = contour::shape_side_point(*geometry, p.side, p.t)) p.local = *on_side;
    }
  }
  p.world = coords::local_to_world(transform, p.local);
  p.distance = distance(world_pointer, p.world);
  return p;
}

// Capping at 35% of the shorter side leaves a small target with a middle area: for a shorter side
// of 20 a threshold of 22 drops to 7.
float inside_connector_threshold_for(const BoundingBox& box, const Geometry* geometry, float threshold) {
  const Vec2 size = geometry != nullptr ? contour::shape_size(*geometry) : box.size();
  return std::min(threshold, 0.35f * std::max(std::min(size.x, size.y), 1.0f));
}

namespace {

TargetView view_of(EntityId target, const BoundingBox& box, const Transform& transform, const Geometry* geometry,
                   Vec2 pointer, const SnapRanges& ranges) {
  TargetView view;
  view.target = target;
  view.connectors = compute_connectors(box, transform, geometry);
  for (std::size_t k = 0; k < 4; ++k) {
    const float d = distance(pointer, view.connectors[k].world);
    // The first connector seeds the search, and on a tie the lower index stays.
    if (k == 0 || d < view.connector_distance) {
      view.connector_distance = d;
      view.nearest = k;
    }
  }
  const Vec2 l = coords::world_to_local(transform, pointer);
  view.inside = geometry != nullptr
                    ? contour::shape_contains_point(*geometry, l)
                    : (box.min.x <= l.x && l.x <= box.max.x && box.min.y <= l.y && l.y <= box.max.y);
  view.shape = geometry != nullptr;
  view.side_point = nearest_side_point(box, transform, geometry, l, pointer);
  view.inner_threshold = inside_connector_threshold_for(box, geometry, ranges.inner);
  return view;
}

}  // namespace

std::optional<TargetView> view_target(const VoskWorld& world, EntityId target, Vec2 pointer,
                                      const SnapRanges& ranges) {
  const auto* box = world.get<BoundingBox>(target);
  if (box == nullptr) return std::nullopt;
  const auto transform = target_transform(world, target);
  if (!transform) return std::nullopt;
  return view_of(target, *box, *transform, world.get<Geometry>(target), pointer, ranges);
}

// Deep inside a target, or close to a connector, the connector is offered; just inside the edge it
// is the outline. With an inner threshold of 7, a pointer inside and away from connectors gets the
// outline at 3 units from the edge and a connector at 10. Outside, the outline is offered up to
// binding_radius, and beyond that the target is only highlighted.
Offer decide(const TargetView& view, const SnapRanges& ranges, float binding_radius) {
  const bool near_connector = view.connector_distance <= ranges.side;
  if (view.inside) {
    return near_connector || view.side_point.distance >= view.inner_threshold ? Offer::Connector : Offer::Outline;
  }
  if (near_connector) return Offer::Connector;
  return view.side_point.distance <= binding_radius ? Offer::Outline : Offer::HoverOnly;
}

void scan_targets(const VoskWorld& world, Vec2 pointer, const SnapRanges& ranges,
                  const std::function<void(const TargetView&)>& visit) {
  world.each<varkel_core::components::Connectable, BoundingBox, Transform>(
      [&](EntityId candidate, const auto&, const BoundingBox& box, const Transform&) {
        const auto transform = target_transform(world, candidate);
        if (!transform) return;
        // Half the diagonal reaches every point only of a box centred on the origin; the
        // farthest corner holds for any box.
        const float corner = std::max(std::max(length(box.min), length(box.max)),
                                      std::max(length(Vec2{box.min.x, box.max.y}), length(Vec2{box.max.x, box.min.y})));
        // The larger of the two scales overestimates the reach, so this cheap test rejects only
        // boxes that are surely out of range, before the costlier outline work in view_of.
        const float reach = std::max(std::abs(transform->scale.x), std::abs(transform->scale.y)) * corner;
        if (distance(pointer, transform->position) - reach > ranges.near) return;
        const TargetView view = view_of(candidate, box, *transform, world.get<Geometry>(candidate), pointer, ranges);
        // A pointer inside a large target can be far from its edge and connectors, yet the target
        // still has to be visited.
        if (!view.inside && view.connector_distance > ranges.near && view.side_point.distance > ranges.near) return;
        visit(view);
      });
}

// Returns the board point the end should be drawn at and leaves the matching record in the
// preview. A record is written on every call, so one from an earlier move does not survive.
Vec2 snap_line_end(const VoskWorld& world, EntityId line, std::uint32_t handle_id, PreviewState& preview,
                   Vec2 point, float zoom) {
  const SnapRanges ranges = snap_ranges(zoom);

  std::optional<Proposal> proposal;
  // The target whose four markers are shown. It can exist without a proposal, and side is set only
  // when a connector is proposed, so that its marker can be filled.
  struct Highlight {
    float value = 0.0f;
    std::array<Vec2, 4> centres{};
    std::optional<Side> side;
  };
  std::optional<Highlight> highlight;

  scan_targets(world, point, ranges, [&](const TargetView& view) {
    // A line never binds to itself or to what it carries.
    if (line_preview::entity_or_ancestor_matches(world, view.target, [&](EntityId e) { return e == line; })) return;
    const float d_side = view.connector_distance, d_anchor = view.side_point.distance;
    const std::array<Vec2, 4> centres = world_points(view.connectors);
    const float m = std::min(d_side, d_anchor);
    // A target within the near range gets its markers even if it ends up offering nothing.
    if (m <= ranges.near && (!highlight || m < highlight->value)) highlight = Highlight{m, centres, std::nullopt};

    const Offer offer = decide(view, ranges, ranges.outline);
    // Only a strictly nearer offer replaces the current one, so on a tie the target scanned first
    // wins.
    if (offer == Offer::Connector && (!proposal || proposal->distance > d_side)) {
      proposal = Proposal{{view.target, kAutoCenter, static_cast<std::uint8_t>(view.nearest), 0.0f, 0.0f, line,
                           handle_id},
                          d_side, centres[view.nearest]};
      highlight = Highlight{d_side, centres, static_cast<Side>(view.nearest)};
    } else if (offer == Offer::Outline && (!proposal || proposal->distance > d_anchor)) {
      const SidePoint& anchor = view.side_point;
      LineHandleSnapPreview record{view.target, kFixedSide, static_cast<std::uint8_t>(anchor.side), anchor.t, 0.0f,
                                   line, handle_id};
      // For a target with shape geometry the anchor is kept as a local point instead of a fraction
      // along a side; first and second change meaning with anchor_kind.
      if (view.shape) {
        record.anchor_kind = kFixedPoint;
        record.first = anchor.local.x;
        record.second = anchor.local.y;
      }
      proposal = Proposal{record, d_anchor, anchor.world};
      highlight = Highlight{d_anchor, centres, std::nullopt};
    }
  });

  if (highlight) {
    for (std::size_t k = 0; k < 4; ++k) {
      const bool proposed = highlight->side && static_cast<std::size_t>(*highlight->side) == k;
      preview.add_overlay(varkel_core::preview::Dot{6.0f, 1.0f, highlight->centres[k],
                                                    proposed ? kMarkerBlue : std::array<float, 4>{1, 1, 1, 1},
                                                    kMarkerBlue});
    }
    preview.dirty = true;
  }
  if (!proposal) {
    // No offer is recorded as an explicit unbind, so dropping the end on empty board releases an
    // earlier binding when the edit is committed.
    preview.set_custom(kLineSnapKey, LineHandleSnapPreview{{}, kUnbind, 0, 0.0f, 0.0f, line, handle_id});
    return point;
  }
  preview.set_custom(kLineSnapKey, proposal->record);
  return proposal->snapped;
}

void apply_binding_update(VoskWorld& world, EntityId line, bool start, const LineHandleSnapPreview& proposal) {
  const auto* current = world.get<LineBinding>(line);
  // The old state must be serialised now, because an unbind changes the stored component in place
  // and the inverse action needs the values from before.
  std::optional<Json> before;
  if (current != nullptr) before = binding::write_line_binding(*current);

  if (proposal.anchor_kind == kUnbind) {
    auto* stored = world.get_mut<LineBinding>(line);
    if (stored == nullptr) return;
    auto& end = start ? stored->start : stored->end;
    // Releasing an end that is already free changes nothing, so nothing is marked or recorded.
    if (!end) return;
    end.reset();
    world.dirty.mark_component_changed<LineBinding>(line);
  } else {
    // Starting from a copy keeps the binding of the other end. Any kind other than the two fixed
    // ones becomes an automatic centre, and the mask below keeps the side within 0 to 3.
    LineBinding next = current != nullptr ? *current : LineBinding{};
    binding::BindingAnchor anchor = binding::AutoCenter{};
    if (proposal.anchor_kind == kFixedSide) anchor = binding::FixedSide{proposal.first};
    if (proposal.anchor_kind == kFixedPoint) anchor = binding::FixedPoint{{proposal.first, proposal.second}};
    (start ? next.start : next.end) = LineBindingEnd{proposal.target, anchor, static_cast<Side>(proposal.side & 3)};
    if (!world.insert(line, std::move(next))) return;
  }

  const auto* written = world.get<LineBinding>(line);
  std::optional<Json> after;
  if (written != nullptr) after = binding::write_line_binding(*written);
  if (!before && !after) return;
  // Dropping an end back on the same anchor would otherwise leave an undo step that does nothing.
  if (before && after && varkel_base::json::strict_equal(*before, *after)) return;
  const Json entity = varkel_core::entity::to_json(line);
  const auto add = [&](const Json& record) {
    return Json{{"type", "add_component"}, {"entity", entity}, {"component", record}};
  };
  const auto set = [&](const Json& record) {
    return Json{{"type", "set_component"}, {"entity", entity}, {"component", record}};
  };
  const Json remove{{"type", "remove_component"}, {"entity", entity}, {"component_type", binding::kLineBindingType}};
  Json action;
  // The inverse has to mirror the forward step: a binding that did not exist is undone by removing
  // it, a changed one by setting the old record. Releasing an end keeps the component with that
  // end empty, so it is recorded as a set.
  if (!before) {
    action = Json{{"forward", Json::array({add(*after)})}, {"inverse", Json::array({remove})}};
  } else if (after) {
    action = Json{{"forward", Json::array({set(*after)})}, {"inverse", Json::array({set(*before)})}};
  } else {
    action = Json{{"forward", Json::array({remove})}, {"inverse", Json::array({add(*before)})}};
  }
  varkel_core::world_commit::append_world_commit_action(world, std::move(action));
}

}  // namespace varkel_plugin_line_element::binding_snap
