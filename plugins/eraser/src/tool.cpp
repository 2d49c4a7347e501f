/*
 * Turns pointer events into a set of marked strokes and, on release, into despawn commands; the
 * world itself is only read here. A press resets the marks, and each held move is cut into closely
 * spaced points. For each point the box index gives candidates, which are then tested against the
 * stroke's real shape in its local units. The marks last from press to release, while the trail is
 * timed separately and goes on fading through update after the release. Escape, a pointer cancel
 * or a tool change drops the marks, so nothing is erased.
 */
#include <varkel_plugin_eraser/tool.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_eraser/distance.hpp>
#include <varkel_plugin_freedraw/bounds.hpp>
#include <varkel_plugin_freedraw/components.hpp>
#include <varkel_plugin_highlighter/components.hpp>
#include <varkel_plugin_pen_element/components.hpp>

namespace varkel_plugin_eraser::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
namespace preview = varkel_core::preview;
using distance::point_to_bezier_distance;
using distance::point_to_segment_distance;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::world::VoskWorld;
using varkel_plugin_freedraw::components::FreedrawGeometry;
using varkel_plugin_highlighter::components::HighlighterGeometry;
using varkel_plugin_pen_element::components::PenGeometry;
using varkel_plugin_pen_element::components::Stroke;

// Presses and releases carry one button number, while moves carry a mask of held buttons, so the
// two constants are not interchangeable.
constexpr std::uint16_t kPrimaryButton = 0;
constexpr std::uint16_t kPrimaryHeld = 1;
constexpr float kTrailWidthPx = 5.0f;
constexpr float kTrailAlpha = 0.4f;
constexpr float kRingBorderPx = 1.0f;
constexpr preview::Colour kRingColour{0.5f, 0.5f, 0.5f, 0.8f};

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The control box of a segment, grown by t, leaves q out: no point of it is within t.
bool outside_grown_box(Vec2 q, std::initializer_list<Vec2> controls, float t) {
  // The box starts inside out, so the first control point sets all four sides.
  float x0 = std::numeric_limits<float>::max();
  float y0 = x0;
  float x1 = -x0;
  float y1 = -x0;
  for (const Vec2 c : controls) {
    x0 = std::min(x0, c.x);
    y0 = std::min(y0, c.y);
    x1 = std::max(x1, c.x);
    y1 = std::max(y1, c.y);
  }
  // A point exactly on the grown edge is kept, to agree with the <= t of the distance tests that
  // follow.
  return q.x < x0 - t || q.x > x1 + t || q.y < y0 - t || q.y > y1 + t;
}

// Whether a pen or highlighter stroke passes within t of q, in the stroke's own units.
bool stroke_within(const Stroke& stroke, Vec2 q, float t) {
  const auto& points = stroke.points;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Vec2 a = points[i - 1];
    const Vec2 b = points[i];
    std::optional<Vec2> out;
    std::optional<Vec2> in;
    if (stroke.handles) {
      // A segment leaves its start by that point's out handle and reaches its end by that point's
      // in handle. The size checks let a handle list shorter than the points leave the remaining
      // segments straight.
      if (i - 1 < stroke.handles->size()) out = (*stroke.handles)[i - 1].out;
      if (i < stroke.handles->size()) in = (*stroke.handles)[i].in;
    }
    if (!out && !in) {
      if (outside_grown_box(q, {a, b}, t)) continue;
      if (point_to_segment_distance(q, a, b) <= t) return true;
      continue;
    }
    // Handles are offsets from their own point; a missing one puts the control point on the
    // segment's end.
    const Vec2 c1 = out ? Vec2{a.x + out->x, a.y + out->y} : a;
    const Vec2 c2 = in ? Vec2{b.x + in->x, b.y + in->y} : b;
    // The curve lies inside its control box: a segment far from the point costs no samples.
    if (outside_grown_box(q, {a, c1, c2, b}, t)) continue;
    if (point_to_bezier_distance(q, a, c1, c2, b) <= t) return true;
  }
  return false;
}

