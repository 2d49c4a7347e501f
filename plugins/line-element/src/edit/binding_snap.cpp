/*
 * Finds where a line end being placed may attach to a connectable element, and separately writes
 * such an attachment onto the line. The first step only reads the world: it compares candidates,
 * keeps the closest offer, draws side markers and leaves a record in the preview under
 * kLineSnapKey. The second step takes a record of that type, changes one end of the line's
 * LineBinding and appends a commit action that can be replayed or reverted. Anchors are kept in
 * the target's local space, while distances are compared in board space.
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

// As box_anchor fills it, t runs from the minimum corner: 0 at the left end of a horizontal side
// or the bottom end of a vertical one, 1 at the other end.
struct Anchor {
  Vec2 local;
  Side side = Side::Top;
  float t = 0.0f;
};

// The nearest point of the box's outline, by the edge nearer to the point; near a corner
// (distances within 0.08 of the smaller side) by the larger relative offset from the centre.
Anchor box_anchor(const BoundingBox& box, Vec2 l) {
  // The floor keeps the divisions by w, h and their halves finite for a box with no width or
  // height.
  const float w = std::max(box.max.x - box.min.x, 1e-4f), h = std::max(box.max.y - box.min.y, 1e-4f);
  const bool bottom = std::abs(l.y - box.min.y) < std::abs(box.max.y - l.y);
  const float dv = bottom ? std::abs(l.y - box.min.y) : std::abs(box.max.y - l.y);
  const bool right = std::abs(l.x - box.min.x) > std::abs(box.max.x - l.x);
  const float dh = right ? std::abs(box.max.x - l.x) : std::abs(l.x - box.min.x);
  bool horizontal_edge;
  // On a 200 by 100 box from the origin, the point (195, 90) has dv 10 and dh 5. They differ by
  // less than 8, so the relative offsets decide: 0.8 vertically against 0.95 horizontally gives
  // the right side, with t 0.9.
  if (std::abs(dv - dh) <= 0.08f * std::min(w, h)) {
    const Vec2 c = box.center();
    horizontal_edge = std::abs(l.y - c.y) / (h / 2.0f) >= std::abs(l.x - c.x) / (w / 2.0f);
  } else {
    horizontal_edge = dh > dv;
  }
  Anchor a;
  if (horizontal_edge) {
    a.local = {std::clamp(l.x, box.min.x, box.max.x), bottom ? box.min.y : box.max.y};
    a.side = bottom ? Side::Bottom : Side::Top;
    a.t = (a.local.x - box.min.x) / w;
  } else {
    a.local = {right ? box.max.x : box.min.x, std::clamp(l.y, box.min.y, box.max.y)};
    a.side = right ? Side::Right : Side::Left;
    a.t = (a.local.y - box.min.y) / h;
  }
  a.t = std::clamp(a.t, 0.0f, 1.0f);
  return a;
}

// Undoes the transform in reverse order: position, then rotation, then scale. An axis scaled to
// nearly zero is left undivided, so the result stays finite.
Vec2 to_local(const Transform& t, Vec2 p) {
  Vec2 l = rotate(sub(p, t.position), -t.rotation);
  if (std::abs(t.scale.x) > 1e-4f) l.x /= t.scale.x;
  if (std::abs(t.scale.y) > 1e-4f) l.y /= t.scale.y;
  return l;
}

// The best offer so far; distance is what later candidates have to beat, and snapped is the board
// point the end jumps to.
struct Proposal {
  LineHandleSnapPreview record;
  float distance = 0.0f;
  Vec2 snapped;  // board point
};

}  // namespace

// Returns the snapped board point, or the given point unchanged when nothing is offered. Either
// way a record is stored, so a proposal from an earlier call does not linger.
Vec2 snap_line_end(const VoskWorld& world, EntityId line, std::uint32_t handle_id, PreviewState& preview,
                   Vec2 point, float zoom) {
  // Ranges are divided by the zoom so that they stay constant on screen: at zoom 2 the 60 becomes
  // 30 board units and the 14 becomes 7. The floor prevents a division by zero.
  const float z = std::max(zoom, 0.01f);
  const float near_range = 60.0f / z, side_range = 14.0f / z, outline_range = 22.0f / z, inner_depth = 44.0f / z;

  std::optional<Proposal> proposal;
  struct Highlight {
    float value = 0.0f;
    std::array<Vec2, 4> centres{};
    std::optional<Side> side;
  };
  std::optional<Highlight> highlight;

  world.each<varkel_core::components::Connectable, BoundingBox>([&](EntityId candidate, const auto&,
                                                                    const BoundingBox& box) {
    // A line never binds to itself or to what it carries.
    if (line_preview::entity_or_ancestor_matches(world, candidate, [&](EntityId e) { return e == line; })) return;
    const auto transform = varkel_core::world_transform::resolve_world_transform(world, candidate);
    if (!transform) return;
    const Geometry* geometry = world.get<Geometry>(candidate);
    const auto outline = geometry != nullptr ? contour::shape_outline(*geometry) : std::nullopt;

    // The order must match the numeric values of Side, because the index is cast to Side here and
    // stored as the side of the proposal.
    const std::array<Vec2, 4> box_centres{Vec2{0.0f, box.max.y}, Vec2{box.max.x, 0.0f}, Vec2{0.0f, box.min.y},
                                          Vec2{box.min.x, 0.0f}};
    std::array<Vec2, 4> centres{};
    std::size_t nearest = 0;
    float d_side = 0.0f;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto on_outline = outline ? contour::contour_side_center(*outline, static_cast<Side>(k)) : std::nullopt;
      centres[k] = coords::local_to_world(*transform, on_outline.value_or(box_centres[k]));
      const float d = distance(point, centres[k]);
      // The first centre seeds the minimum; the strict comparison then keeps the earlier side on a
      // tie.
      if (k == 0 || d < d_side) {
        d_side = d;
        nearest = k;
      }
    }

    const Vec2 l = to_local(*transform, point);
    const bool inside = geometry != nullptr ? contour::shape_contains_point(*geometry, l)
                                            : (box.min.x <= l.x && l.x <= box.max.x && box.min.y <= l.y &&
                                               l.y <= box.max.y);
    Anchor anchor;
    // The shape's own contour is preferred. Without a hit the box supplies side and t, and the
    // point is moved onto the shape's outline at that side where the shape can give one.
    if (const auto hit = geometry != nullptr ? contour::shape_nearest_contour_point(*geometry, l) : std::nullopt) {
      anchor = {hit->point, hit->side, hit->t};
    } else {
      anchor = box_anchor(box, l);
      if (geometry != nullptr) {
        if (const auto on_side = contour::shape_side_point(*geometry, anchor.side, anchor.t)) anchor.local = *on_side;
      }
    }
    const Vec2 anchor_world = coords::local_to_world(*transform, anchor.local);
    const float d_anchor = distance(point, anchor_world);

    // Markers have a wider reach than offers: at zoom 1, a point outside and 40 from the outline
    // shows the element's dots but gets no proposal from it.
    const float m = std::min(d_side, d_anchor);
    if (m <= near_range && (!highlight || m < highlight->value)) highlight = Highlight{m, centres, std::nullopt};

    const Vec2 size = geometry != nullptr ? contour::shape_size(*geometry) : box.size();
    enum class Offer { None, SideCentre, Contour } offer = Offer::None;
    if (inside) {
      // Well inside the element the nearest side centre wins over the outline. For a 100 by 60
      // shape at zoom 1 the limit is min(44, 21), so from a depth of 21 the end goes to a side
      // centre.
      const bool deep = d_anchor >= std::min(inner_depth, 0.35f * std::max(std::min(size.x, size.y), 1.0f));
      offer = deep || d_side <= side_range ? Offer::SideCentre : Offer::Contour;
    } else if (d_side <= side_range) {
      offer = Offer::SideCentre;
    } else if (d_side > near_range && d_anchor > near_range) {
      offer = Offer::None;
    } else if (d_anchor <= outline_range) {
      offer = Offer::Contour;
    }

    // A side centre competes by its own distance and an outline point by the distance to the
    // outline; on a tie the candidate visited first stays.
    if (offer == Offer::SideCentre && (!proposal || proposal->distance > d_side)) {
      proposal = Proposal{{candidate, kAutoCenter, static_cast<std::uint8_t>(nearest), 0.0f, 0.0f, line, handle_id},
                          d_side, centres[nearest]};
      highlight = Highlight{d_side, centres, static_cast<Side>(nearest)};
    } else if (offer == Offer::Contour && (!proposal || proposal->distance > d_anchor)) {
      LineHandleSnapPreview record{candidate, kFixedSide, static_cast<std::uint8_t>(anchor.side), anchor.t, 0.0f,
                                   line, handle_id};
      // With a shape geometry, the two numbers are the anchor's local coordinates; without one,
      // the first stays the fraction along the side.
      if (geometry != nullptr) {
        record.anchor_kind = kFixedPoint;
        record.first = anchor.local.x;
        record.second = anchor.local.y;
      }
      proposal = Proposal{record, d_anchor, anchor_world};
      highlight = Highlight{d_anchor, centres, std::nullopt};
    }
  });

  if (highlight) {
    // Only a side centre proposal sets the side, so for an outline proposal none of the four dots
    // is filled blue.
    for (std::size_t k = 0; k < 4; ++k) {
      const bool proposed = highlight->side && static_cast<std::size_t>(*highlight->side) == k;
      preview.add_overlay(varkel_core::preview::Dot{6.0f, 1.0f, highlight->centres[k],
                                                    proposed ? kMarkerBlue : std::array<float, 4>{1, 1, 1, 1},
                                                    kMarkerBlue});
    }
    preview.dirty = true;
  }
  // Finding no target is itself a proposal: applying this record clears the binding of that end.
  if (!proposal) {
    preview.set_custom(kLineSnapKey, LineHandleSnapPreview{{}, kUnbind, 0, 0.0f, 0.0f, line, handle_id});
    return point;
  }
  preview.set_custom(kLineSnapKey, proposal->record);
  return proposal->snapped;
}

// Applies one proposal to the start or the end. The component is serialised before and after the
// change, and the two states decide which commit action is appended; paths that change nothing
// append none.
void apply_binding_update(VoskWorld& world, EntityId line, bool start, const LineHandleSnapPreview& proposal) {
  const auto* current = world.get<LineBinding>(line);
  std::optional<Json> before;
  // Taken before any write, since current points at the component that is about to change.
  if (current != nullptr) before = binding::write_line_binding(*current);

  if (proposal.anchor_kind == kUnbind) {
    auto* stored = world.get_mut<LineBinding>(line);
    if (stored == nullptr) return;
    auto& end = start ? stored->start : stored->end;
    if (!end) return;
    end.reset();
    // The end was cleared in place through the pointer, so the change has to be marked here.
    world.dirty.mark_component_changed<LineBinding>(line);
  } else {
    // Starting from a copy keeps the binding of the other end; a line without the component starts
    // with an empty one.
    LineBinding next = current != nullptr ? *current : LineBinding{};
    binding::BindingAnchor anchor = binding::AutoCenter{};
    if (proposal.anchor_kind == kFixedSide) anchor = binding::FixedSide{proposal.first};
    if (proposal.anchor_kind == kFixedPoint) anchor = binding::FixedPoint{{proposal.first, proposal.second}};
    (start ? next.start : next.end) = LineBindingEnd{proposal.target, anchor, static_cast<Side>(proposal.side & 3)};
    // If the insert fails, no action is recorded, so the history does not describe a change that
    // did not happen.
    if (!world.insert(line, std::move(next))) return;
  }

  const auto* written = world.get<LineBinding>(line);
  std::optional<Json> after;
  if (written != nullptr) after = binding::write_line_binding(*written);
  if (!before && !after) return;
  // Binding again to the same anchor leaves equal records, and no empty step is appended.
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
  // A first binding is added going forward and removed going back; a later change sets the whole
  // component in both directions, so the inverse restores both ends.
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
