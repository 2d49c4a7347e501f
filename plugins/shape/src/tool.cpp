/*
 * Draws a new shape by dragging and asks for it to be spawned. A primary press stores the start
 * corner, moves with that button held update the opposite corner, and the release turns the pair
 * into one spawn request with a transform and a shape record. Both the live preview and the record
 * build a Box from the same two drag points, so what is shown and what is created share centre and
 * size. The drag flag, the two corners and the style options persist between events, and options
 * can change at any time. Release, Escape and deactivation each end the drag and remove the
 * preview entries.
 */
#include <varkel_plugin_shape/tool.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <variant>

#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_plugin_shape/descriptor.hpp>
#include <varkel_plugin_shape/factory.hpp>
#include <varkel_plugin_shape/outline.hpp>

namespace varkel_plugin_shape::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;
using varkel_core::preview::PreviewState;
using varkel_plugin_line_element::components::kPolylinePreviewKey;
using varkel_plugin_line_element::components::kPolylinePreviewListKey;
using varkel_plugin_line_element::components::PolylinePreview;

// Compared with the button index that press and release events carry. Move events carry a bit mask
// instead, where the same button is bit 0.
constexpr std::uint16_t kPrimaryButton = 0;
constexpr float kPi = std::numbers::pi_v<float>;

// One row of the table below, which is searched by name when options are read and by kind when a
// record is written. Row order therefore matters for the second search.
struct KindName {
  std::string_view name;
  ToolKind kind;
};
// Every spelling the option accepts; the first of each kind is the one a record carries.
constexpr KindName kKindNames[] = {
    {"rect", ToolKind::Rect},
    {"rectangle", ToolKind::Rect},
    {"roundedRect", ToolKind::RoundedRect},
    {"rounded-rect", ToolKind::RoundedRect},
    {"roundedRectangle", ToolKind::RoundedRect},
    {"circle", ToolKind::Circle},
    {"triangle", ToolKind::Triangle},
    {"diamond", ToolKind::Diamond},
    {"rhombus", ToolKind::Diamond},
    {"pentagon", ToolKind::Pentagon},
    {"hexagon", ToolKind::Hexagon},
    {"star", ToolKind::Star},
    {"octagon", ToolKind::Octagon},
    {"arrowRight", ToolKind::ArrowRight},
    {"arrow_right", ToolKind::ArrowRight},
    {"arrow-right", ToolKind::ArrowRight},
    {"arrowLeft", ToolKind::ArrowLeft},
    {"arrow_left", ToolKind::ArrowLeft},
    {"arrow-left", ToolKind::ArrowLeft},
    {"arrowBoth", ToolKind::ArrowBoth},
    {"arrow_both", ToolKind::ArrowBoth},
    {"arrow-both", ToolKind::ArrowBoth},
    {"doubleArrow", ToolKind::ArrowBoth},
    {"double-arrow", ToolKind::ArrowBoth},
    {"speechBubble", ToolKind::SpeechBubble},
    {"speech_bubble", ToolKind::SpeechBubble},
    {"speech-bubble", ToolKind::SpeechBubble},
    {"callout", ToolKind::SpeechBubble},
    {"cloud", ToolKind::Cloud},
    {"db", ToolKind::Db},
    {"database", ToolKind::Db},
    {"cross", ToolKind::Cross},
    {"plus", ToolKind::Cross},
};

// The drag box; minima and maxima ignore a NaN side.
struct Box {
  // Members are initialised in this order, not in that of the initialiser list, and later ones
  // read earlier ones: w needs x0 and x1, hw needs w. Keep the corners first when adding or moving
  // a field.
  float x0, y0, x1, y1, w, h, hw, hh, cx, cy;
  // Accepts the corners in either order, so a drag up or to the left works too. From (10, 40) to
  // (50, 20) gives x0 10, y0 20, x1 50, y1 40, size 40 by 20 and centre (30, 30).
  Box(Vec2 s, Vec2 c)
      : x0(std::fmin(s.x, c.x)), y0(std::fmin(s.y, c.y)), x1(std::fmax(s.x, c.x)), y1(std::fmax(s.y, c.y)),
        w(x1 - x0), h(y1 - y0), hw(w / 2.0f), hh(h / 2.0f), cx((x0 + x1) / 2.0f), cy((y0 + y1) / 2.0f) {}
};

