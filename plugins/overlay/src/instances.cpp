/*
 * Turns overlay primitives and laser trails into flat records that the render plugin can upload.
 * update_instances drops non-finite primitives, then visits the rest in order and appends
 * world-space edges, screen-space dashes, circles, filled rectangles or icons to the matching
 * list. build_laser_stroke filters a trail's points by age, splits them at pauses, then thins,
 * smooths and curves a run before ribbon cuts it into triangles. The two share an OverlayLists, of
 * which only laser_vertices is emptied here; the other lists grow until the caller clears them.
 */
#include <varkel_plugin_overlay/instances.hpp>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <varkel_base/overloaded.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>

namespace varkel_plugin_overlay::instances {
namespace {

namespace preview = varkel_core::preview;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::runtime_resources::LaserPoint;
using varkel_core::components::runtime_resources::LaserTrails;

// Radians. Below this angle a box counts as unturned and its sides are snapped to whole pixels.
constexpr float kRotationEpsilon = 0.0001f;
constexpr float kGap = 4.0f;
// A point of exactly this age is already dropped, as build_laser_stroke keeps ages strictly below
// it.
constexpr double kLifetimeMs = 2000.0;
// A longer pause between neighbouring points ends a run, so no ribbon spans it; a pause of exactly
// 200 ms still joins.
constexpr double kRunBreakMs = 200.0;

Colour with_alpha(Colour c, float a) { return {c[0], c[1], c[2], a}; }

bool finite(float v) { return std::isfinite(v); }
bool finite(Vec2 v) { return finite(v.x) && finite(v.y); }
bool finite(const Colour& c) { return std::ranges::all_of(c, [](float v) { return finite(v); }); }

// Every float a primitive carries is finite.
bool finite(const OverlayPrimitive& primitive) {
  // A lambda naming its type is preferred to the generic one at the end, which takes the remaining
  // alternatives.
  return std::visit(
      varkel_base::Overloaded{
          [](const preview::ScreenPolyline& p) { return std::ranges::all_of(p.points, [](Vec2 v) { return finite(v); }); },
          [](const preview::SelectionBox& p) {
            return finite(p.x0) && finite(p.y0) && finite(p.x1) && finite(p.y1) && finite(p.rotation) &&
                   (!p.pivot || finite(*p.pivot));
          },
          [](const preview::HighlightLine& p) { return finite(p.start) && finite(p.end); },
          [](const preview::GuideLine& p) { return finite(p.start) && finite(p.end) && finite(p.colour); },
          [](const preview::Ring& p) {
            return finite(p.radius) && finite(p.border_width) && finite(p.center) && finite(p.colour);
          },
          [](const preview::StyledLine& p) {
            return finite(p.width) && finite(p.start) && finite(p.end) && finite(p.colour);
          },
          [](const preview::Dot& p) {
            return finite(p.radius) && finite(p.border_width) && finite(p.center) && finite(p.fill) &&
                   finite(p.border);
          },
          [](const preview::RotatedRect& p) {
            return finite(p.rotation) && finite(p.x0) && finite(p.y0) && finite(p.x1) && finite(p.y1);
          },
          [](const preview::DashedRotatedRect& p) {
            return finite(p.rotation) && finite(p.x0) && finite(p.y0) && finite(p.x1) && finite(p.y1);
          },
          [](const auto& p) {
            // Only the four corner values are looked at here, and a type without x0 passes
            // unchecked. An alternative with other floats, such as a rotation, therefore needs its
            // own lambda above.
            if constexpr (requires { p.x0; }) {
              return finite(p.x0) && finite(p.y0) && finite(p.x1) && finite(p.y1);
            } else {
              return true;  // no floats (entity outline, the undrawn kinds)
            }
          },
      },
      primitive);
}

std::array<float, 2> arr(Vec2 v) { return {v.x, v.y}; }

// Differs from screen_line in shape_type alone, which records whether p0 and p1 are world units or
// screen pixels. The width is in pixels for both.
OverlayInstance world_line(Vec2 a, Vec2 b, Colour colour, float width) {
  return {arr(a), arr(b), colour, {}, width, float(kWorldLine), 0.0f, 0.0f};
}
OverlayInstance screen_line(Vec2 a, Vec2 b, Colour colour, float width) {
  return {arr(a), arr(b), colour, {}, width, float(kScreenLine), 0.0f, 0.0f};
}
OverlayInstance circle(Vec2 centre, Colour fill, Colour stroke, float stroke_width, float radius) {
  return {arr(centre), {0.0f, 0.0f}, fill, stroke, stroke_width, float(kCircle), radius, 0.0f};
}

// Nearest multiple of step. With a step of 0.5, which is one pixel at zoom 2, 10.3 becomes
// round(20.6) * 0.5 = 10.5.
float snap(float v, float step) { return std::round(v / step) * step; }

// About the pivot; a rotation of exactly 0 leaves the point as it is.
Vec2 rotate_about(Vec2 p, Vec2 pivot, float theta) {
  // Computing pivot + (p - pivot) could move a snapped corner off its pixel by a rounding error.
  if (theta == 0.0f) return p;
  const float dx = p.x - pivot.x, dy = p.y - pivot.y;
  const float c = std::cos(theta), s = std::sin(theta);
  return {pivot.x + dx * c - dy * s, pivot.y + dx * s + dy * c};
}

// Unit vector from a to b, or zero when the points coincide, so that a collapsed edge is left
// unstretched instead of turning into NaN.
Vec2 lengthen_direction(Vec2 a, Vec2 b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::hypot(dx, dy);
  return length > 0.0f ? Vec2{dx / length, dy / length} : Vec2{0.0f, 0.0f};
}

// The four edges c0c1, c1c2, c2c3, c3c0; `lengthen` > 0 stretches the first and third
// (the horizontal ones when unturned) at both ends so that they cover the corners.
void push_edges(std::vector<OverlayInstance>& out, const std::array<Vec2, 4>& c, Colour colour, float width,
                float lengthen = 0.0f) {
  for (int i = 0; i < 4; ++i) {
    Vec2 a = c[i], b = c[(i + 1) % 4];
    // The stretch is in world units. Callers that ask for it pass one pixel, half of their 2 px
    // line width: at zoom 2 an edge from x 10 to 20 runs from 9.5 to 20.5.
    if (lengthen > 0.0f && i % 2 == 0) {
      const Vec2 u = lengthen_direction(a, b);
      a = {a.x - u.x * lengthen, a.y - u.y * lengthen};
      b = {b.x + u.x * lengthen, b.y + u.y * lengthen};
    }
    out.push_back(world_line(a, b, colour, width));
  }
}

// The order goes round the rectangle. push_edges relies on it to find the horizontal sides at even
// indices, and push_selection_box to find x0, y1 at index 3.
std::array<Vec2, 4> corners(float x0, float y0, float x1, float y1) {
  return {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}};
}

// Here px is one screen pixel and d the icon size, both in world units. The turned corners are
// computed once, and the edges, handles and rotate icon are all derived from them, so they stay
// aligned.
void push_selection_box(const preview::SelectionBox& box, const Camera& camera, float px, float d,
                        OverlayLists& lists) {
  float x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
  const float theta = box.rotation;
  const bool unturned = std::abs(theta) < kRotationEpsilon;
  // Snapping comes before the pivot is chosen, so the default pivot is the centre of the snapped
  // box. A turned box is not snapped, as the rotation would take its corners off the grid again.
  if (unturned) x0 = snap(x0, px), y0 = snap(y0, px), x1 = snap(x1, px), y1 = snap(y1, px);
  const Vec2 pivot = box.pivot.value_or(Vec2{(x0 + x1) / 2.0f, (y0 + y1) / 2.0f});
  std::array<Vec2, 4> c = corners(x0, y0, x1, y1);
  for (Vec2& corner : c) corner = rotate_about(corner, pivot, theta);
  auto& out = lists.overlay_instances;
  push_edges(out, c, kBlue, 2.0f, unturned ? px : 0.0f);

  // Handles are appended after the edges, so they follow the lines they sit on in the list.
  const auto handle = [&](Vec2 p) { out.push_back(circle(p, {1, 1, 1, 1}, kBlue, 2.0f, 6.0f)); };
  const auto corner_handles = [&] { std::ranges::for_each(c, handle); };
  const auto edge_handles = [&] {
    for (int i = 0; i < 4; ++i) {
      const Vec2 a = c[i], b = c[(i + 1) % 4];
      // The midpoint is taken between corners already turned, so it needs no rotation of its own.
      handle({(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f});
    }
  };
  switch (box.handle_mode) {
    case preview::HandleMode::CornersAndEdges:
      corner_handles(), edge_handles();
      break;
    case preview::HandleMode::CornersOnly:
      corner_handles();
      break;
    case preview::HandleMode::None:
      break;
    // Any mode not named above lands here and gets edge handles only, including one added to the
    // enum later.
    default: edge_handles(); break;
  }

  if (box.rotation_handle) {
    // 24 px out along the diagonal past the corner at x0, y1, in the frame's own axes.
    const float ox = -0.70710677f * d, oy = 0.70710677f * d;
    // The offset turns with the box, so the icon stays by the same corner. At zoom 2, d is 12 and
    // ox about -8.5 world units, which is about 17 px on screen.
    const float cs = std::cos(theta), sn = std::sin(theta);
    const Vec2 at{c[3].x + (ox * cs - oy * sn), c[3].y + (ox * sn + oy * cs)};
    // Only the centre goes through the camera. The half size is added in pixels afterwards, so the
    // icon stays upright and 24 px wide at any zoom or rotation.
    const Vec2 s = camera.world_to_screen(at);
    const float half = kIconSize / 2.0f;
    lists.icon_instances.push_back({{s.x - half, s.y - half}, {s.x + half, s.y + half}, {}, {}, 0, 0, 0, 0});
  }
}

}  // namespace

void push_dashed_polyline_with_style(std::vector<OverlayInstance>& out, std::span<const Vec2> points, Colour colour,
                                     float dash, float width) {
  if (points.size() < 2) return;
  bool drawing = true;
  // What is left of the current dash or gap. It lives outside the loop so that the pattern carries
  // over: with a dash of 8, a 10 px segment draws 8 px and spends 2 px of the gap, and the next
  // segment starts with the other 2.
  float remaining = dash;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    Vec2 a = points[i];
    const Vec2 b = points[i + 1];
    float length = std::hypot(b.x - a.x, b.y - a.y);
    // Keeps the division below away from zero; a skipped segment leaves the phase untouched.
    if (length <= 0.001f) continue;
    const Vec2 u{(b.x - a.x) / length, (b.y - a.y) / length};
    while (length > 0.0f) {
      // Stops at the end of the dash or of the segment, whichever is nearer, so a dash that bends
      // round a corner becomes two instances.
      const float step = std::min(remaining, length);
      const Vec2 q{a.x + u.x * step, a.y + u.y * step};
      if (drawing) out.push_back(screen_line(a, q, colour, width));
      if (remaining - step <= 0.0f) {
        drawing = !drawing;
        remaining = drawing ? dash : kGap;
      } else {
        remaining -= step;
      }
      a = q;
      length -= step;
    }
  }
}