// Inside the outline by the even-odd rule, else within t of an edge.
bool outline_within(const std::vector<Vec2>& outline, Vec2 q, float t) {
  const std::size_t n = outline.size();
  if (n >= 3) {
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is counted too.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const Vec2 a = outline[i];
      const Vec2 b = outline[j];
      // An edge flips the answer when its ends lie on different sides of q's height and it crosses
      // that height to the right of q. In the square (0,0), (10,0), (10,10), (0,10) with q =
      // (5,5), only the edge at x = 10 does so: one flip, inside.
      if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y + 0.000001f) + a.x) inside = !inside;
    }
    if (inside) return true;
  }
  // Two points enclose nothing but still have an edge to be near; fewer have none.
  if (n < 2) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (point_to_segment_distance(q, outline[i], outline[(i + 1) % n]) <= t) return true;
  }
  return false;
}

}  // namespace

// At zoom 2 the reach is 4 world units and at zoom 0.5 it is 16; the floor caps it at 800.
float radius(float zoom) { return kRadiusPx / std::max(zoom, 0.01f); }

std::vector<Vec2> move_marks(Vec2 l, Vec2 c, float r) {
  const float length = std::hypot(c.x - l.x, c.y - l.y);
  // With r = 8 the spacing is at most 6, so a move of 20 takes ceil(3.33) = 4 steps, which is five
  // marks 5 units apart. The lower limit of one step keeps a move of no length from dividing by
  // zero below.
  const double steps = std::max(1.0, std::ceil(double{length} / std::max(0.75 * r, 0.01)));
  // A length that overflows to infinity also ends here, before the conversion to an integer.
  if (!(steps <= static_cast<double>(kMaxMarksPerMove))) return {c};
  const auto n = static_cast<std::size_t>(steps);
  std::vector<Vec2> marks;
  marks.reserve(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    const float k = static_cast<float>(i) / static_cast<float>(n);
    marks.push_back({l.x + (c.x - l.x) * k, l.y + (c.y - l.y) * k});
  }
  return marks;
}

void EraserTool::refresh_index(ToolContext& ctx) {
  const VoskWorld& world = ctx.world;
  // The address is compared as well as the version, because two worlds may have the same version
  // number.
  if (indexed_world_ == &world && indexed_version_ == world.version()) return;
  std::vector<std::pair<EntityId, BoundingBox>> boxes;
  const auto add = [&](EntityId entity) {
    // A stroke without world bounds stays out of the index and so can't be marked.
    if (const auto box = ctx.bounds.world_bounds(world, entity)) boxes.emplace_back(entity, *box);
  };
  world.each<PenGeometry>([&](EntityId entity, const PenGeometry&) { add(entity); });
  world.each<HighlighterGeometry>([&](EntityId entity, const HighlighterGeometry&) { add(entity); });
  world.each<FreedrawGeometry>([&](EntityId entity, const FreedrawGeometry&) { add(entity); });
  strokes_.assign(boxes);
  indexed_world_ = &world;
  indexed_version_ = world.version();
}

bool EraserTool::touches(ToolContext& ctx, EntityId entity, Vec2 p, float r) const {
  const VoskWorld& world = ctx.world;
  // Locking protects an element: neither its own lock nor another user's lets it be erased.
  if (world.get<varkel_core::components::Locked>(entity) != nullptr) return false;
  if (const auto* locks = world.resource<varkel_core::components::runtime_resources::RemoteLocks>(); locks && locks->contains(entity)) {
    return false;
  }
  const auto transform = varkel_core::world_transform::resolve_world_transform(world, entity);
  const auto* local = world.get<BoundingBox>(entity);
  if (!transform || local == nullptr) return false;
  // Stroke points are stored in local units, so the pointer is brought to them once instead of
  // transforming every point.
  const Vec2 q = varkel_plugin_freedraw::bounds::inverse_transform_point(*transform, p, local->center());
  // The reach is divided by the larger scale, its sign ignored for mirrored strokes: at scale (4,
  // 2), r = 8 becomes 2 local units. The 0.001 floor avoids dividing by zero for a stroke scaled
  // to nothing.
  const float sx = std::fabs(transform->scale.x);
  const float sy = std::fabs(transform->scale.y);
  const float largest = std::max(sx, sy);
  const float s = std::max(std::isnan(largest) ? sx : largest, 0.001f);
  const float local_r = r / s;
  // The points run along the middle of the line, so half its thickness is added: thickness 3 and a
  // local reach of 8 give 9.5.
  if (const auto* pen = world.get<PenGeometry>(entity)) return stroke_within(*pen, q, pen->thickness * 0.5f + local_r);
  if (const auto* highlighter = world.get<HighlighterGeometry>(entity)) {
    return stroke_within(*highlighter, q, highlighter->thickness * 0.5f + local_r);
  }
  // Here the points are already the stroke's outer edge, so no thickness is added.
  if (const auto* freedraw = world.get<FreedrawGeometry>(entity)) return outline_within(freedraw->points, q, local_r);
  return false;
}

