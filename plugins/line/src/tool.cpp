/*
 * Turns raw pointer and key events into a connector that is dragged out, previewed and then handed
 * over as a spawn request. Moves with no drag under way only show the connection points of a
 * nearby element. During a drag ends_ carries the state from call to call: press fills it, move
 * updates it, update_preview draws it and release builds the new element from it. A press has to
 * come first, since it sets dragging_ and drops the bindings, points and route of the drag before.
 * For elbows preview_points_ hands the routed points to spawn_request, so the element matches its
 * preview.
 */
#include <varkel_plugin_line/tool.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include <varkel_base/log.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/routing.hpp>
#include <varkel_plugin_line_element/snapshot.hpp>
#include <varkel_plugin_text/color.hpp>

namespace varkel_plugin_line::tool {
namespace {

namespace binding_snap = varkel_plugin_line_element::binding_snap;
namespace components = varkel_plugin_line_element::components;
namespace snapshot = varkel_plugin_line_element::snapshot;
namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::preview::CursorStyle;

constexpr const char* kLogTarget = "varkel_plugin_line::tool";
// Compared with the button number of a press or release. The buttons field of a move is a bit mask
// instead, where on_input tests bit 0.
constexpr std::uint16_t kPrimaryButton = 0;
// tan 12°: a drag this close to an axis lies on it.
constexpr float kAxisSnap = 0.212556556f;
// A connection point facing away from the pointer across its own element loses to any other.
constexpr float kCrossingCost = 100000000.0f;
constexpr std::array<float, 4> kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The value must already be known to hold a string; apply_options makes sure of that through
// string_at.
const std::string& text_of(const Json& value) { return value.get_ref<const std::string&>(); }

// An unknown name gives no value, so apply_options keeps the current type. The arrow and pattern
// lookups below fall back to a default instead.
std::optional<LineType> line_type_named(std::string_view name) {
  if (name == "straight" || name == "line") return LineType::Straight;
  if (name == "elbow" || name == "elbowH" || name == "elbowHorizontal") return LineType::ElbowHorizontal;
  if (name == "elbowV" || name == "elbowVertical") return LineType::ElbowVertical;
  if (name == "curved" || name == "curve") return LineType::Curved;
  return std::nullopt;
}

// An unknown name counts as None, so a misspelt option takes the arrows away rather than keeping
// the earlier mode.
components::ArrowMode arrow_mode_named(std::string_view name) {
  if (name == "end") return components::ArrowMode::End;
  if (name == "start") return components::ArrowMode::Start;
  if (name == "both") return components::ArrowMode::Both;
  return components::ArrowMode::None;
}

components::ArrowStyle arrow_style_named(std::string_view name) {
  if (name == "angle") return components::ArrowStyle::Angle;
  if (name == "stealth") return components::ArrowStyle::Stealth;
  if (name == "diamond") return components::ArrowStyle::Diamond;
  if (name == "circle") return components::ArrowStyle::Circle;
  if (name == "triangleThin") return components::ArrowStyle::TriangleThin;
  return components::ArrowStyle::Triangle;
}

components::LineElementPattern pattern_named(std::string_view name) {
  if (name == "dashed") return components::LineElementPattern::Dashed;
  if (name == "dotted") return components::LineElementPattern::Dotted;
  if (name == "wavy") return components::LineElementPattern::Wavy;
  return components::LineElementPattern::Solid;
}

// Six digits are red, green and blue; eight add alpha. Other counts are no colour here.
std::optional<components::Color> colour_named(std::string_view text) {
  namespace color = varkel_plugin_text::color;
  const auto number = color::read_hex_number(text);
  if (!number) return std::nullopt;
  // The second argument is the bit where the channel starts. Red starts at bit 16 here, but at bit
  // 24 with eight digits, because alpha then takes the lowest eight bits.
  if (number->digits == 6) {
    return components::Color{color::channel(number->value, 16), color::channel(number->value, 8),
                             color::channel(number->value, 0), 1.0f};
  }
  if (number->digits == 8) {
    return components::Color{color::channel(number->value, 24), color::channel(number->value, 16),
                             color::channel(number->value, 8), color::channel(number->value, 0)};
  }
  return std::nullopt;
}

std::string_view side_name(Side side) {
  switch (side) {
    case Side::Top: return "top";
    case Side::Right: return "right";
    case Side::Bottom: return "bottom";
    case Side::Left: return "left";
  }
  // Reached only by a value outside the four sides; it keeps the function from ending without a
  // result.
  return "top";
}

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Turns the offer made for one element into the answer that hover, press and move share. The
// connectors and the hovered element are filled in for every offer, so the dots can be shown even
// where nothing is bound.
HoverSnap answer_of(const binding_snap::TargetView& view, binding_snap::Offer offer) {
  HoverSnap snap;
  snap.connectors = view.connectors;
  snap.hovered = view.target;
  switch (offer) {
    case binding_snap::Offer::Connector: {
      const ConnectorPoint& c = view.connectors[view.nearest];
      // The two zeros are unused: binding_to_json and the routing read first and second only for
      // the fixed anchors.
      snap.binding = ToolBinding{Anchor::AutoCenter, c.side, 0.0f, 0.0f, view.target};
      snap.point = c.world;
      snap.highlighted_side = static_cast<std::uint8_t>(c.side);
      break;
    }
    case binding_snap::Offer::Outline: {
      const auto& p = view.side_point;
      // What first and second mean depends on the anchor: a shape stores a local point (x, y),
      // while any other element stores the position t along the side and leaves second at zero.
      snap.binding = view.shape ? ToolBinding{Anchor::FixedPoint, p.side, p.local.x, p.local.y, view.target}
                                : ToolBinding{Anchor::FixedSide, p.side, p.t, 0.0f, view.target};
      snap.point = p.world;
      break;
    }
    // The binding stays empty, which tells press and move to keep the raw pointer position.
    case binding_snap::Offer::HoverOnly: break;
  }
  return snap;
}

ToolResponse switch_to_select() {
  ToolResponse response = ToolResponse::handled();
  response.switch_tool = std::string(varkel_core::tools::kSelectTool);
  return response;
}

}  // namespace

// A FixedPoint is also written as "fixedSide", with t held at 0.5, and only the extra "local" pair
// tells the two apart. A point at (10, 20) gives anchor "fixedSide", t 0.5 and local [10, 20]; a
// FixedSide at 0.25 gives t 0.25 and no local.
Json binding_to_json(const ToolBinding& binding) {
  Json out{{"target", varkel_core::entity::to_json(binding.target)},
           {"anchor", binding.anchor == Anchor::AutoCenter ? "autoCenter" : "fixedSide"},
           {"side", side_name(binding.side)}};
  if (binding.anchor == Anchor::FixedSide) out["t"] = from_f32(binding.first);
  if (binding.anchor == Anchor::FixedPoint) {
    out["t"] = 0.5;
    out["local"] = Json::array({from_f32(binding.first), from_f32(binding.second)});
  }
  return out;
}

LineTool::LineTool() : LineTool(varkel_plugin_line_element::routing::route_orthogonal) {}

// Takes the router as an argument, so another one can stand in for the orthogonal router of the
// default constructor.
LineTool::LineTool(tool_preview::Router router) : routing_(std::move(router)) {}

// Changes only the settings whose key is present with a usable value; the others keep what they
// had. Nothing is redrawn here: the new values show at the next update_preview and are read again
// by spawn_request.
void LineTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  const auto string_at = [&](const char* key) -> const Json* {
    const auto it = options.find(key);
    return it != options.end() && it->is_string() ? &*it : nullptr;
  };
  if (const auto* v = string_at("lineType")) {
    if (const auto type = line_type_named(text_of(*v))) ends_.type = *type;
  }
  if (const auto* v = string_at("arrow")) arrow_mode_ = arrow_mode_named(text_of(*v));
  if (const auto* v = string_at("arrowStyle")) arrow_style_ = arrow_style_named(text_of(*v));
  if (const auto it = options.find("thickness"); it != options.end()) {
    // An invisible connector nobody can pick, or one whose bounds cover the board, is no option.
    if (const auto thickness = varkel_base::json::to_f32(*it); thickness && *thickness > 0.0f) thickness_ = *thickness;
  }
  if (const auto* v = string_at("pattern")) pattern_ = pattern_named(text_of(*v));
  if (const auto* v = string_at("color")) {
    if (const auto colour = colour_named(text_of(*v))) color_ = *colour;
  }
}

