#pragma once
// Where a bound line end is drawn while its target is dragged: the anchor on the target's
// previewed placement, an automatic side chosen from the other end without flicker, new
// control points for a curve, and the legs that keep an orthogonal route axis-parallel.
// Only what is drawn; no record is written.
#include <optional>
#include <vector>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/line_preview.hpp>

namespace varkel_plugin_line_element::bound_ends {

using binding::LineBindingEnd;
using binding::Side;
using varkel_core::Vec2;
using varkel_core::components::Transform;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;

struct ResolvedEnd {
  Vec2 point;  // board
  Side side = Side::Top;
  friend bool operator==(const ResolvedEnd&, const ResolvedEnd&) = default;
};

// The end's anchor on its stored side, on the target's previewed (else own) placement.
[[nodiscard]] std::optional<Vec2> current_anchor_pos_preview(const VoskWorld& world, const PreviewState& preview,
                                                             const LineBindingEnd& end);
// A fixed anchor keeps its side; an automatic one takes the visible side centre nearest the
// hint, keeping its stored side within 24 units of that, else the hint's dominant axis.
[[nodiscard]] std::optional<ResolvedEnd> resolve_bound_endpoint(const std::optional<LineBindingEnd>& end,
                                                                const VoskWorld& world, const PreviewState& preview,
                                                                Vec2 hint);
// The same on the target's placement, already known (none: the end does not resolve).
[[nodiscard]] std::optional<ResolvedEnd> resolve_bound_endpoint_at(const LineBindingEnd& end, const VoskWorld& world,
                                                                   const std::optional<Transform>& transform,
                                                                   Vec2 hint);
// The side an automatic end takes on a target of local box `local` under `transform`, seen
// from `reference`: the nearest side centre reached without crossing the target, the current
// side while it is reached and at most 24 further; when every side centre lies behind the
// target, the reference's dominant axis in the target's frame beyond a small dead band.
[[nodiscard]] Side choose_auto_side(const varkel_core::components::BoundingBox& local, const Transform& transform,
                                    Side current, const varkel_plugin_shape_element::components::Geometry* geometry,
                                    Vec2 reference);
// The inverse of the line mapping about its pivot; an axis scaled by 1e-4 or less stays.
[[nodiscard]] Vec2 line_world_to_local(const std::optional<Transform>& transform, Vec2 point, Vec2 pivot);
// How far a rebuilt control point stands off its end: 0.35 of the span, within 48..200.
[[nodiscard]] float control_distance(Vec2 start, Vec2 end);
// The end moved to p with its neighbour keeping the first or last leg axis-parallel.
void set_bound_orthogonal_endpoint(std::vector<Vec2>& points, bool start, Side side, Vec2 p);
// A corner inserted wherever two neighbours differ in both x and y by more than 0.5.
void force_orthogonal(std::vector<Vec2>& points);

// The bound ends of a straight or curved line re-resolved on its targets' previews, in the
// line's local frame; with `rebuild_controls` a curve whose end moved gets control points
// along the outward normals of the sides. False when no end moved.
bool resolve_line_ends(const VoskWorld& world, const PreviewState& preview, const binding::LineBinding& binding,
                       components::LineGeometry& line, const std::optional<Transform>& transform, Vec2 pivot,
                       bool rebuild_controls);
// The same on one frame's facts, each target placed once however many lines it holds.
bool resolve_line_ends(line_preview::PreviewFacts& facts, const binding::LineBinding& binding,
                       components::LineGeometry& line, const std::optional<Transform>& transform, Vec2 pivot,
                       bool rebuild_controls);

}  // namespace varkel_plugin_line_element::bound_ends
