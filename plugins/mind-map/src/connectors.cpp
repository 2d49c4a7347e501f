/*
 * Keeps one connector entity for each link between a mind-map node and its parent, and works out
 * the line it shows. reconcile_connectors spawns missing connectors and despawns stale ones, while
 * the sync functions reshape all of them or just those touched by a change. Shapes come from
 * geometry_with, which tries a direct curve or elbow first and routes around other nodes when that
 * is blocked. A shape is stored as either a LineGeometry or a PolylineGeometry, with a box that
 * later passes use to find connectors crossing an area.
 */
#include <varkel_plugin_mind_map/connectors.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_mind_map/layout.hpp>
#include <varkel_plugin_mind_map/node_upkeep.hpp>

namespace varkel_plugin_mind_map::connectors {
namespace {

using components::LayoutDirection;
using components::MindMapHidden;
using components::MindMapNode;
using varkel_core::components::NonSelectable;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_line_element::components::Color;
using varkel_plugin_line_element::components::VertexHandles;

constexpr float kThickness = 3.0f;
// Padding on every side of a connector's box, more than half of kThickness, so that the stroke
// stays within it.
constexpr float kBoxGrowth = 8.0f;
// A manual child this close to its parent's centre line is joined by a straight line.
constexpr float kAlignReach = 12.0f;
// How far outside an anchor the space must be free for a connector to come in there.
constexpr float kProbe = 24.0f;
constexpr float kSampleStep = 4.0f;
constexpr int kCubicSamples = 48;
// The usual handle length, as a share of the radius, for drawing a quarter circle with one cubic
// curve.
constexpr float kKappa = 0.5522848f;
// Used when the connector has to enter the child by another side. rounded_path takes the first
// radius that fits, so the values must run from large to small.
constexpr std::array<float, 6> kEntryRadii{88.0f, 64.0f, 48.0f, 32.0f, 16.0f, 8.0f};
constexpr float kEntryFallbackRadius = 4.0f;
// Up to this many connectors reshaped in one pass look their obstacles up one by one.
constexpr std::size_t kFewConnectors = 16;
// Used when the connector keeps its normal sides but has to go around something; ordered from
// large to small as well.
constexpr std::array<float, 7> kDetourRadii{160.0f, 120.0f, 88.0f, 64.0f, 48.0f, 32.0f, 16.0f};
constexpr float kDetourFallbackRadius = 8.0f;

Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 mul(Vec2 a, float s) { return {a.x * s, a.y * s}; }
float length(Vec2 a) { return std::hypot(a.x, a.y); }

// Sides in the router's numbering: 0 +y, 1 +x, 2 -y, 3 -x.
RouteSide side(int k) { return static_cast<RouteSide>(k); }
// Top means +y here, whereas the mind map's Side::Up lies towards -y, so a child marked Up is
// reached through the parent's Bottom.
Vec2 outward(RouteSide s) {
  switch (s) {
    case RouteSide::Top: return {0.0f, 1.0f};
    case RouteSide::Right: return {1.0f, 0.0f};
    case RouteSide::Bottom: return {0.0f, -1.0f};
    case RouteSide::Left: return {-1.0f, 0.0f};
  }
  return {};
}
// Half a turn is two steps in this numbering: Left 3 gives 5 % 4 = 1, which is Right.
RouteSide opposite(RouteSide s) { return side((static_cast<int>(s) + 2) % 4); }
// The middle of one edge: a box of 100 by 40 centred on the origin has its Right anchor at (50,
// 0).
Vec2 anchor(Vec2 centre, Vec2 size, RouteSide s) {
  const Vec2 n = outward(s);
  return {centre.x + n.x * size.x / 2.0f, centre.y + n.y * size.y / 2.0f};
}

// Edges count as inside, so a line that just touches a rectangle is treated as blocked.
bool contains(const Obstacle& o, Vec2 p) {
  return o.bounds.min.x <= p.x && p.x <= o.bounds.max.x && o.bounds.min.y <= p.y && p.y <= o.bounds.max.y;
}
bool any_contains(std::span<const Obstacle> obstacles, Vec2 p) {
  return std::ranges::any_of(obstacles, [&](const Obstacle& o) { return contains(o, p); });
}

// Gives 49 points including both ends, dense enough for the caller to test the curve as a chain of
// short straight pieces.
std::vector<Vec2> cubic_samples(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
  std::vector<Vec2> out;
  out.reserve(kCubicSamples + 1);
  for (int i = 0; i <= kCubicSamples; ++i) out.push_back(cubic_point(p0, p1, p2, p3, static_cast<float>(i) / kCubicSamples));
  return out;
}

Color colour_of(std::string_view text) {
  const auto rgb = node_upkeep::parse_rgb(text);
  return {rgb[0], rgb[1], rgb[2], 1.0f};
}

BoundingBox box_around(std::span<const Vec2> points) {
  // Starts inside out so that the first point sets all four limits. At least one point is needed
  // for a finite box.
  BoundingBox box{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
                  {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}};
  for (const Vec2 p : points) {
    box.min = {std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y)};
    box.max = {std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y)};
  }
  box.min = sub(box.min, {kBoxGrowth, kBoxGrowth});
  box.max = add(box.max, {kBoxGrowth, kBoxGrowth});
  return box;
}