// Scans the elements near the pointer and answers for the one with the lowest score. No result
// means that the scan offered no element; a result without a binding means that one is hovered but
// nothing is snapped to.
std::optional<HoverSnap> LineTool::sticker_hover_and_snap(bool dragging, const VoskWorld& world, float zoom,
                                                          Vec2 pointer) const {
  const auto ranges = binding_snap::snap_ranges(zoom);
  // A drag binds to an outline within the near range, a plain hover within the outline range.
  const float binding_radius = dragging ? ranges.near : ranges.outline;
  std::optional<HoverSnap> best;
  float best_score = 0.0f;
  binding_snap::scan_targets(world, pointer, ranges, [&](const binding_snap::TargetView& view) {
    // An element that contains the pointer scores -1 and so beats one that is merely close, as
    // distances are not negative.
    const float score = view.inside ? -1.0f : view.side_point.distance;
    // Only a worse score is skipped, so on a tie the element visited later wins. With scores 4, -1
    // and -1 in that order, the third is the answer.
    if (best && score > best_score) return;
    best = answer_of(view, binding_snap::decide(view, ranges, binding_radius));
    best_score = score;
  });
  return best;
}

// Keeps an element hovered a little longer than the scan would, so that the dots do not flicker at
// the edge of its range. hover calls it only when the scan found nothing.
std::optional<HoverSnap> LineTool::sticker_hover_for_target(const VoskWorld& world, EntityId target, float zoom,
                                                            Vec2 pointer) const {
  const auto ranges = binding_snap::snap_ranges(zoom);
  const auto view = binding_snap::view_target(world, target, pointer, ranges);
  if (!view) return std::nullopt;
  // With a near range of 10 the limit is 15: an outline 14 away keeps the hover, and it ends once
  // both the outline and the nearest connector are more than 15 away.
  const float keep = 1.5f * ranges.near;
  if (!view->inside && view->connector_distance > keep && view->side_point.distance > keep) return std::nullopt;
  return answer_of(*view, binding_snap::decide(*view, ranges, ranges.outline));
}

