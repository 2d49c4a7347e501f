#pragma once
// Where a bound connector end sits on its element as the element is now (stored, or as a drag
// previews it): the side an automatic end leaves from, the point on that side or the outline,
// and whether anything about the end changed since it was last placed. Also the side whose
// outward normal best follows a direction.
#include <optional>
#include <utility>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/bound_ends.hpp>

namespace varkel_plugin_line::anchors {

using varkel_core::Vec2;
using varkel_core::components::Transform;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::binding::LineBindingEnd;
using varkel_plugin_line_element::binding::Side;

// The side an automatic end takes, seen from a reference point (usually the other end).
using varkel_plugin_line_element::bound_ends::choose_auto_side;

struct ResolvedAnchor {
  Vec2 point;  // world
  bool changed = false;
};

// Places the end on its target (the preview's composed placement first): an automatic end
// chooses its side once it has been placed before, a fixed point takes the side it lies
// nearest. The end's side and cached target transform are updated. Changed: the side moved,
// a stored number is not a number, or the target stands elsewhere than when last placed.
// None, with the end untouched, when the target has no box or no placement.
[[nodiscard]] std::optional<ResolvedAnchor> resolve_binding_anchor(const VoskWorld& world, const PreviewState* preview,
                                                                   LineBindingEnd& end, Vec2 reference);
// The anchor where it is now on its stored side, on the target's own preview transform (its
// parents not composed), without choosing anything.
[[nodiscard]] std::optional<Vec2> current_anchor_pos(const VoskWorld& world, const PreviewState* preview,
                                                     const LineBindingEnd& end);
// The side whose world normal points most along the direction (ties: the later side); the
// fallback for a direction shorter than 0.01 or no transform.
[[nodiscard]] Side side_matching_world_direction(const std::optional<Transform>& transform, Side fallback,
                                                 Vec2 direction);

}  // namespace varkel_plugin_line::anchors