void EraserTool::mark(EntityId entity) {
  // The set rejects repeats and the vector keeps the first-marked order, so both must change
  // together.
  if (marked_set_.insert(entity).second) marked_.push_back(entity);
}

void EraserTool::mark_entities_at_point(ToolContext& ctx, Vec2 p, float r) {
  if (!finite(p)) return;
  refresh_index(ctx);
  // This finds only boxes that meet the square around p; touches then decides by the real shape.
  std::vector<EntityId> candidates = strokes_.query_aabb(p.x - r, p.y - r, p.x + r, p.y + r);
  if (candidates.empty()) return;
  // Pen strokes first, then highlighter, then freehand ones; by entity within a kind, so that
  // the marking order never depends on the index's layout.
  const VoskWorld& world = ctx.world;
  // The kinds are checked in the same order as in touches, so an entity holding two of them is
  // ranked by the one it is tested as.
  const auto rank = [&world](EntityId entity) {
    if (world.get<PenGeometry>(entity) != nullptr) return 0;
    return world.get<HighlighterGeometry>(entity) != nullptr ? 1 : 2;
  };
  std::ranges::sort(candidates, [&rank](EntityId a, EntityId b) {
    const int ra = rank(a);
    const int rb = rank(b);
    return ra != rb ? ra < rb : a.to_bits() < b.to_bits();
  });
  for (const EntityId entity : candidates) {
    // The set is checked first, so strokes already marked skip the geometry test as the drag goes
    // on over them.
    if (!marked_set_.contains(entity) && touches(ctx, entity, p, r)) mark(entity);
  }
}

void EraserTool::mark_move(ToolContext& ctx, Vec2 c, float r) {
  // Needs last_point_ to be set, which on_input checks; on_input also advances it afterwards, so
  // the trail segment below still starts at the old point.
  for (const Vec2 p : move_marks(*last_point_, c, r)) mark_entities_at_point(ctx, p, r);
  trail_.push_back({*last_point_, c, clock_.now_ms()});
}

void EraserTool::cleanup_old_trail() {
  const double now = clock_.now_ms();
  std::erase_if(trail_, [now](const TrailSegment& segment) { return now - segment.time_ms >= kTrailMs; });
}

void EraserTool::update_overlays(preview::PreviewState& preview, Vec2 c) const {
  // The overlays are rebuilt whole on each call, otherwise old segments and rings would pile up.
  preview.clear_overlays();
  const double now = clock_.now_ms();
  for (const TrailSegment& segment : trail_) {
    // Opacity falls linearly with age: at 125 ms it is (1 - 125 / 250) * 0.4 = 0.2.
    const auto alpha = static_cast<float>(std::max(0.0, 1.0 - (now - segment.time_ms) / kTrailMs) * kTrailAlpha);
    if (alpha > 0.01f) {
      preview.add_overlay(preview::StyledLine{kTrailWidthPx, segment.start, segment.end, {0.85f, 0.85f, 0.85f, alpha}});
    }
  }
  if (!erasing_) preview.add_overlay(preview::Ring{kRadiusPx, kRingBorderPx, c, kRingColour});
}