RoutedShape curve(Vec2 s, Vec2 e, Vec2 c1, Vec2 c2, Color colour) {
  LineGeometry line;
  line.start = s;
  line.end = e;
  line.ctrl1 = c1;
  line.ctrl2 = c2;
  line.color = colour;
  line.thickness = kThickness;
  // A cubic curve stays within the hull of its ends and control points, so a box around these four
  // holds all of it.
  const std::array points{s, e, c1, c2};
  return {line, box_around(points)};
}

RoutedShape connector_polyline(std::vector<Vec2> points, std::optional<HandleList> handles, Color colour, bool rounded,
                               bool orthogonal) {
  // Handles are offsets from their own vertex, so they are added to the points here, before the
  // points are moved into the line.
  std::vector<Vec2> extent = points;
  if (handles) {
    // Checks both sizes because rounded_route returns an empty handle list for a route without
    // corners.
    for (std::size_t i = 0; i < handles->size() && i < points.size(); ++i) {
      if ((*handles)[i].in_handle) extent.push_back(add(points[i], *(*handles)[i].in_handle));
      if ((*handles)[i].out_handle) extent.push_back(add(points[i], *(*handles)[i].out_handle));
    }
  }
  PolylineGeometry line;
  line.points = std::move(points);
  line.handles = std::move(handles);
  line.color = colour;
  line.thickness = kThickness;
  line.joint_rounded = rounded;
  line.orthogonal = orthogonal;
  line.round_caps = true;
  return {line, box_around(extent)};
}

// The route rounded with the first radius whose arcs stay clear of the obstacles.
RoutedShape rounded_path(std::span<const Vec2> route, std::span<const float> radii, float fallback,
                         std::span<const Obstacle> obstacles, Color colour) {
  for (const float radius : radii) {
    auto [points, handles] = rounded_route(route, radius);
    if (!handled_polyline_hits_obstacles(points, handles, obstacles)) {
      return connector_polyline(std::move(points), std::move(handles), colour, true, false);
    }
  }
  // The fallback is taken without a test, so a route found is drawn even where its arcs still
  // touch an obstacle.
  auto [points, handles] = rounded_route(route, fallback);
  return connector_polyline(std::move(points), std::move(handles), colour, true, false);
}

struct Drawn {
  Vec2 centre;
  Vec2 size;
};
// Size as seen on screen, with any preview transform applied. The absolute scale keeps it positive
// for a mirrored node, and an entity without a node record gets size zero.
Drawn drawn_node(const VoskWorld& world, const PreviewState* preview, EntityId entity) {
  const Transform t = layout::node_visual_transform(world, preview, entity);
  const auto* node = world.get<MindMapNode>(entity);
  if (node == nullptr) return {t.position, {0.0f, 0.0f}};
  return {t.position, {node->width * std::fabs(t.scale.x), node->height * std::fabs(t.scale.y)}};
}