// A point of the ellipse inscribed in the box, scaled by f, at angle θ: a circle of the
// smaller half size stretched to the box.
Vec2 on_ellipse(const Box& b, float theta, float f) {
  const float r = std::fmin(b.hw, b.hh);
  // A flat box has no radius to divide by, so its points collapse onto the centre. The negated
  // test also catches a NaN radius, which "r <= 0" would let through.
  if (!(r > 0.0f)) return {b.cx, b.cy};
  // With half sizes 50 and 20, r is 20 and angle 0 lands at cx + 20 * 2.5, the right edge of the
  // box.
  return {b.cx + f * r * std::cos(theta) * (b.hw / r), b.cy + f * r * std::sin(theta) * (b.hh / r)};
}

// Four quarter arcs of nine points each, clockwise on a y-down plane from the top right corner.
// The straight sides are simply the gaps between one arc's end and the next arc's start.
std::vector<Vec2> rounded_rect(const Box& b, float corner_radius) {
  // Capped at half the smaller side so that neighbouring arcs cannot overlap: radius 12 in a 60 by
  // 20 box becomes 10.
  const float r = std::fmin(corner_radius, std::fmin(b.hw, b.hh));
  const std::pair<Vec2, float> corners[] = {{{b.x1 - r, b.y0 + r}, -kPi / 2.0f},
                                            {{b.x1 - r, b.y1 - r}, 0.0f},
                                            {{b.x0 + r, b.y1 - r}, kPi / 2.0f},
                                            {{b.x0 + r, b.y0 + r}, kPi}};
  std::vector<Vec2> points;
  for (const auto& [centre, start] : corners) {
    // Eight steps of a sixteenth of pi make the quarter turn; the end is included because the next
    // arc starts at another corner.
    for (int i = 0; i <= 8; ++i) {
      const float theta = start + static_cast<float>(i) * kPi / 16.0f;
      points.push_back({centre.x + r * std::cos(theta), centre.y + r * std::sin(theta)});
    }
  }
  return points;
}

// Uses the smaller side as diameter and stays centred, so a long box is not filled. The spawned
// record computes its radius the same way.
std::vector<Vec2> circle(const Box& b) {
  const float r = std::fmin(b.w, b.h) / 2.0f;
  // A quarter of the circumference, so about one segment per four units: radius 40 gives 62. The
  // clamp keeps small circles round at 32 and large ones at no more than 128.
  const auto n = static_cast<int>(std::clamp(kPi * r / 2.0f, 32.0f, 128.0f));
  std::vector<Vec2> points;
  for (int i = 0; i < n; ++i) {
    const float theta = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
    points.push_back({b.cx + r * std::cos(theta), b.cy + r * std::sin(theta)});
  }
  return points;
}

// Ten vertices a tenth of a turn apart, starting at the top centre. Even ones touch the inscribed
// ellipse, odd ones lie at 0.382 of its half sizes.
std::vector<Vec2> star(const Box& b) {
  std::vector<Vec2> points;
  for (int j = 0; j < 10; ++j) {
    const float theta = static_cast<float>(j) * kPi / 5.0f - kPi / 2.0f;
    points.push_back(on_ellipse(b, theta, j % 2 == 0 ? 1.0f : 0.382f));
  }
  return points;
}