void EraserTool::clear_state() {
  // Drops the marks without making commands, which is what turns an unfinished drag into a
  // cancelled one.
  erasing_ = false;
  last_point_.reset();
  marked_.clear();
  marked_set_.clear();
  trail_.clear();
}

std::vector<varkel_core::world_command::WorldCommand> EraserTool::take_despawn_commands() {
  std::vector<varkel_core::world_command::WorldCommand> commands;
  commands.reserve(marked_.size());
  for (const EntityId entity : marked_) commands.push_back({varkel_core::world_command::Despawn{entity}});
  // Both are emptied together; an entity left in the set alone could not be marked again.
  marked_.clear();
  marked_set_.clear();
  return commands;
}

void EraserTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(preview::CursorStyle::Crosshair); }

void EraserTool::on_deactivate(ToolContext& ctx) {
  clear_state();
  ctx.preview.clear_overlays();
  ctx.preview.set_cursor(preview::CursorStyle::Default);
}

ToolResponse EraserTool::update(ToolContext& ctx) {
  if (!erasing_ && trail_.empty()) {
    ctx.preview.clear_overlays();
    return {};
  }
  cleanup_old_trail();
  update_overlays(ctx.preview, ctx.input.world_position);
  ToolResponse response;
  // Once the last segment has expired no further update is requested, so the redraws stop by
  // themselves.
  if (!trail_.empty()) response.update_after_ms = kRedrawAfterMs;
  return response;
}

ToolResponse EraserTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  const Vec2 pointer = ctx.input.world_position;
  const float r = radius(ctx.input.zoom);
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    erasing_ = true;
    // Marks left by a drag that saw no release must not be erased by this one. The trail is kept,
    // so the previous drag's tail goes on fading.
    marked_.clear();
    marked_set_.clear();
    last_point_.reset();
    // A press at a position that is not finite still starts erasing; the path then begins at the
    // first finite move.
    if (finite(pointer)) {
      last_point_ = pointer;
      mark_entities_at_point(ctx, pointer, r);
    }
    ctx.preview.set_cursor(preview::CursorStyle::Crosshair);
    return ToolResponse::handled();
  }
  if (const auto* move = std::get_if<tool_input::PointerMove>(&event)) {
    // Done before the test for erasing, because the ring has to follow a pointer with no button
    // held.
    cleanup_old_trail();
    update_overlays(ctx.preview, pointer);
    if (!erasing_ || (move->buttons & kPrimaryHeld) == 0) return {};
    // A position that is not finite marks nothing and leaves the path where it was.
    if (finite(pointer)) {
      if (last_point_) {
        mark_move(ctx, pointer, r);
      } else {
        mark_entities_at_point(ctx, pointer, r);
      }
      last_point_ = pointer;
    }
    return ToolResponse::handled();
  }
  if (const auto* up = std::get_if<tool_input::PointerUp>(&event)) {
    if (!erasing_ || up->button != kPrimaryButton) return {};
    ToolResponse response = ToolResponse::handled();
    // Taken before the state is reset; a release with nothing marked is still handled, with an
    // empty command list.
    response.commands = take_despawn_commands();
    erasing_ = false;
    last_point_.reset();
    if (trail_.empty()) {
      ctx.preview.clear_overlays();
    } else {
      // The rest of the trail fades through update, which needs this first request to get going.
      response.update_after_ms = kRedrawAfterMs;
    }
    ctx.preview.set_cursor(preview::CursorStyle::Crosshair);
    return response;
  }
  const auto* key = std::get_if<tool_input::KeyDown>(&event);
  const bool escape = key != nullptr && (key->key == "Escape" || key->code == "Escape");
  // When no drag is under way, Escape falls through unhandled.
  if ((escape || std::holds_alternative<tool_input::PointerCancel>(event)) && erasing_) {
    clear_state();
    ctx.preview.set_cursor(preview::CursorStyle::Default);
    return ToolResponse::handled();
  }
  return {};
}

}  // namespace varkel_plugin_eraser::tool