// node_obstacle_box with the node's record at hand.
BoundingBox obstacle_box_of(const VoskWorld& world, const PreviewState* preview, EntityId node,
                            const MindMapNode* record) {
  const Transform t = layout::node_visual_transform(world, preview, node);
  const auto* own = world.get<BoundingBox>(node);
  const float w = record != nullptr ? record->width : 0.0f;
  const float h = record != nullptr ? record->height : 0.0f;
  // The entity's own box is preferred; without one, a box of the recorded size centred on the node
  // stands in.
  const BoundingBox local = own != nullptr ? *own : BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
  // A negative scale swaps the corners, hence the min and max below: local x from -10 to 40 at
  // scale -2 gives 20 and -80, which becomes -80 to 20.
  const Vec2 p{local.min.x * t.scale.x, local.min.y * t.scale.y};
  const Vec2 q{local.max.x * t.scale.x, local.max.y * t.scale.y};
  return {{t.position.x + std::fmin(p.x, q.x), t.position.y + std::fmin(p.y, q.y)},
          {t.position.x + std::fmax(p.x, q.x), t.position.y + std::fmax(p.y, q.y)}};
}

// Every visible node's obstacle rectangle, found once for a pass over many connectors.
using NodeBoxes = std::vector<std::pair<EntityId, BoundingBox>>;
NodeBoxes visible_node_boxes(const VoskWorld& world, const PreviewState* preview) {
  NodeBoxes out;
  world.each<MindMapNode>([&](EntityId entity, const MindMapNode& node) {
    if (world.get<MindMapHidden>(entity) == nullptr) out.emplace_back(entity, obstacle_box_of(world, preview, entity, &node));
  });
  return out;
}

// The rectangles besides the two ends' that meet the area (all of them without one).
bool meets(const BoundingBox& a, const BoundingBox& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// The connector's two end nodes are left out because it starts and ends on their edges, which
// contains would report as a hit.
std::vector<Obstacle> obstacles_besides(const NodeBoxes& boxes, EntityId a, EntityId b,
                                        const std::optional<BoundingBox>& area) {
  std::vector<Obstacle> out;
  for (const auto& [entity, box] : boxes) {
    if (entity != a && entity != b && (!area || meets(box, *area))) out.push_back({std::nullopt, box});
  }
  return out;
}

// The node rectangles a connector's shape consults: those meeting an area, which it only
// tests (found through the known boxes when given), and all of them in the world's order, which
// routing takes in turn (found once, when first needed).
class NodeBoxSource {
 public:
  NodeBoxSource(const VoskWorld& world, const PreviewState* preview, const NodeBoxMap* known)
      : world_(world), preview_(preview), known_(known) {}

  std::vector<Obstacle> besides(EntityId a, EntityId b, const std::optional<BoundingBox>& area) {
    // The known map is used for area queries only: its order is not the world's, which matters to
    // routing but not to a plain hit test.
    if (!area || known_ == nullptr) return obstacles_besides(ordered(), a, b, area);
    std::vector<Obstacle> out;
    for (const auto& [entity, box] : *known_) {
      if (entity == a || entity == b || !meets(box, *area)) continue;
      // The same filter visible_node_boxes applies: an entry counts only while its entity is a
      // node and not hidden.
      if (world_.get<MindMapNode>(entity) != nullptr && world_.get<MindMapHidden>(entity) == nullptr) {
        out.push_back({std::nullopt, box});
      }
    }
    return out;
  }

 private:
  const NodeBoxes& ordered() {
    // Kept for the life of this object, so node positions and sizes must not change while one is
    // in use. sync_one respects this by writing to connector entities only.
    if (!ordered_) ordered_ = visible_node_boxes(world_, preview_);
    return *ordered_;
  }

  const VoskWorld& world_;
  const PreviewState* preview_;
  const NodeBoxMap* known_;
  std::optional<NodeBoxes> ordered_;
};

std::optional<RoutedShape> geometry_with(const VoskWorld& world, const PreviewState* preview, EntityId child,
                                         NodeBoxSource& boxes);

// Brings one connector in line with the child node it belongs to. The box source is shared by the
// whole pass, so the node rectangles are not gathered again for each connector.
void sync_one(VoskWorld& world, const PreviewState* preview, NodeBoxSource& boxes, EntityId connector,
              EntityId node) {
  if (world.get<MindMapHidden>(node) != nullptr) {
    // The line plugin draws a line whether or not it has a box: the line goes too, and is
    // computed again once the node shows.
    if (world.get<BoundingBox>(connector) != nullptr) (void)world.remove<BoundingBox>(connector);
    if (world.get<LineGeometry>(connector) != nullptr) (void)world.remove<LineGeometry>(connector);
    if (world.get<PolylineGeometry>(connector) != nullptr) (void)world.remove<PolylineGeometry>(connector);
    return;
  }
  const auto shape = geometry_with(world, preview, node, boxes);
  // A node that is gone or has no parent gives no shape, and the connector keeps what it had;
  // removing it is left to reconcile_connectors.
  if (!shape) return;
  set_connector_geom(world, connector, *shape);
  // An equal box is not written again, which avoids a needless component change.
  if (const auto* box = world.get<BoundingBox>(connector); box == nullptr || *box != shape->box) {
    world.put(connector, shape->box);
  }
}

}  // namespace