void update_instances(const VoskWorld& world, std::span<const OverlayPrimitive> overlays, const Camera& camera,
                      OverlayLists& lists) {
  const float z = camera.zoom;
  // One screen pixel in world units, 0.5 at zoom 2. The floor keeps the division finite at zoom 0.
  const float px = 1.0f / std::max(z, 0.0001f);
  const float d = kIconSize / z;
  auto& out = lists.overlay_instances;
  for (const OverlayPrimitive& primitive : overlays) {
    // Tested once, before any case runs. The entity outline tests again because its box comes from
    // the world, not from the primitive.
    if (!finite(primitive)) continue;
    std::visit(
        varkel_base::Overloaded{
            [&](const preview::ScreenRect& r) {
              // Rounded to whole screen pixels first, then snapped in world units to the same grid
              // as an unturned selection box.
              const Vec2 a = camera.screen_to_world({std::round(r.x0), std::round(r.y0)});
              const Vec2 b = camera.screen_to_world({std::round(r.x1), std::round(r.y1)});
              push_edges(out, corners(snap(a.x, px), snap(a.y, px), snap(b.x, px), snap(b.y, px)), kBlue, 2.0f, px);
            },
            [&](const preview::ScreenPolyline& p) {
              push_dashed_polyline_with_style(out, p.points, {0.19f, 0.44f, 0.84f, 1.0f}, 6.0f, 2.5f);
            },
            [&](const preview::WorldRect& r) {
              push_edges(out, corners(r.x0, r.y0, r.x1, r.y1), with_alpha(kBlue, 0.6f), 1.5f);
            },
            [&](const preview::DashedScreenRect& r) {
              // The first corner is repeated to close the path, and the dash phase runs on round
              // all four sides.
              const Vec2 path[] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}, {r.x0, r.y0}};
              push_dashed_polyline_with_style(out, path, kOrange, 8.0f, 2.5f);
            },
            [&](const preview::HighlightLine& l) {
              // The two highlights go to layer_instances and so are drawn among the content; the
              // other shapes go above it.
              lists.layer_instances.push_back(world_line(l.start, l.end, kOrange, 4.0f));
            },
            [&](const preview::HighlightRect& r) {
              lists.layer_instances.push_back(
                  {{r.x0, r.y0}, {r.x1, r.y1}, with_alpha(kOrange, 0.12f), {}, 0.0f, float(kFilledRect), 0.0f, 0.0f});
            },
            [&](const preview::SelectionBox& box) { push_selection_box(box, camera, px, d, lists); },
            [&](const preview::GuideLine& g) {
              // Projected before dashing, so that dash and gap lengths are pixels at any zoom.
              const Vec2 path[] = {camera.world_to_screen(g.start), camera.world_to_screen(g.end)};
              push_dashed_polyline_with_style(out, path, g.colour, 6.0f, 1.5f);
            },
            [&](const preview::EntityOutline& o) {
              const auto* bounds = world.get<BoundingBox>(o.entity);
              const auto* transform = world.get<Transform>(o.entity);
              // An entity without a box or a transform draws nothing.
              if (bounds == nullptr || transform == nullptr) return;
              const BoundingBox box = bounds->to_world_rotated(transform->position, transform->scale, transform->rotation);
              if (!finite(box.min) || !finite(box.max)) return;
              // Built from a minimum and a maximum, so the outline is upright even around a turned
              // entity.
              push_edges(out, corners(box.min.x, box.min.y, box.max.x, box.max.y), with_alpha(kBlue, 0.6f), 1.5f);
            },
            [&](const preview::RotatedRect& r) {
              const bool unturned = std::abs(r.rotation) < kRotationEpsilon;
              float x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
              if (unturned) x0 = snap(x0, px), y0 = snap(y0, px), x1 = snap(x1, px), y1 = snap(y1, px);
              const Vec2 centre{(x0 + x1) / 2.0f, (y0 + y1) / 2.0f};
              auto c = corners(x0, y0, x1, y1);
              // Unlike the selection box, a rectangle under the epsilon is not rotated at all, and
              // the pivot is its own centre.
              if (!unturned) {
                for (Vec2& corner : c) corner = rotate_about(corner, centre, r.rotation);
              }
              push_edges(out, c, kBlue, 1.5f);
            },
            [&](const preview::Ring& r) {
              // The fill is fully transparent, so only the border shows.
              out.push_back(circle(r.center, {0, 0, 0, 0}, r.colour, r.border_width, r.radius));
            },
            [&](const preview::StyledLine& l) { out.push_back(world_line(l.start, l.end, l.colour, l.width)); },
            [&](const preview::DashedRotatedRect& r) {
              const Vec2 centre{(r.x0 + r.x1) / 2.0f, (r.y0 + r.y1) / 2.0f};
              auto c = corners(r.x0, r.y0, r.x1, r.y1);
              std::array<Vec2, 5> path;
              // Turned in world space, then projected so that dashes are measured in pixels. At i
              // = 4 the index wraps to the first corner and closes the path.
              for (int i = 0; i < 5; ++i) path[i] = camera.world_to_screen(rotate_about(c[i % 4], centre, r.rotation));
              push_dashed_polyline_with_style(out, path, {0.5f, 0.5f, 0.5f, 0.6f}, 8.0f, 1.5f);
            },
            [&](const preview::Dot& dot) {
              out.push_back(circle(dot.center, dot.fill, dot.border, dot.border_width, dot.radius));
            },
            [](const preview::ReservedWords&) {},
            [](const preview::ReservedFlaggedWords&) {},
        },
        primitive);
  }
}