void LineTool::set_connector_overlays(PreviewState& preview, const std::array<ConnectorPoint, 4>& connectors,
                                      std::uint8_t highlighted_side) {
  // The old dots go first; otherwise those of the previous element would stay beside the new ones.
  preview.clear_overlays();
  for (const auto& c : connectors) {
    const bool highlighted = static_cast<std::uint8_t>(c.side) == highlighted_side;
    preview.add_overlay(varkel_core::preview::Dot{6.0f, 1.0f, c.world,
                                                  highlighted ? binding_snap::kMarkerBlue : kWhite,
                                                  binding_snap::kMarkerBlue});
  }
  preview.dirty = true;
}

void LineTool::clear_connector_overlays(PreviewState& preview) {
  preview.clear_overlays();
  preview.dirty = true;
}

// Takes away only the polyline. The dots are overlays and need clear_connector_overlays.
void LineTool::clear_preview(PreviewState& preview) { preview.remove_custom(components::kPolylinePreviewKey); }

// Rebuilds the shown polyline from ends_ and the current style, so it must run after every change
// to the ends. pattern_ is not passed on here; it reaches the element through spawn_request.
void LineTool::update_preview(const VoskWorld& world, PreviewState& preview) {
  auto points = tool_preview::generate_preview_points(ends_);
  // An unbound elbow whose ends coincide shrinks to one point, as happens on the press itself.
  // Nothing is drawn or stored then.
  if (points.size() < 2) return;
  if (ends_.type == LineType::ElbowHorizontal || ends_.type == LineType::ElbowVertical) {
    points = routing_.route(world, ends_, std::move(points));
    // Copied before the points are moved into the preview below; spawn_request reads this copy at
    // the release.
    preview_points_ = points;
  }
  components::PolylinePreview shown;
  shown.points = std::move(points);
  shown.color = color_;
  shown.arrow_mode = arrow_mode_;
  shown.arrow_style = arrow_style_;
  shown.thickness = thickness_;
  preview.set_custom(components::kPolylinePreviewKey, std::move(shown));
}

void LineTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

// Also abandons a drag in progress, so that switching tools leaves neither a polyline nor dots
// behind.
void LineTool::on_deactivate(ToolContext& ctx) {
  reset(ctx.preview);
  ctx.preview.set_cursor(CursorStyle::Default);
}

// Ends the drag without spawning anything. The end positions, preview_points_ and the routing
// cache are left alone, because press sets them anew before they are read again.
void LineTool::reset(PreviewState& preview) {
  dragging_ = false;
  ends_.start_binding.reset();
  ends_.end_binding.reset();
  hovered_.reset();
  clear_connector_overlays(preview);
  clear_preview(preview);
}

void LineTool::hover(ToolContext& ctx) {
  const Vec2 pointer = ctx.input.world_position;
  auto snap = sticker_hover_and_snap(false, ctx.world, ctx.input.zoom, pointer);
  // The fresh scan has priority, so another element can take over at once; the element hovered
  // before is asked only when the scan comes back empty.
  if (!snap && hovered_) snap = sticker_hover_for_target(ctx.world, *hovered_, ctx.input.zoom, pointer);
  if (!snap) {
    hovered_.reset();
    clear_connector_overlays(ctx.preview);
    return;
  }
  set_connector_overlays(ctx.preview, snap->connectors, snap->highlighted_side);
  hovered_ = snap->hovered;
}

ToolResponse LineTool::press(ToolContext& ctx) {
  dragging_ = true;
  ends_.start_binding.reset();
  ends_.end_binding.reset();
  hovered_.reset();
  preview_points_.reset();
  // The routing keeps obstacle boxes and its last route for the length of a drag. Without this
  // call a new drag would be checked against the boxes of the previous one.
  routing_.clear();
  const Vec2 pointer = ctx.input.world_position;
  ends_.start = ends_.end = pointer;
  if (const auto snap = sticker_hover_and_snap(true, ctx.world, ctx.input.zoom, pointer)) {
    set_connector_overlays(ctx.preview, snap->connectors, snap->highlighted_side);
    if (snap->binding) {
      ends_.start_binding = snap->binding;
      // Both ends start on the snapped point, so the connector has no length until the first move.
      ends_.start = ends_.end = snap->point;
    }
    hovered_ = snap->hovered;
  } else {
    clear_connector_overlays(ctx.preview);
  }
  ctx.preview.set_cursor(CursorStyle::Crosshair);
  update_preview(ctx.world, ctx.preview);
  return ToolResponse::handled();
}