// The weights of the four points add up to 1: t = 0 gives p0, t = 1 gives p3, and t = 0.5 weighs
// them 1/8, 3/8, 3/8 and 1/8.
Vec2 cubic_point(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t) {
  const float u = 1.0f - t;
  return add(add(mul(p0, u * u * u), mul(p1, 3.0f * u * u * t)), add(mul(p2, 3.0f * u * t * t), mul(p3, t * t * t)));
}

namespace {

// Works in stages: choose the axis and direction, place both ends, try another entry side if the
// normal one is blocked, then test the direct shape and route around obstacles if it hits one.
// Roots have no parent and get nullopt.
std::optional<RoutedShape> geometry_with(const VoskWorld& world, const PreviewState* preview, EntityId child,
                                         NodeBoxSource& boxes) {
  const auto* node = world.get<MindMapNode>(child);
  if (node == nullptr || !node->parent) return std::nullopt;
  const EntityId parent = *node->parent;
  const Color colour = colour_of(node->branch_color);
  const components::Side child_side = node->side.value_or(components::Side::Right);
  const Drawn p = drawn_node(world, preview, parent);
  const Drawn c = drawn_node(world, preview, child);
  const auto* root = world.get<MindMapNode>(node->root);
  // A missing root record is treated as a horizontal, curved map with automatic layout.
  const bool map_horizontal = root == nullptr || root->direction == LayoutDirection::Horizontal;
  const bool curved = root == nullptr || root->connector_style == components::ConnectorStyle::Curved;
  const bool manual = root != nullptr && !root->auto_layout;

  const float dx = c.centre.x - p.centre.x;
  const float dy = c.centre.y - p.centre.y;
  bool horizontal = map_horizontal;
  // In a manual map the positions can override the map's axis, but only when one offset beats the
  // other by more than a quarter. An offset of 100 by 60 is horizontal, since 100 > 75, while 100
  // by 90 keeps the map's own direction.
  if (manual && std::fabs(dx) > 1.25f * std::fabs(dy)) horizontal = true;
  if (manual && std::fabs(dy) > 1.25f * std::fabs(dx)) horizontal = false;
  const float along = horizontal ? dx : dy;
  // The sign along the axis, 1 or -1. When the centres nearly coincide the offset says nothing
  // reliable, so the child's stored side decides.
  const float u = std::fabs(along) > 1.0f ? (along > 0.0f ? 1.0f : -1.0f)
                                          : (components::is_negative(child_side) ? -1.0f : 1.0f);

  // Work in (axis, across) coordinates; a vertical axis swaps x and y.
  const auto flip = [&](Vec2 v) { return horizontal ? v : Vec2{v.y, v.x}; };
  const Vec2 pc = flip(p.centre), ps = flip(p.size), cc = flip(c.centre), cs = flip(c.size);
  float across_s = pc.y;
  float across_e = cc.y;
  // Moves one end onto the other's centre line, provided that it stays on its own node's edge.
  // With centres at 100 and 108 and a child 40 high, the child spans 88 to 128, so both ends sit
  // at 100 and the line is straight.
  if (manual && std::fabs(pc.y - cc.y) <= kAlignReach) {
    if (cc.y - cs.y / 2.0f <= pc.y && pc.y <= cc.y + cs.y / 2.0f) {
      across_e = pc.y;
    } else if (pc.y - ps.y / 2.0f <= cc.y && cc.y <= pc.y + ps.y / 2.0f) {
      across_s = cc.y;
    }
  }
  // The facing edges: with u = 1, a parent at 0 with width 100 and a child at 200 with width 80
  // give ends at 50 and 160, and m below is 105.
  const Vec2 s = flip({pc.x + u * ps.x / 2.0f, across_s});
  const Vec2 e = flip({cc.x - u * cs.x / 2.0f, across_e});
  const float m = ((horizontal ? s.x : s.y) + (horizontal ? e.x : e.y)) / 2.0f;
  // Both control points sit at the midpoint, so a curve leaves and arrives along the axis, and the
  // same four points also describe the elbow.
  const Vec2 c1 = flip({m, across_s});
  const Vec2 c2 = flip({m, across_e});
  const RouteSide exit = horizontal ? (u > 0.0f ? RouteSide::Right : RouteSide::Left)
                                    : (u > 0.0f ? RouteSide::Top : RouteSide::Bottom);
  const RouteSide entry = opposite(exit);
  // The direct shape and the entry probe lie inside this area, so only the rectangles meeting
  // it can block them; routing takes every rectangle.
  const std::array direct{s, e, c1, c2};
  BoundingBox area = box_around(direct);
  area.min = sub(area.min, {kProbe, kProbe});
  area.max = add(area.max, {kProbe, kProbe});
  const auto near = boxes.besides(child, parent, area);
  std::optional<std::vector<Obstacle>> all_obstacles;
  // Gathers every rectangle on first use only, so a connector whose direct shape is free never
  // pays for it.
  const auto all = [&]() -> const std::vector<Obstacle>& {
    if (!all_obstacles) all_obstacles = boxes.besides(child, parent, std::nullopt);
    return *all_obstacles;
  };

  // The normal entry is blocked, so the child's other three sides are tried with the same exit and
  // start. The lowest score wins and the earlier side wins a tie; if none works, control falls
  // through to the direct shape.
  if (anchor_entry_is_blocked(entry, near, e)) {
    const auto& obstacles = all();
    std::optional<std::vector<Vec2>> kept;
    float kept_score = std::numeric_limits<float>::infinity();
    for (const RouteSide k : {RouteSide::Left, RouteSide::Right, RouteSide::Top, RouteSide::Bottom}) {
      if (k == entry) continue;
      // A new entry side uses the middle of that edge; the alignment worked out above applied to
      // the normal side alone.
      const Vec2 a = anchor(c.centre, c.size, k);
      if (anchor_entry_is_blocked(k, obstacles, a)) continue;
      auto route = best_connector_route(exit, k, obstacles, s, a);
      if (!route) continue;
      const float score = connector_route_score(*route, s, a);
      if (score < kept_score) {
        kept_score = score;
        kept = std::move(route);
      }
    }
    if (kept) {
      if (curved) return rounded_path(*kept, kEntryRadii, kEntryFallbackRadius, obstacles, colour);
      return connector_polyline(simplify_connector_points(*kept), std::nullopt, colour, false, true);
    }
  }
  if (curved) {
    if (!near.empty() && sampled_cubic_hits_obstacles(near, s, c1, c2, e)) {
      // Without a route the plain curve below is drawn, even though it crosses a node: a connector
      // is kept rather than dropped.
      if (const auto route = best_connector_route(exit, entry, all(), s, e)) {
        return rounded_path(*route, kDetourRadii, kDetourFallbackRadius, all(), colour);
      }
    }
    return curve(s, e, c1, c2, colour);
  }
  // When both ends share a centre line the two middle points vanish here and the elbow becomes one
  // straight piece.
  std::vector<Vec2> path = simplify_connector_points(std::array{s, c1, c2, e});
  if (!near.empty() && sampled_path_hits_obstacles(path, near)) {
    // As with curves, a failed route leaves the direct elbow in place.
    if (auto route = best_connector_route(exit, entry, all(), s, e)) path = std::move(*route);
  }
  return connector_polyline(simplify_connector_points(path), std::nullopt, colour, false, true);
}

}  // namespace