namespace {

// Working copy of a laser point. Smoothing and curving blend t along with the position, so the
// ribbon can fade by the time at each place along it.
struct TrailPoint {
  float x = 0.0f, y = 0.0f;
  double t = 0.0;
};

float fade(double now, double t) {
  // Full strength for the first 70% of the lifetime, then a straight fall to zero: 1 at 1400 ms,
  // 0.5 at 1700 ms, 0 at 2000 ms. A time later than now clamps to 1.
  return static_cast<float>(std::clamp((1.0 - (now - t) / kLifetimeMs) / 0.3, 0.0, 1.0));
}

float distance(const TrailPoint& a, const TrailPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Spacing is measured from the last point kept, not the last one seen: with a spacing of 3, points
// at 0, 1, 2, 4, 5 become 0, 4, 5. Both ends are kept whatever their distance, so the ribbon still
// reaches the head.
std::vector<TrailPoint> thin(const std::vector<TrailPoint>& run, float min_spacing) {
  if (run.size() <= 2) return run;
  std::vector<TrailPoint> kept{run.front()};
  for (std::size_t i = 1; i + 1 < run.size(); ++i) {
    if (distance(kept.back(), run[i]) >= min_spacing) kept.push_back(run[i]);
  }
  kept.push_back(run.back());
  return kept;
}

void smooth(std::vector<TrailPoint>& points) {
  for (int pass = 0; pass < 10; ++pass) {
    // Each pass reads from a copy; in place, a point would mix in its already smoothed
    // predecessor. Heights 0, 4, 0 become 0, 2, 0 after one pass. The ends never move.
    const std::vector<TrailPoint> before = points;
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
      const TrailPoint &p = before[i - 1], &c = before[i], &n = before[i + 1];
      points[i] = {0.25f * p.x + 0.5f * c.x + 0.25f * n.x, 0.25f * p.y + 0.5f * c.y + 0.25f * n.y,
                   0.25 * p.t + 0.5 * c.t + 0.25 * n.t};
    }
  }
}

// Replaces each segment with eight pieces of a cubic Bézier curve, so 3 points become 17. The
// input must not be empty.
std::vector<TrailPoint> curve(const std::vector<TrailPoint>& p) {
  const auto at = [&](std::ptrdiff_t i) -> const TrailPoint& {
    // Past either end the end point stands in for its missing neighbour.
    return p[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(p.size()) - 1))];
  };
  std::vector<TrailPoint> out{p.front()};
  out.reserve(1 + 8 * (p.size() - 1));
  for (std::ptrdiff_t i = 0; i + 1 < std::ptrdiff_t(p.size()); ++i) {
    const TrailPoint &a = at(i), &b = at(i + 1);
    // The control points on either side of a shared point lie along the same line, 0.2 of the way
    // between its neighbours' difference, so the curve passes through it without a kink.
    const float c1x = a.x + 0.2f * (b.x - at(i - 1).x), c1y = a.y + 0.2f * (b.y - at(i - 1).y);
    const float c2x = b.x - 0.2f * (at(i + 2).x - a.x), c2y = b.y - 0.2f * (at(i + 2).y - a.y);
    // Starts at 1 because the segment's first point is already in the list; at 8 the weights are
    // 0, 0, 0, 1 and the piece lands on b.
    for (int k = 1; k <= 8; ++k) {
      const float s = static_cast<float>(k) / 8.0f, r = 1.0f - s;
      const float w0 = r * r * r, w1 = 3.0f * r * r * s, w2 = 3.0f * r * s * s, w3 = s * s * s;
      out.push_back({w0 * a.x + w1 * c1x + w2 * c2x + w3 * b.x, w0 * a.y + w1 * c1y + w2 * c2y + w3 * b.y,
                     a.t + (k / 8.0) * (b.t - a.t)});
    }
  }
  return out;
}