// An end that sits in the middle of a side turns to the side facing the pointer: the
// nearest connection point whose way to the pointer does not cross its own element.
void LineTool::face_pointer(const VoskWorld& world, Vec2 pointer) {
  auto& binding = ends_.start_binding;
  // An end on a fixed side or point stays where it was put; only a centred one may change sides.
  if (!binding || binding->anchor != Anchor::AutoCenter) return;
  const auto* box = world.get<BoundingBox>(binding->target);
  const auto transform = binding_snap::target_transform(world, binding->target);
  // The bound element may have lost its box or transform during the drag; the start then stays
  // where it is.
  if (box == nullptr || !transform) return;
  const auto connectors = binding_snap::compute_connectors(
      *box, *transform, world.get<binding_snap::Geometry>(binding->target));
  const BoundingBox world_box = box->to_world_rotated(transform->position, transform->scale, transform->rotation);
  std::optional<Side> best;
  float best_cost = 0.0f;
  for (const auto& c : connectors) {
    const float dx = c.world.x - pointer.x, dy = c.world.y - pointer.y;
    float cost = dx * dx + dy * dy;
    // The penalty equals a distance of 10000 squared. A point 50 away that crosses costs 2500 +
    // 100000000 and loses to one 400 away that does not, at 160000. If all of them cross, the
    // nearest still wins.
    if (varkel_plugin_line_element::routing::segment_crosses_aabb(world_box, c.world, pointer)) cost += kCrossingCost;
    if (!best || cost < best_cost) {
      best = c.side;
      best_cost = cost;
    }
  }
  if (!best || *best == binding->side) return;
  binding->side = *best;
  // The side and the start position must change together, or the stored binding would disagree
  // with the drawn line.
  ends_.start = varkel_plugin_line_element::coords::local_to_world(*transform, binding_snap::side_middle(*box, *best));
}

ToolResponse LineTool::move(ToolContext& ctx, bool primary_held) {
  if (!dragging_) {
    hover(ctx);
    return ToolResponse::handled();
  }
  // Without the primary button the move is left unhandled and the drag keeps its last state.
  if (!primary_held) return {};
  // The end binding holds for one pointer position only, so each move has to find it again.
  ends_.end_binding.reset();
  Vec2 pointer = ctx.input.world_position;
  // Runs first and with the raw pointer, because it can shift ends_.start, which the axis snap
  // below compares against.
  face_pointer(ctx.world, pointer);
  if (const auto snap = sticker_hover_and_snap(true, ctx.world, ctx.input.zoom, pointer)) {
    set_connector_overlays(ctx.preview, snap->connectors, snap->highlighted_side);
    if (snap->binding) {
      ends_.end_binding = snap->binding;
      pointer = snap->point;
    }
    hovered_ = snap->hovered;
  } else {
    hovered_.reset();
    clear_connector_overlays(ctx.preview);
  }
  // A bound end must stay on its element, so only a free end is pulled onto an axis.
  if (!ends_.end_binding) {
    const float dx = std::abs(pointer.x - ends_.start.x), dy = std::abs(pointer.y - ends_.start.y);
    // Keeps the divisions below away from zero; a drag this flat already lies on the axis.
    if (dx >= 1e-4f && dy >= 1e-4f) {
      // With dx 100 and dy 20 the ratio is 0.2, so y takes the start's y; with dy 30 the ratio is
      // 0.3 and the pointer keeps its place.
      if (dy / dx <= kAxisSnap) {
        pointer.y = ends_.start.y;
      } else if (dx / dy <= kAxisSnap) {
        pointer.x = ends_.start.x;
      }
    }
  }
  ends_.end = pointer;
  update_preview(ctx.world, ctx.preview);
  return ToolResponse::handled();
}