std::optional<RoutedShape> connector_geometry(const VoskWorld& world, const PreviewState* preview, EntityId child) {
  if (world.get<MindMapNode>(child) == nullptr) return std::nullopt;
  // A source for this call alone, so each call may scan all nodes again. Passes over many
  // connectors share one source instead.
  NodeBoxSource boxes(world, preview, nullptr);
  return geometry_with(world, preview, child, boxes);
}

// Routes in both directions, since the router may choose another path from the far end, and
// returns the one with the lower score, forward on a tie. The backward path is reversed first, so
// the result runs from start to end either way.
std::optional<std::vector<Vec2>> best_connector_route(RouteSide exit, RouteSide entry,
                                                      std::span<const Obstacle> obstacles, Vec2 start, Vec2 end) {
  using varkel_plugin_line_element::routing::route_orthogonal_with_options;
  auto forward = route_orthogonal_with_options(exit, entry, obstacles, start, end, kEndLeg, kCentreWeight);
  auto backward = route_orthogonal_with_options(entry, exit, obstacles, end, start, kEndLeg, kCentreWeight);
  if (backward) std::ranges::reverse(*backward);
  if (!forward) return backward;
  if (!backward) return forward;
  return connector_route_score(*backward, start, end) < connector_route_score(*forward, start, end) ? backward
                                                                                                     : forward;
}