// Zero for a zero vector, so repeated points or an exact reversal pinch the ribbon at that point
// instead of producing NaN.
Vec2 unit(float x, float y) {
  const float length = std::hypot(x, y);
  return length > 0.0f ? Vec2{x / length, y / length} : Vec2{0.0f, 0.0f};
}

// Needs at least two points, as the end tangents read p[1] and p[n - 2]. Width and opacity grow
// with the distance travelled from the oldest point to the head.
void ribbon(const std::vector<TrailPoint>& p, std::array<float, 3> rgb, float px, double now,
            std::vector<LaserVertex>& out) {
  const std::size_t n = p.size();
  std::vector<float> s(n, 0.0f);
  for (std::size_t i = 1; i < n; ++i) s[i] = s[i - 1] + distance(p[i - 1], p[i]);
  // Avoids dividing by zero when all points coincide.
  const float total = std::max(s.back(), 0.0001f);
  std::vector<Vec2> normal(n);
  std::vector<float> half(n), alpha(n);
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 tangent;
    if (i == 0) {
      tangent = {p[1].x - p[0].x, p[1].y - p[0].y};
    } else if (i == n - 1) {
      tangent = {p[i].x - p[i - 1].x, p[i].y - p[i - 1].y};
    } else {
      const Vec2 in = unit(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
      const Vec2 on = unit(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
      // Summing unit vectors gives the bisector of the corner however unequal the two segments
      // are.
      tangent = {in.x + on.x, in.y + on.y};
    }
    tangent = unit(tangent.x, tangent.y);
    normal[i] = {-tangent.y, tangent.x};
    const float u = s[i] / total;
    // From 0.15 px at the tail to 1.9 px at the head on either side, before the soft edge of one
    // more pixel.
    half[i] = (0.15f + 1.75f * u) * px;
    alpha[i] = (0.18f + 0.82f * u) * fade(now, p[i].t);
  }
  const auto colour = [&](std::size_t i) {
    return std::array<float, 4>{rgb[0] * alpha[i], rgb[1] * alpha[i], rgb[2] * alpha[i], alpha[i]};
  };
  // With colours multiplied by alpha, all zeros is transparent for any trail colour, so the edge
  // fades without a tint of its own.
  const std::array<float, 4> clear{};
  const auto offset = [&](std::size_t i, float k) {
    return std::array<float, 2>{p[i].x + normal[i].x * k, p[i].y + normal[i].y * k};
  };
  const auto quad = [&](LaserVertex q0, LaserVertex q1, LaserVertex q2, LaserVertex q3) {
    out.insert(out.end(), {q0, q1, q2, q0, q2, q3});
  };
  const float e = px;
  // Three quads per segment, soft edge, core, soft edge, make 18 vertices. Neighbouring segments
  // use the same offsets at their shared point, so they meet without a gap.
  for (std::size_t a = 0, b = 1; b < n; ++a, ++b) {
    const auto ca = colour(a), cb = colour(b);
    quad({offset(a, -(half[a] + e)), clear}, {offset(a, -half[a]), ca}, {offset(b, -half[b]), cb},
         {offset(b, -(half[b] + e)), clear});
    quad({offset(a, -half[a]), ca}, {offset(a, half[a]), ca}, {offset(b, half[b]), cb}, {offset(b, -half[b]), cb});
    quad({offset(a, half[a]), ca}, {offset(a, half[a] + e), clear}, {offset(b, half[b] + e), clear},
         {offset(b, half[b]), cb});
  }
}

}  // namespace