// Seven points around shaft and head. A 200 by 100 box gives t 20, so a shaft 40 thick, and a head
// of min(70, 47.5) = 47.5 units.
std::vector<Vec2> arrow(const Box& b, bool right) {
  const float t = 0.4f * b.hh;
  // Bounded by both half sizes: a wide box does not stretch the head, and a narrow one still keeps
  // at least 1.3 half widths of shaft.
  const float l = std::fmin(0.7f * b.hw, 0.95f * b.hh);
  if (right) {
    const float base = b.x1 - l;
    return {{b.x0, b.cy - t}, {base, b.cy - t}, {base, b.y0}, {b.x1, b.cy},
            {base, b.y1},     {base, b.cy + t}, {b.x0, b.cy + t}};
  }
  // The mirror image, walked from the tail again, so its winding is opposite to that of the right
  // arrow.
  const float base = b.x0 + l;
  return {{b.x1, b.cy - t}, {base, b.cy - t}, {base, b.y0}, {b.x0, b.cy},
          {base, b.y1},     {base, b.cy + t}, {b.x1, b.cy + t}};
}

std::vector<Vec2> arrow_both(const Box& b) {
  const float t = 0.4f * b.hh;
  // Each head takes at most 0.45 of the half width, so the two never meet and at least 1.1 half
  // widths of shaft remain between them.
  const float l = std::fmin(0.45f * b.hw, 0.95f * b.hh);
  const float bl = b.x0 + l, br = b.x1 - l;
  return {{b.x0, b.cy}, {bl, b.y0}, {bl, b.cy - t}, {br, b.cy - t}, {br, b.y0},
          {b.x1, b.cy}, {br, b.y1}, {br, b.cy + t}, {bl, b.cy + t}, {bl, b.y1}};
}

// The last sample of a closed contour lands on the first; the preview closes the loop itself.
void drop_closing_point(std::vector<Vec2>& points) {
  // An empty list has no front to read, and a single point would match itself and be removed.
  if (points.size() < 2) return;
  const Vec2 a = points.front(), z = points.back();
  if (std::hypot(z.x - a.x, z.y - a.y) < 0.1f) points.pop_back();
}

// Rounded body with a tail at the lower left, described as Bezier points plus handles and
// flattened to eight samples per segment. The contour repeats its first point at the end so that
// the last corner is sampled too; the repeat is dropped afterwards.
std::vector<Vec2> speech_bubble(const Box& b) {
  // Bottom of the body; the tail fills the rest. In a 100 by 100 box the body is 80 high and the
  // tail 20.
  const float yb = b.y1 - 0.4f * b.hh;
  // The body's half height is 0.8 of hh, so the corner radius follows the body and not the whole
  // box: 0.18 * 40 = 7.2 for 100 by 100.
  const float rr = 0.18f * std::fmin(b.hw, 0.8f * b.hh);
  const float k = outline::kBezierCircle * rr;
  const auto in = [](float x, float y) { return VertexHandles{Vec2{x, y}, std::nullopt}; };
  const auto out = [](float x, float y) { return VertexHandles{std::nullopt, Vec2{x, y}}; };
  const std::vector<Vec2> points{{b.x0 + rr, b.y0},  {b.x1 - rr, b.y0},         {b.x1, b.y0 + rr},
                                 {b.x1, yb - rr},    {b.x1 - rr, yb},           {b.cx - 0.17f * b.hw, yb},
                                 {b.cx - 0.5f * b.hw, b.y1}, {b.cx - 0.5f * b.hw, yb}, {b.x0 + rr, yb},
                                 {b.x0, yb - rr},    {b.x0, b.y0 + rr},         {b.x0 + rr, b.y0}};
  // One entry per point, in the same order; with unequal counts sample_contour would return the
  // bare points. An empty entry makes a corner, as at the tail, and the last entry holds the
  // incoming handle of the closing arc.
  const std::vector<VertexHandles> handles{in(-k, 0), out(k, 0), in(0, -k), out(0, k), in(k, 0), {}, {}, {},
                                           out(-k, 0), in(0, k), out(0, -k), in(-k, 0)};
  auto sampled = sample_contour(points, handles, 8);
  drop_closing_point(sampled);
  return sampled;
}