// Lower is better: path length plus 1.5 times the largest distance from the straight line between
// start and end. The route (0,0), (0,30), (100,30), (100,0) has length 160 and deviation 30, so it
// scores 205.
float connector_route_score(std::span<const Vec2> points, Vec2 start, Vec2 end) {
  float total = 0.0f;
  for (std::size_t i = 1; i < points.size(); ++i) total += length(sub(points[i], points[i - 1]));
  const Vec2 line = sub(end, start);
  // At least 1, so that coinciding ends do not divide by zero.
  const float base = std::max(length(line), 1.0f);
  float deviation = 0.0f;
  for (const Vec2 p : points) {
    const Vec2 d = sub(p, start);
    deviation = std::max(deviation, std::fabs(line.x * d.y - line.y * d.x) / base);
  }
  return total + 1.5f * deviation;
}

// Replaces each corner with two vertices, one before and one after it, whose handles bend the
// piece between them into an arc. With radius 88, the corner (100,0) between (0,0) and (100,50)
// gets rho = min(88, 40, 20) = 20, so the vertices are (80,0) and (100,20) with handles about 11
// long.
std::pair<std::vector<Vec2>, HandleList> rounded_route(std::span<const Vec2> points, float radius) {
  if (points.size() <= 2) return {std::vector<Vec2>(points.begin(), points.end()), {}};
  std::vector<Vec2> out{points.front()};
  HandleList handles{VertexHandles{}};
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Vec2 in = sub(points[i], points[i - 1]);
    const Vec2 to = sub(points[i + 1], points[i]);
    const float in_length = length(in);
    const float out_length = length(to);
    // Pieces this short give no dependable direction, and a zero length could not be divided by;
    // the corner is left out.
    if (in_length < 1.0f || out_length < 1.0f) continue;
    const Vec2 u_in = mul(in, 1.0f / in_length);
    const Vec2 u_out = mul(to, 1.0f / out_length);
    // Nearly straight or fully reversing turns have no arc to draw, so their vertex is dropped.
    if (std::fabs(u_in.x * u_out.x + u_in.y * u_out.y) > 0.99f) continue;
    // At 0.4 of each piece, the arcs at both ends of a long enough shared piece take at most 80
    // percent of it and cannot overlap.
    const float rho = std::max(1.0f, std::min({radius, 0.4f * in_length, 0.4f * out_length}));
    out.push_back(sub(points[i], mul(u_in, rho)));
    handles.push_back({std::nullopt, mul(u_in, rho * kKappa)});
    out.push_back(add(points[i], mul(u_out, rho)));
    handles.push_back({mul(u_out, -rho * kKappa), std::nullopt});
  }
  out.push_back(points.back());
  // Every vertex has one handle entry, empty at the two ends, so the lists stay the same length.
  handles.push_back({});
  return {std::move(out), std::move(handles)};
}

// Drops points less than half a unit from the last one kept, and the middle of three that share an
// x or y within that tolerance: (0,0), (50,0), (100,0) becomes (0,0), (100,0).
std::vector<Vec2> simplify_connector_points(std::span<const Vec2> points) {
  std::vector<Vec2> out;
  const auto near = [](float a, float b) { return std::fabs(a - b) <= 0.5f; };
  for (const Vec2 p : points) {
    if (!out.empty() && length(sub(p, out.back())) < 0.5f) continue;
    // Repeats because taking one point out can bring the new point in line with the two before it.
    while (out.size() >= 2) {
      const Vec2 a = out[out.size() - 2];
      const Vec2 b = out.back();
      const bool same_x = near(a.x, b.x) && near(b.x, p.x) && near(a.x, p.x);
      const bool same_y = near(a.y, b.y) && near(b.y, p.y) && near(a.y, p.y);
      if (!same_x && !same_y) break;
      out.pop_back();
    }
    out.push_back(p);
  }
  return out;
}