// Builds the new element from the state left by the last move, plus a binding record if an end is
// bound. No value means that a point was not finite.
std::optional<varkel_core::tools::SpawnRequest> LineTool::spawn_request() const {
  snapshot::LineElementSnapshot shape;
  std::vector<Vec2> points;
  if (ends_.type == LineType::ElbowHorizontal || ends_.type == LineType::ElbowVertical) {
    snapshot::PolylineSnapshot polyline;
    // Prefers the routed points that were on screen; the plain elbow serves when update_preview
    // stored none during this drag.
    polyline.points = preview_points_ ? *preview_points_ : tool_preview::generate_preview_points(ends_);
    polyline.orthogonal = true;
    polyline.color = color_;
    polyline.thickness = thickness_;
    polyline.pattern = pattern_;
    polyline.arrow_mode = arrow_mode_;
    polyline.arrow_style = arrow_style_;
    points = polyline.points;
    shape = std::move(polyline);
  } else {
    snapshot::LineGeometrySnapshot line;
    line.start = ends_.start;
    line.end = ends_.end;
    if (ends_.type == LineType::Curved) {
      // These are the control points that generate_preview_points uses, so the curve keeps its
      // previewed shape.
      line.ctrl1 = Vec2{ends_.end.x, ends_.start.y};
      line.ctrl2 = Vec2{ends_.start.x, ends_.end.y};
    }
    line.color = color_;
    line.thickness = thickness_;
    line.pattern = pattern_;
    line.arrow_mode = arrow_mode_;
    line.arrow_style = arrow_style_;
    // The control points need no check of their own, since they only combine coordinates of the
    // two ends.
    points = {ends_.start, ends_.end};
    shape = line;
  }
  // The "line" reader takes null as absent: such a record would land far from the drag. An
  // elbow drops a point it cannot place, so the ends are asked too.
  if (!finite(ends_.start) || !finite(ends_.end) || !std::ranges::all_of(points, finite)) return std::nullopt;

  varkel_core::tools::SpawnRequest request;
  request.components.push_back(snapshot::to_value_with_type(shape));
  // A free end has no key in the record, and with both ends free there is no record at all.
  if (ends_.start_binding || ends_.end_binding) {
    Json record{{"type", "line.binding"}};
    if (ends_.start_binding) record["start"] = binding_to_json(*ends_.start_binding);
    if (ends_.end_binding) record["end"] = binding_to_json(*ends_.end_binding);
    request.components.push_back(std::move(record));
  }
  request.select = true;
  return request;
}

// Clears everything drawn for the drag before deciding whether it becomes an element. Each path
// returns to the select tool, even if nothing is spawned.
ToolResponse LineTool::release(ToolContext& ctx) {
  dragging_ = false;
  hovered_.reset();
  clear_connector_overlays(ctx.preview);
  clear_preview(ctx.preview);
  ctx.preview.set_cursor(CursorStyle::Crosshair);
  ToolResponse response = switch_to_select();
  const float dx = ends_.end.x - ends_.start.x, dy = ends_.end.y - ends_.start.y;
  // A click or a tiny drag spawns nothing. A length that is NaN does not pass this test and goes
  // on to spawn_request, which refuses it.
  if (std::sqrt(dx * dx + dy * dy) <= kMinLength) return response;
  auto request = spawn_request();
  if (!request) {
    varkel_base::log::logger(kLogTarget)->warn("a connector with a point that is not finite was not drawn");
    return response;
  }
  response.spawn_requests.push_back(std::move(*request));
  return response;
}

// Sends each event to the step it belongs to. An event that is not used returns an empty response
// instead of a handled one.
ToolResponse LineTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    return down->button == kPrimaryButton ? press(ctx) : ToolResponse{};
  }
  if (const auto* pointer_move = std::get_if<tool_input::PointerMove>(&event)) {
    return move(ctx, (pointer_move->buttons & 1U) != 0);
  }
  if (const auto* up = std::get_if<tool_input::PointerUp>(&event)) {
    // A release counts only if this tool saw the press; otherwise it could spawn a line from old
    // ends.
    return dragging_ && up->button == kPrimaryButton ? release(ctx) : ToolResponse{};
  }
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event)) {
    if (key->key != "Escape") return {};
    // Escape drops the drag: dragging_ is cleared, so the button release that follows spawns
    // nothing.
    reset(ctx.preview);
    ctx.preview.set_cursor(CursorStyle::Default);
    return switch_to_select();
  }
  return {};
}

}  // namespace varkel_plugin_line::tool