std::vector<Vec2> cloud(const Box& b) {
  const auto [points, handles] = outline::cloud_contour_points(b.hw, b.hh);
  auto sampled = sample_contour(points, handles, 12);
  // The contour is built from half sizes alone and has no position, so the box centre is added
  // here. Handles are offsets, so shifting after sampling changes nothing in the curve.
  for (auto& p : sampled) p = {p.x + b.cx, p.y + b.cy};
  drop_closing_point(sampled);
  return sampled;
}

// The silhouette: upper cap from left to right, right side, lower cap from right to left. The
// closing segment of the preview supplies the left side.
std::vector<Vec2> cylinder(const Box& b) {
  const float ry = 0.22f * b.hh;
  const float yt = b.y0 + ry, yb = b.y1 - ry;
  std::vector<Vec2> points;
  for (int i = 0; i <= 20; ++i) {
    // Runs from pi down to 0, and the sine is subtracted, so the cap bulges up to y0 at its
    // middle.
    const float theta = kPi - static_cast<float>(i) * kPi / 20.0f;
    points.push_back({b.cx + b.hw * std::cos(theta), yt - ry * std::sin(theta)});
  }
  points.push_back({b.x1, yb});
  // Starts at 1 because angle 0 would repeat the corner just added.
  for (int i = 1; i <= 20; ++i) {
    const float theta = static_cast<float>(i) * kPi / 20.0f;
    points.push_back({b.cx + b.hw * std::cos(theta), yb + ry * std::sin(theta)});
  }
  return points;
}

// The lower half of an ellipse, left to right, as an open arc. Its ends lie depth cap heights
// below the top of the box and its middle sags by 0.9 of a cap height.
std::vector<Vec2> cylinder_ring(const Box& b, float depth) {
  const float a = outline::db_cap_h(b.hw, b.hh);
  // Held 1.5 units inside each side; the floor keeps the radius positive when the box is narrower
  // than 3.
  const float rx = std::fmax(b.hw - 1.5f, 0.0001f);
  const float ry = std::fmax(0.9f * a, 0.0001f);
  const float y = b.y0 + depth * a;
  std::vector<Vec2> points;
  for (int i = 0; i <= 24; ++i) {
    const float theta = (1.0f - static_cast<float>(i) / 24.0f) * kPi;
    points.push_back({b.cx + rx * std::cos(theta), y + ry * std::sin(theta)});
  }
  return points;
}

std::vector<Vec2> cross(const Box& b) {
  // Half the thickness of both arms, taken from the smaller side so that they stay equally thick:
  // 10 for a 100 by 50 box.
  const float a = 0.4f * std::fmin(b.hw, b.hh);
  return {{b.cx - a, b.y0}, {b.cx + a, b.y0}, {b.cx + a, b.cy - a}, {b.x1, b.cy - a},
          {b.x1, b.cy + a}, {b.cx + a, b.cy + a}, {b.cx + a, b.y1}, {b.cx - a, b.y1},
          {b.cx - a, b.cy + a}, {b.x0, b.cy + a}, {b.x0, b.cy - a}, {b.cx - a, b.cy - a}};
}