// Blocked if the anchor itself is covered, or the point kProbe outside it, since the connector
// needs room to arrive from there.
bool anchor_entry_is_blocked(RouteSide s, std::span<const Obstacle> obstacles, Vec2 point) {
  return any_contains(obstacles, point) || any_contains(obstacles, add(point, mul(outward(s), kProbe)));
}

// Tests points along each piece instead of exact crossings. A piece 10 long is cut into ceil(10 /
// 4) = 3 parts, giving four samples with both ends. An empty path hits nothing.
bool sampled_path_hits_obstacles(std::span<const Vec2> points, std::span<const Obstacle> obstacles) {
  if (points.size() == 1) return any_contains(obstacles, points.front());
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Vec2 a = points[i - 1];
    const Vec2 d = sub(points[i], a);
    // The cap keeps the conversion to int in range for extremely long pieces, and the minimum of 1
    // avoids dividing by zero for empty ones.
    const int n = std::max(1, static_cast<int>(std::ceil(std::fmin(length(d) / kSampleStep, 1.0e6f))));
    for (int j = 0; j <= n; ++j) {
      if (any_contains(obstacles, add(a, mul(d, static_cast<float>(j) / static_cast<float>(n))))) return true;
    }
  }
  return false;
}

bool sampled_cubic_hits_obstacles(std::span<const Obstacle> obstacles, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
  return sampled_path_hits_obstacles(cubic_samples(p0, p1, p2, p3), obstacles);
}

// Treats each piece as a cubic from one vertex's out handle to the next one's in handle. A missing
// handle counts as a zero offset, which makes a piece without handles straight.
bool handled_polyline_hits_obstacles(std::span<const Vec2> points, const HandleList& handles,
                                     std::span<const Obstacle> obstacles) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Vec2 a = points[i - 1];
    const Vec2 b = points[i];
    const Vec2 out = i - 1 < handles.size() ? handles[i - 1].out_handle.value_or(Vec2{}) : Vec2{};
    const Vec2 in = i < handles.size() ? handles[i].in_handle.value_or(Vec2{}) : Vec2{};
    if (sampled_cubic_hits_obstacles(obstacles, a, add(a, out), add(b, in), b)) return true;
  }
  return false;
}

// Writes the geometry only when it differs from what is stored, and removes the other kind so that
// a connector is not drawn twice.
void set_connector_geom(VoskWorld& world, EntityId connector, const RoutedShape& shape) {
  if (const auto* wanted = std::get_if<LineGeometry>(&shape.line)) {
    const auto* line = world.get<LineGeometry>(connector);
    // Compares squared distance, so ends within 0.01 units count as unchanged.
    const auto close = [](Vec2 a, Vec2 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) <= 1e-4f; };
    if (line == nullptr || !close(line->start, wanted->start) || !close(line->end, wanted->end) ||
        line->ctrl1 != wanted->ctrl1 || line->ctrl2 != wanted->ctrl2 || line->color != wanted->color) {
      world.put(connector, *wanted);
    }
    if (world.get<PolylineGeometry>(connector) != nullptr) (void)world.remove<PolylineGeometry>(connector);
    return;
  }
  const auto& wanted = std::get<PolylineGeometry>(shape.line);
  const auto* path = world.get<PolylineGeometry>(connector);
  // For shapes built here the thickness is constant and orthogonal is the reverse of
  // joint_rounded, so neither needs comparing.
  if (path == nullptr || path->points != wanted.points || path->color != wanted.color ||
      path->joint_rounded != wanted.joint_rounded) {
    world.put(connector, wanted);
  }
  if (world.get<LineGeometry>(connector) != nullptr) (void)world.remove<LineGeometry>(connector);
}