bool build_laser_stroke(const LaserTrails* trails, const Camera& camera, double now_ms, OverlayLists& lists) {
  // Emptied before the early return, so that the last ribbon goes away once there are no trails.
  lists.laser_vertices.clear();
  if (trails == nullptr || trails->trails.empty()) return false;
  const float px = 1.0f / std::max(camera.zoom, 0.0001f);
  std::vector<OverlayInstance> heads;
  bool active = false;
  for (const auto& [user, trail] : trails->trails) {
    const auto& rgb = trail.colour;
    if (!std::ranges::all_of(rgb, [](float v) { return std::isfinite(v); })) continue;
    std::vector<TrailPoint> kept;
    for (const LaserPoint& point : trail.points) {
      if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.t)) continue;
      if (now_ms - point.t < kLifetimeMs) kept.push_back({point.x, point.y, point.t});
    }
    if (kept.empty()) continue;
    // Set even if the dot and ribbon are too faint or short to draw, until the trail's points
    // expire.
    active = true;
    const TrailPoint& head = kept.back();
    if (const float f = fade(now_ms, head.t); f > 0.01f) {
      // The fade goes into alpha alone, as instances hold straight alpha, while ribbon multiplies
      // it into the colour.
      heads.push_back(circle({head.x, head.y}, {rgb[0], rgb[1], rgb[2], f}, {}, 0.0f, 2.5f));
    }
    std::size_t start = 0;
    // Runs one past the last point so that the final run is closed by the same code. Times 0, 50,
    // 400, 450 break at i = 2 and give two runs of two points.
    for (std::size_t i = 1; i <= kept.size(); ++i) {
      if (i < kept.size() && kept[i].t - kept[i - 1].t <= kRunBreakMs) continue;
      std::vector<TrailPoint> run = thin({kept.begin() + std::ptrdiff_t(start), kept.begin() + std::ptrdiff_t(i)}, 3.0f * px);
      start = i;
      if (run.size() > 2) {
        smooth(run);
        run = curve(run);
      }
      // A run of one point has no direction and yields no ribbon; a run of two stays a straight
      // piece.
      if (run.size() >= 2) ribbon(run, rgb, px, now_ms, lists.laser_vertices);
    }
  }
  lists.overlay_instances.insert(lists.overlay_instances.end(), heads.begin(), heads.end());
  return active;
}

}  // namespace varkel_plugin_overlay::instances