// Gives the outline in the same coordinates as the drag. Only the rounded rectangle reads
// corner_radius. The switch has no default, so a compiler can point out a kind without a case;
// such a kind would yield an empty list, which update_preview does not publish.
std::vector<Vec2> outline_points(ToolKind kind, const Box& b, float corner_radius) {
  switch (kind) {
    case ToolKind::Rect: return {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
    case ToolKind::RoundedRect: return rounded_rect(b, corner_radius);
    case ToolKind::Circle: return circle(b);
    case ToolKind::Triangle: return {{b.cx, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
    case ToolKind::Diamond: return {{b.cx, b.y0}, {b.x1, b.cy}, {b.cx, b.y1}, {b.x0, b.cy}};
    case ToolKind::Pentagon: return regular_polygon_points(5, b.cx, b.cy, b.w, b.h, -kPi / 2.0f);
    // Starting at angle 0 puts vertices at the middle of the left and right sides and leaves flat
    // edges above and below, at about 0.87 of the half height.
    case ToolKind::Hexagon: return regular_polygon_points(6, b.cx, b.cy, b.w, b.h, 0.0f);
    case ToolKind::Star: return star(b);
    // Half of the eighth-turn step, so edges rather than vertices face the four sides. They lie on
    // about 0.92 of each half size, not on the box itself.
    case ToolKind::Octagon: return regular_polygon_points(8, b.cx, b.cy, b.w, b.h, 0.3926991f);
    case ToolKind::ArrowRight: return arrow(b, true);
    case ToolKind::ArrowLeft: return arrow(b, false);
    case ToolKind::ArrowBoth: return arrow_both(b);
    case ToolKind::SpeechBubble: return speech_bubble(b);
    case ToolKind::Cloud: return cloud(b);
    case ToolKind::Db: return cylinder(b);
    case ToolKind::Cross: return cross(b);
  }
  return {};
}

// "#RRGGBB", channels cut toward zero; a record's colour carries no alpha.
std::string record_hex(const std::array<float, 4>& c) {
  // Cutting to a whole step before dividing back hands the formatter a value that needs no
  // rounding: 0.5 gives 127.5, then 127. The clamp comes first so that a channel outside 0 to 1
  // ends at 0 or 255.
  return factory::shape_color_to_hex({std::trunc(std::clamp(c[0] * 255.0f, 0.0f, 255.0f)) / 255.0f,
                                      std::trunc(std::clamp(c[1] * 255.0f, 0.0f, 255.0f)) / 255.0f,
                                      std::trunc(std::clamp(c[2] * 255.0f, 0.0f, 255.0f)) / 255.0f, 1.0f});
}

// At most eight digits after the "#": a longer text is no colour here, even with leading zeros.
std::optional<std::array<float, 4>> colour_option(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // Counts what follows all the leading "#" signs. For an empty text or one of "#" only, the
  // search returns npos, and the min turns that into a count of 0 instead of a wrapped
  // subtraction.
  if (text.size() - std::min(text.find_first_not_of('#'), text.size()) > 8) return std::nullopt;
  const auto colour = parse_hex_color(text);
  if (!colour) return std::nullopt;
  return std::array<float, 4>{colour->r, colour->g, colour->b, colour->a};
}

}  // namespace

// Exact and case-sensitive: "Rect" matches nothing, and callers then keep the kind they have.
std::optional<ToolKind> tool_kind_from_name(std::string_view name) {
  const auto it = std::ranges::find(kKindNames, name, &KindName::name);
  if (it == std::end(kKindNames)) return std::nullopt;
  return it->kind;
}

// Dereferences the search result without an end check, so a new ToolKind needs a row in the table.
// ArrowRight gives "arrowRight", its first spelling.
std::string_view tool_kind_record_name(ToolKind kind) {
  return std::ranges::find(kKindNames, kind, &KindName::kind)->name;
}

// Places the vertices on the ellipse inscribed in the box, so sides are equal only when w equals
// h. Zero sides give an empty list, and a box without area gives that many copies of the centre.
std::vector<Vec2> regular_polygon_points(unsigned sides, float cx, float cy, float w, float h, float start_angle) {
  const Box box({cx - w / 2.0f, cy - h / 2.0f}, {cx + w / 2.0f, cy + h / 2.0f});
  std::vector<Vec2> points;
  for (unsigned i = 0; i < sides; ++i) {
    const float theta = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides) + start_angle;
    points.push_back(on_ellipse(box, theta, 1.0f));
  }
  return points;
}

// Flattens an open chain of cubic Beziers into (points - 1) * steps + 1 samples. Handles are
// offsets from their own point: a segment takes the outgoing one of its start and the incoming one
// of its end.
std::vector<Vec2> sample_contour(std::span<const Vec2> points, std::span<const VertexHandles> handles,
                                 unsigned steps) {
  // These cases would index past the handles or divide by zero steps, so the points are returned
  // as they are.
  if (points.size() < 2 || handles.size() != points.size() || steps == 0) return {points.begin(), points.end()};
  std::vector<Vec2> out{points.front()};
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 p0 = points[i], p3 = points[i + 1];
    // A missing handle counts as a zero offset. With both missing the segment is straight, though
    // its samples crowd towards the ends.
    const Vec2 o = handles[i].out_handle.value_or(Vec2{}), n = handles[i + 1].in_handle.value_or(Vec2{});
    const Vec2 p1{p0.x + o.x, p0.y + o.y}, p2{p3.x + n.x, p3.y + n.y};
    // Starts at 1 because the segment's start is already in the list, as the first point or as the
    // end of the segment before.
    for (unsigned j = 1; j <= steps; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(steps), u = 1.0f - t;
      // Bernstein weights, which sum to 1: 0.125, 0.375, 0.375, 0.125 at the middle. At t = 1 only
      // d remains, so each segment ends exactly on its point.
      const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
      out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
  }
  return out;
}

// Removes both keys because a cylinder publishes a ring list beside its outline. The cursor is
// left to the callers, which want different ones.
void ShapeTool::clear_preview(PreviewState& preview) {
  preview.remove_custom(kPolylinePreviewKey);
  preview.remove_custom(kPolylinePreviewListKey);
}

void ShapeTool::update_preview(PreviewState& preview) const {
  const Box box(drag_start_, drag_current_);
  auto points = outline_points(kind_, box, corner_radius_);
  if (points.size() > 1) {
    PolylinePreview outline;
    outline.points = std::move(points);
    outline.color = stroke_color_;
    outline.thickness = stroke_width_;
    // The point lists leave out the way back to the first point and rely on this flag for it.
    outline.closed = true;
    preview.set_custom(kPolylinePreviewKey, std::move(outline));
  }
  // The kind can change between two updates, and rings of an earlier cylinder would otherwise stay
  // on screen under the new outline.
  if (kind_ != ToolKind::Db) {
    preview.remove_custom(kPolylinePreviewListKey);
    return;
  }
  std::vector<PolylinePreview> rings;
  // Multiples of the cap height: with a cap of 10 the ring ends lie 12, 14.2 and 16.4 below the
  // top.
  for (const float depth : {1.2f, 1.42f, 1.64f}) {
    PolylinePreview ring;
    ring.points = cylinder_ring(box, depth);
    ring.color = stroke_color_;
    ring.thickness = stroke_width_;
    rings.push_back(std::move(ring));
  }
  preview.set_custom(kPolylinePreviewListKey, std::move(rings));
}

// Position goes into the transform as the box centre, and the shape record holds sizes only. A
// drag from (10, 20) to (110, 60) gives position (60, 40) and 100 by 40, or radius 20 for a
// circle.
SpawnRequest ShapeTool::create_spawn_request() const {
  const Box box(drag_start_, drag_current_);
  Json shape{{"type", "shape"}, {"shape", tool_kind_record_name(kind_)}};
  if (kind_ == ToolKind::Circle) {
    shape["radius"] = from_f32(std::fmin(box.w, box.h) / 2.0f);
  } else {
    shape["width"] = from_f32(box.w);
    shape["height"] = from_f32(box.h);
  }
  if (kind_ == ToolKind::RoundedRect) shape["cornerRadius"] = from_f32(corner_radius_);
  // The key is written in both cases; null stands for no fill.
  shape["fill"] = fill_ ? Json(record_hex(*fill_)) : Json(nullptr);
  shape["strokeColor"] = record_hex(stroke_color_);
  shape["strokeWidth"] = from_f32(stroke_width_);
  SpawnRequest request;
  request.components.push_back(Json{{"type", "transform"},
                                    {"position", {from_f32(box.cx), from_f32(box.cy)}},
                                    {"rotation", 0.0},
                                    {"scale", {1.0, 1.0}}});
  request.components.push_back(std::move(shape));
  request.select = true;
  return request;
}

void ShapeTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

// Dropping the flag abandons a drag in progress: later moves and the release are ignored, and
// nothing is spawned.
void ShapeTool::on_deactivate(ToolContext& ctx) {
  drawing_ = false;
  clear_preview(ctx.preview);
  ctx.preview.set_cursor(CursorStyle::Default);
}

// Each key stands alone: a missing one, one of the wrong type or an unreadable value keeps the
// current setting. Nothing is redrawn here, so a change made during a drag shows with the next
// move.
void ShapeTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  if (const auto it = options.find("shapeType"); it != options.end() && it->is_string()) {
    if (const auto kind = tool_kind_from_name(it->get_ref<const std::string&>())) kind_ = *kind;
  }
  if (const auto it = options.find("strokeWidth"); it != options.end() && it->is_number()) {
    stroke_width_ = it->get<float>();
  }
  if (const auto it = options.find("strokeColor"); it != options.end()) {
    if (const auto colour = colour_option(*it)) stroke_color_ = *colour;
  }
  if (const auto it = options.find("fillColor"); it != options.end()) {
    // Null switches the fill off, unlike a missing key, which keeps it. A null strokeColor has no
    // such meaning and is ignored.
    if (it->is_null()) {
      fill_.reset();
    } else if (const auto colour = colour_option(*it)) {
      fill_ = *colour;
    }
  }
  if (const auto it = options.find("cornerRadius"); it != options.end() && it->is_number()) {
    corner_radius_ = it->get<float>();
  }
}