// Makes the connectors match the parent links. Both are gathered into lists and maps first, so
// that spawning and despawning happen outside the walks over the world.
void reconcile_connectors(VoskWorld& world) {
  boost::unordered_flat_map<EntityId, EntityId, std::hash<EntityId>> existing;
  world.each<MindMapConnector>([&](EntityId connector, const MindMapConnector& c) { existing.emplace(c.node, connector); });
  std::vector<std::pair<EntityId, EntityId>> pairs;
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> wanted;
  world.each<MindMapNode>([&](EntityId entity, const MindMapNode& node) {
    if (!node.parent) return;
    pairs.emplace_back(entity, node.root);
    wanted.insert(entity);
  });
  for (const auto& [child, root] : pairs) {
    if (existing.contains(child)) continue;
    // The shape is worked out before spawning, so a node that yields none leaves no empty entity
    // behind.
    const auto shape = connector_geometry(world, nullptr, child);
    if (!shape) continue;
    const EntityId connector = world.spawn_empty();
    // Identity, because the line's points are already in world coordinates.
    world.put(connector, Transform{});
    set_connector_geom(world, connector, *shape);
    world.put(connector, shape->box);
    world.put(connector, NonSelectable{});
    const auto* root_z = world.get<ZIndex>(root);
    // One step below the root, so the lines lie behind it; a root without a z index counts as 1
    // here.
    world.put(connector, ZIndex{root_z != nullptr ? root_z->value - 1 : 0,
                                         varkel_core::components::z_index::kNormalLayer});
    world.put(connector, MindMapConnector{root, child});
    world.dirty.mark_component_changed<MindMapConnector>(connector);
    existing.emplace(child, connector);
  }
  std::vector<EntityId> stale;
  // Stale connectors belong to nodes that are gone or no longer have a parent.
  for (const auto& [child, connector] : existing) {
    if (!wanted.contains(child)) stale.push_back(connector);
  }
  for (const EntityId connector : stale) (void)world.despawn(connector);
}

BoundingBox node_obstacle_box(const VoskWorld& world, const PreviewState* preview, EntityId node) {
  return obstacle_box_of(world, preview, node, world.get<MindMapNode>(node));
}


// Reshapes every connector, reading node positions through the preview if one is given, so lines
// can follow nodes while they are being moved.
void sync_connector_geometry(VoskWorld& world, const PreviewState* preview) {
  std::vector<std::pair<EntityId, EntityId>> all;
  world.each<MindMapConnector>([&](EntityId connector, const MindMapConnector& c) { all.emplace_back(connector, c.node); });
  if (all.empty()) return;
  NodeBoxSource boxes(world, preview, nullptr);
  for (const auto& [connector, node] : all) sync_one(world, preview, boxes, connector, node);
}

// Reshapes only the connectors a change can affect: those with the child or parent among the given
// nodes, and those whose box meets one of the areas. boxes_now must already hold the current node
// rectangles, because small passes test against it directly.
void sync_connectors_near(VoskWorld& world, const layout::EntitySet& nodes, std::span<const BoundingBox> areas,
                          const NodeBoxMap& boxes_now) {
  if (nodes.empty() && areas.empty()) return;
  std::vector<std::pair<EntityId, EntityId>> touched;
  const auto ends = [&](const MindMapConnector& c) {
    if (nodes.contains(c.node)) return true;
    const auto* node = world.get<MindMapNode>(c.node);
    return node != nullptr && node->parent && nodes.contains(*node->parent);
  };
  // Looks at the box from the last shaping, the only record of where the line runs now. A
  // connector without a box, such as a hidden node's, is therefore found through its ends alone.
  const auto crossed = [&](EntityId connector) {
    const auto* box = world.get<BoundingBox>(connector);
    return box != nullptr && std::ranges::any_of(areas, [&](const BoundingBox& a) { return meets(*box, a); });
  };
  // Collected before any reshaping, since sync_one adds and removes components on connectors.
  world.each<MindMapConnector>([&](EntityId connector, const MindMapConnector& c) {
    if (crossed(connector) || ends(c)) touched.emplace_back(connector, c.node);
  });
  if (touched.empty()) return;
  // A few connectors test the kept boxes near them; many share one gathering of the visible ones.
  NodeBoxSource boxes(world, nullptr, touched.size() <= kFewConnectors ? &boxes_now : nullptr);
  for (const auto& [connector, node] : touched) sync_one(world, nullptr, boxes, connector, node);
}

}  // namespace varkel_plugin_mind_map::connectors