// An empty response marks an event this tool did not use. Moves and releases count only after a
// press has set drawing_.
ToolResponse ShapeTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  const Vec2 pointer = ctx.input.world_position;
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    drawing_ = true;
    // Both corners start at the pointer, so a click without a move leaves a box of zero size,
    // which the release rejects.
    drag_start_ = drag_current_ = pointer;
    ctx.preview.set_cursor(CursorStyle::Crosshair);
    update_preview(ctx.preview);
    return ToolResponse::handled();
  }
  if (const auto* move = std::get_if<tool_input::PointerMove>(&event)) {
    // A move without the primary bit changes nothing but leaves the drag open for the release to
    // finish.
    if (!drawing_ || (move->buttons & 1U) == 0) return {};
    drag_current_ = pointer;
    update_preview(ctx.preview);
    return ToolResponse::handled();
  }
  if (const auto* up = std::get_if<tool_input::PointerUp>(&event)) {
    if (!drawing_ || up->button != kPrimaryButton) return {};
    drawing_ = false;
    clear_preview(ctx.preview);
    ctx.preview.set_cursor(CursorStyle::Crosshair);
    ToolResponse response = ToolResponse::handled();
    // The release keeps the box of the last move, not the point it carries.
    if (std::fabs(drag_current_.x - drag_start_.x) > kMinDrag && std::fabs(drag_current_.y - drag_start_.y) > kMinDrag) {
      response.spawn_requests.push_back(create_spawn_request());
    }
    // The switch happens whether or not a shape was spawned, so a plain click also leaves this
    // tool.
    response.switch_tool = std::string(varkel_core::tools::kSelectTool);
    return response;
  }
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event)) {
    // Works without a drag too, as a way out of the tool; a drag in progress is discarded.
    if (key->key != "Escape" && key->code != "Escape") return {};
    drawing_ = false;
    clear_preview(ctx.preview);
    ctx.preview.set_cursor(CursorStyle::Default);
    ToolResponse response = ToolResponse::handled();
    response.switch_tool = std::string(varkel_core::tools::kSelectTool);
    return response;
  }
  return {};
}

}  // namespace varkel_plugin_shape::tool
