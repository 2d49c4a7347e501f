/*
 * Turns path text into geometry. parse_segments reduces the text to absolute moves, lines, curves
 * and closes, and the other routes start from that list. One route groups segments into subpaths
 * and flattens them to polylines, which can be triangulated for their area; another writes
 * quadratic curves with bounds. Glyph outlines join the two: the areas under both fill rules
 * decide whether the curves are used as they are or rebuilt by a polygon union. Finished glyph
 * outlines stay in a per-thread cache keyed by the path text.
 */
#include <varkel_plugin_pdf/document/path.hpp>

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <unordered_map>

#include "document/glu_tess.hpp"
#include "document/numbers.hpp"

namespace varkel_plugin_pdf::document::path {

namespace {

// Holds either a command letter or a number, as `command` tells. The unused field is zero, so a
// reader has to test the flag before trusting `number`.
struct Tok {
  bool command = false;
  char letter = 0;
  double number = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Never fails: a byte that fits nothing is stepped over. Numbers need no separator, because a
// second dot or a new sign ends the current one: "1.5.5-2" is cut into "1.5", ".5" and "-2".
std::vector<Tok> tokenize(std::string_view d) {
  std::vector<Tok> tokens;
  std::size_t i = 0;
  while (i < d.size()) {
    const char c = d[i];
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == ',') {
      ++i;
      continue;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      tokens.push_back({true, c, 0});
      ++i;
      continue;
    }
    std::size_t j = i;
    if (d[j] == '+' || d[j] == '-') ++j;
    bool dot = false;
    while (j < d.size() && (is_digit(d[j]) || (d[j] == '.' && !dot))) {
      dot = dot || d[j] == '.';
      ++j;
    }
    // The exponent is taken only when a digit follows it. Otherwise the "e" stays behind and
    // becomes a command letter on the next pass, as in "2em".
    if (j < d.size() && (d[j] == 'e' || d[j] == 'E')) {
      std::size_t k = j + 1;
      if (k < d.size() && (d[k] == '+' || d[k] == '-')) ++k;
      if (k < d.size() && is_digit(d[k])) {
        while (k < d.size() && is_digit(d[k])) ++k;
        j = k;
      }
    }
    // Nothing was consumed, so move on by hand; without this the loop would stay on the same byte
    // for ever.
    if (j == i) {
      ++i;
      continue;
    }
    // A piece that cannot be read, such as a lone sign, leaves no token, but the scan still moves
    // past it.
    if (const auto value = numbers::read_f64(d.substr(i, j - i))) tokens.push_back({false, 0, *value});
    i = j;
  }
  return tokens;
}

// Gives the numbers one use of a command takes, or -1 for a letter that takes none or is unknown.
// Z is handled before this is asked.
int argument_count(char upper) {
  switch (upper) {
    case 'M': case 'L': case 'T': return 2;
    case 'H': case 'V': return 1;
    case 'C': return 6;
    case 'S': case 'Q': return 4;
    case 'A': return 7;
    default: return -1;
  }
}

Vec2 to_vec(double x, double y) { return {numbers::narrow(x), numbers::narrow(y)}; }

}  // namespace

// Walks the tokens with the pen held in double and narrows only on output, so relative steps do
// not pile up float rounding. An unknown letter or a short argument list ends the walk, and the
// segments found so far are returned. "M0 0 10 0 l5 5" gives a move to (0,0) and lines to (10,0)
// and (15,5).
std::vector<Seg> parse_segments(std::string_view d) {
  const auto tokens = tokenize(d);
  std::vector<Seg> segments;
  double cx = 0, cy = 0, sx = 0, sy = 0;
  // The last control points, kept for S and T to reflect. They mean something only while `last`
  // names a command of the same family.
  double cubic_x = 0, cubic_y = 0, quad_x = 0, quad_y = 0;
  char command = 0;
  char last = 0;  // upper-case letter of the last segment command, for S and T
  std::size_t t = 0;
  while (t < tokens.size()) {
    if (tokens[t].command) {
      command = tokens[t].letter;
      ++t;
    } else {
      // A number repeats the previous command; after Z there is nothing to repeat.
      if (command == 0 || command == 'Z' || command == 'z') break;
      // Further pairs after a move draw lines and keep its relative or absolute sense: "m1 1 2 0"
      // moves to (1,1), then draws to (3,1).
      if (command == 'M') command = 'L';
      if (command == 'm') command = 'l';
    }
    const bool relative = command >= 'a' && command <= 'z';
    const char upper = relative ? static_cast<char>(command - 'a' + 'A') : command;
    if (upper == 'Z') {
      segments.push_back({Seg::Kind::Close, {}});
      // The pen goes back to the start of the subpath, so a relative command after Z is measured
      // from there.
      cx = sx;
      cy = sy;
      last = 'Z';
      continue;
    }
    const int count = argument_count(upper);
    // The sign is tested first, since -1 cast to an unsigned size would be huge.
    if (count < 0 || t + static_cast<std::size_t>(count) > tokens.size()) break;
    std::array<double, 7> k{};
    bool complete = true;
    for (int i = 0; i < count; ++i) {
      if (tokens[t + static_cast<std::size_t>(i)].command) complete = false;
      k[static_cast<std::size_t>(i)] = tokens[t + static_cast<std::size_t>(i)].number;
    }
    if (!complete) break;
    t += static_cast<std::size_t>(count);
    // Copied before the pen moves, so that all the points of one relative curve are measured from
    // the same place, the pen position where the command began.
    const double ox = relative ? cx : 0;
    const double oy = relative ? cy : 0;
    switch (upper) {
      case 'M':
        cx = sx = k[0] + ox;
        cy = sy = k[1] + oy;
        segments.push_back({Seg::Kind::Move, {to_vec(cx, cy)}});
        break;
      case 'L':
        cx = k[0] + ox;
        cy = k[1] + oy;
        segments.push_back({Seg::Kind::Line, {to_vec(cx, cy)}});
        break;
      case 'H':
        cx = k[0] + ox;
        segments.push_back({Seg::Kind::Line, {to_vec(cx, cy)}});
        break;
      case 'V':
        cy = k[0] + oy;
        segments.push_back({Seg::Kind::Line, {to_vec(cx, cy)}});
        break;
      case 'C':
      case 'S': {
        // S leaves out its first control point. After another cubic it is the previous second
        // control mirrored in the pen: pen (10,0) and control (8,3) give (12,-3). Otherwise it is
        // the pen itself. `a` marks where the remaining arguments begin.
        double x1 = cx, y1 = cy;
        std::size_t a = 0;
        if (upper == 'C') {
          x1 = k[0] + ox;
          y1 = k[1] + oy;
          a = 2;
        } else if (last == 'C' || last == 'S') {
          x1 = 2 * cx - cubic_x;
          y1 = 2 * cy - cubic_y;
        }
        cubic_x = k[a] + ox;
        cubic_y = k[a + 1] + oy;
        cx = k[a + 2] + ox;
        cy = k[a + 3] + oy;
        segments.push_back({Seg::Kind::Cubic, {to_vec(x1, y1), to_vec(cubic_x, cubic_y), to_vec(cx, cy)}});
        break;
      }
      case 'Q':
      case 'T': {
        if (upper == 'Q') {
          quad_x = k[0] + ox;
          quad_y = k[1] + oy;
        } else if (last == 'Q' || last == 'T') {
          // The mirrored point is stored back, so in a run of T commands each one reflects the
          // control point worked out for the one before.
          quad_x = 2 * cx - quad_x;
          quad_y = 2 * cy - quad_y;
        } else {
          quad_x = cx;
          quad_y = cy;
        }
        const std::size_t a = upper == 'Q' ? 2 : 0;
        cx = k[a] + ox;
        cy = k[a + 1] + oy;
        segments.push_back({Seg::Kind::Quad, {to_vec(quad_x, quad_y), to_vec(cx, cy)}});
        break;
      }
      default:  // 'A': the chord stands for the arc
        cx = k[5] + ox;
        cy = k[6] + oy;
        segments.push_back({Seg::Kind::Line, {to_vec(cx, cy)}});
        break;
    }
    last = upper;
  }
  return segments;
}

// Groups segments under the move that began them. Segments are attached only while a subpath is
// open, that is, from a move up to the next close. A subpath that meets another move or the end
// first keeps `closed` false.
TessPath build_tess_path(const std::vector<Seg>& segments) {
  TessPath path;
  bool open = false;
  for (const Seg& seg : segments) {
    switch (seg.kind) {
      case Seg::Kind::Move:
        path.subpaths.push_back({seg.p[0], {}, false});
        open = true;
        break;
      case Seg::Kind::Close:
        if (open) path.subpaths.back().closed = true;
        open = false;
        break;
      default:
        if (open) path.subpaths.back().segments.push_back(seg);
        break;
    }
  }
  return path;
}

namespace {

// Pieces for a curve whose second difference is `bend`, so that each chord stays within the
// tolerance; bounded for degenerate and non-finite input.
std::size_t pieces(double bend, double tolerance) {
  // The gap between curve and chord shrinks with the square of the number of pieces, hence the
  // root: a bend of 10 at tolerance 0.4 gives sqrt(25), so 5 pieces.
  const double n = std::ceil(std::sqrt(bend / tolerance));
  // Written as a negation so that NaN, which fails every comparison, also yields one piece, as
  // does a straight curve with bend 0. Infinity passes and is cut to 256 below.
  if (!(n >= 1.0)) return 1;
  return static_cast<std::size_t>(std::min(n, 256.0));
}

double length(double x, double y) { return std::hypot(x, y); }

}  // namespace

// Gives one polyline per subpath, even one that has only its start point. No closing edge is
// added; `closed` is passed on and consumers must draw that edge themselves.
std::vector<Polyline> flatten(const TessPath& path, float tolerance) {
  std::vector<Polyline> lines;
  for (const auto& subpath : path.subpaths) {
    Polyline line{{subpath.start}, subpath.closed};
    Vec2 current = subpath.start;
    for (const Seg& seg : subpath.segments) {
      if (seg.kind == Seg::Kind::Line) {
        line.points.push_back(seg.p[0]);
      } else if (seg.kind == Seg::Kind::Quad) {
        const Vec2 p0 = current, p1 = seg.p[0], p2 = seg.p[1];
        // A quadratic strays from its chord by at most a quarter of its second difference. Points
        // (0,0), (5,10), (10,0) have a second difference of length 20, so the bend is 5 and
        // tolerance 0.1 asks for 8 pieces.
        const std::size_t n = pieces(length(p0.x - 2.0 * p1.x + p2.x, p0.y - 2.0 * p1.y + p2.y) / 4.0, tolerance);
        for (std::size_t i = 1; i <= n; ++i) {
          const double t = static_cast<double>(i) / static_cast<double>(n), u = 1 - t;
          line.points.push_back(to_vec(u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                                       u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y));
        }
      } else {
        const Vec2 p0 = current, p1 = seg.p[0], p2 = seg.p[1], p3 = seg.p[2];
        const double bend = std::max(length(p0.x - 2.0 * p1.x + p2.x, p0.y - 2.0 * p1.y + p2.y),
                                     length(p1.x - 2.0 * p2.x + p3.x, p1.y - 2.0 * p2.y + p3.y));
        // A cubic's second derivative is at most 6 times the larger second difference, and the
        // chord error is at most an eighth of that, which gives 0.75.
        const std::size_t n = pieces(bend * 0.75, tolerance);
        for (std::size_t i = 1; i <= n; ++i) {
          const double t = static_cast<double>(i) / static_cast<double>(n), u = 1 - t;
          line.points.push_back(
              to_vec(u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                     u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y));
        }
      }
      current = line.points.back();
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Sums the triangles as absolute areas, so their winding cannot cancel out. A failed triangulation
// counts as area 0, which a caller cannot tell from an empty shape.
float fill_area(const TessPath& path, FillRule rule) {
  const auto triangles = glu_tess::triangulate(flatten(path, 0.1F), rule);
  if (!triangles) return 0.0F;
  double area = 0;
  for (std::size_t i = 0; i + 2 < triangles->size(); i += 3) {
    const Vec2 p1 = (*triangles)[i], p2 = (*triangles)[i + 1], p3 = (*triangles)[i + 2];
    area += std::abs(double{p3.y - p1.y} * (p2.x - p1.x) - double{p2.y - p1.y} * (p3.x - p1.x)) / 2.0;
  }
  return static_cast<float>(area);
}

// Takes the first four distinct move and line points, mapped through the matrix, and ignores
// curves, closes and whatever follows. It does not test that they form a rectangle. Fewer than
// four points give nothing.
std::optional<ClipQuad> path_quad(std::string_view d, const transform::Affine& matrix) {
  ClipQuad quad;
  std::size_t count = 0;
  for (const Seg& seg : parse_segments(d)) {
    if (seg.kind != Seg::Kind::Move && seg.kind != Seg::Kind::Line) continue;
    const auto mapped = transform::affine_apply(matrix, {seg.p[0].x, seg.p[0].y});
    const std::array<float, 2> point{numbers::narrow(mapped.x), numbers::narrow(mapped.y)};
    // A point within 0.0001 of the one before it on both axes, measured after mapping, is merged
    // so that a repeated corner does not use up a place.
    if (count > 0 && std::abs(point[0] - quad.points[count - 1][0]) < 0.0001F &&
        std::abs(point[1] - quad.points[count - 1][1]) < 0.0001F) {
      continue;
    }
    quad.points[count++] = point;
    if (count == 4) return quad;
  }
  return std::nullopt;
}

// A line is stored as a quadratic whose control point equals its end, so that consumers have one
// curve form to deal with.
void push_line(std::vector<Curve>& curves, Vec2 from, Vec2 to) { curves.push_back({from.x, from.y, to.x, to.y, to.x, to.y}); }

// Halves the cubic until each part is close enough to a quadratic, then appends the parts in
// order. The measure is the cubic term p0 - 3p1 + 3p2 - p3, which is zero when the curve is really
// a quadratic, relative to the chord. The depth limit caps the output at 32 curves, also for NaN,
// which never passes the ratio test.
void cubic_to_quads_rec(const std::array<Vec2, 4>& points, std::vector<Curve>& curves, int depth) {
  const auto [p0, p1, p2, p3] = points;
  const float dx = p0.x - 3 * p1.x + 3 * p2.x - p3.x;
  const float dy = p0.y - 3 * p1.y + 3 * p2.y - p3.y;
  const float d = std::hypot(dx, dy);
  // The floor keeps the ratio from dividing by zero when the curve ends where it began.
  const float c = std::max(std::hypot(p3.x - p0.x, p3.y - p0.y), 0.0001F);
  if (depth > 4 || d / c < 0.06F) {
    // The average of the two controls obtained by extending each end's tangent by half. For evenly
    // spaced points 0, 2, 4, 6 it gives (18 - 6) / 4 = 3, the middle.
    const Vec2 q{(3 * (p1.x + p2.x) - (p0.x + p3.x)) / 4, (3 * (p1.y + p2.y) - (p0.y + p3.y)) / 4};
    curves.push_back({p0.x, p0.y, q.x, q.y, p3.x, p3.y});
    return;
  }
  const auto mid = [](Vec2 a, Vec2 b) { return Vec2{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  // Repeated midpoints split the curve at its half-way parameter. Both halves share `centre`
  // exactly, so no gap opens between them.
  const Vec2 p01 = mid(p0, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
  const Vec2 p012 = mid(p01, p12), p123 = mid(p12, p23), centre = mid(p012, p123);
  cubic_to_quads_rec({p0, p01, p012, centre}, curves, depth + 1);
  cubic_to_quads_rec({centre, p123, p23, p3}, curves, depth + 1);
}

namespace {

// Order is min x, min y, max x, max y. Control points are included, so the box may be larger than
// the drawn curve but does not cut it. fmin and fmax pass over NaN. An empty list would give an
// inverted infinite box, so callers test for that first.
Bounds bounds_of(const std::vector<Curve>& curves) {
  Bounds b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const Curve& c : curves) {
    for (std::size_t i = 0; i < 6; i += 2) {
      b[0] = std::fmin(b[0], c[i]);
      b[1] = std::fmin(b[1], c[i + 1]);
      b[2] = std::fmax(b[2], c[i]);
      b[3] = std::fmax(b[3], c[i + 1]);
    }
  }
  return b;
}

bool differ(Vec2 a, Vec2 b) { return !(a.x == b.x && a.y == b.y); }

}  // namespace

// Writes the outline with its curves kept as curves. Text that yields no segment, or only moves
// and closes such as "M0 0 Z", gives nothing.
std::optional<CurveSet> path_to_quad_curves(std::string_view d) {
  const auto segments = parse_segments(d);
  if (segments.empty()) return std::nullopt;
  std::vector<Curve> curves;
  Vec2 current, start;
  bool open = false;
  // Runs at each move, at each close and once at the end, so contours left open in the text are
  // still closed for filling. When the pen is already at the start no zero-length line is added.
  const auto close = [&] {
    if (open && differ(current, start)) push_line(curves, current, start);
  };
  for (const Seg& seg : segments) {
    switch (seg.kind) {
      case Seg::Kind::Move:
        close();
        current = start = seg.p[0];
        open = true;
        break;
      case Seg::Kind::Line:
        push_line(curves, current, seg.p[0]);
        current = seg.p[0];
        break;
      case Seg::Kind::Quad:
        curves.push_back({current.x, current.y, seg.p[0].x, seg.p[0].y, seg.p[1].x, seg.p[1].y});
        current = seg.p[1];
        break;
      case Seg::Kind::Cubic:
        cubic_to_quads_rec({current, seg.p[0], seg.p[1], seg.p[2]}, curves, 0);
        current = seg.p[2];
        break;
      case Seg::Kind::Close:
        close();
        current = start;
        break;
    }
  }
  close();
  if (curves.empty()) return std::nullopt;
  const Bounds bounds = bounds_of(curves);
  return CurveSet{std::move(curves), bounds};
}

namespace {

// Closed polygons sampled from the segments for the polygon union.
std::vector<std::vector<Vec2>> sample_polygons(const std::vector<Seg>& segments) {
  std::vector<std::vector<Vec2>> polygons;
  std::vector<Vec2> polygon;
  Vec2 current;
  // Ends the current contour. Fewer than three points enclose no area and are dropped; the clear
  // empties the vector in both cases, since a moved-from vector has no promised content.
  const auto finish = [&] {
    if (polygon.size() >= 3) polygons.push_back(std::move(polygon));
    polygon.clear();
  };
  for (const Seg& seg : segments) {
    switch (seg.kind) {
      case Seg::Kind::Move:
        finish();
        polygon.push_back(seg.p[0]);
        current = seg.p[0];
        break;
      case Seg::Kind::Line:
        polygon.push_back(seg.p[0]);
        current = seg.p[0];
        break;
      case Seg::Kind::Quad:
        // Curves are sampled at fixed steps, 4 for a quadratic and 8 for a cubic, whatever their
        // size. `current` must stay at the curve's start until the loop is done.
        for (int i = 1; i <= 4; ++i) {
          const double t = i / 4.0, u = 1 - t;
          polygon.push_back(to_vec(u * u * current.x + 2 * u * t * seg.p[0].x + t * t * seg.p[1].x,
                                   u * u * current.y + 2 * u * t * seg.p[0].y + t * t * seg.p[1].y));
        }
        current = seg.p[1];
        break;
      case Seg::Kind::Cubic:
        for (int i = 1; i <= 8; ++i) {
          const double t = i / 8.0, u = 1 - t;
          polygon.push_back(to_vec(
              u * u * u * current.x + 3 * u * u * t * seg.p[0].x + 3 * u * t * t * seg.p[1].x + t * t * t * seg.p[2].x,
              u * u * u * current.y + 3 * u * u * t * seg.p[0].y + 3 * u * t * t * seg.p[1].y + t * t * t * seg.p[2].y));
        }
        current = seg.p[2];
        break;
      case Seg::Kind::Close:
        break;
    }
  }
  finish();
  return polygons;
}

// Clipper works on integers, so one path unit becomes 65,536 steps: 0.5 is stored as 32,768.
// Coordinates are divided by the same factor on the way back.
constexpr double kClipperScale = 65'536.0;
// Clipper's full coordinate range, kept clear of by a margin.
constexpr double kClipperLimit = 1e18;

// The region the polygons cover under the nonzero rule, as straight curves; holes run
// opposite to their outer contours.
std::optional<CurveSet> resolve_overlaps(const std::vector<Seg>& segments) {
  const auto polygons = sample_polygons(segments);
  ClipperLib::Paths subject;
  for (const auto& polygon : polygons) {
    ClipperLib::Path scaled;
    for (const Vec2 p : polygon) {
      const double x = p.x * kClipperScale, y = p.y * kClipperScale;
      // Must come before llround, whose result is unspecified for values that do not fit. The
      // negated form refuses NaN as well as large numbers.
      if (!(std::abs(x) < kClipperLimit && std::abs(y) < kClipperLimit)) return std::nullopt;
      scaled.emplace_back(static_cast<ClipperLib::cInt>(std::llround(x)), static_cast<ClipperLib::cInt>(std::llround(y)));
    }
    subject.push_back(std::move(scaled));
  }
  if (subject.empty()) return std::nullopt;
  ClipperLib::Paths solution;
  try {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    if (!clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
      return std::nullopt;
    }
  } catch (const ClipperLib::clipperException&) {
    return std::nullopt;
  }
  std::vector<Curve> curves;
  for (const auto& contour : solution) {
    if (contour.size() <= 2) continue;
    for (std::size_t i = 0; i < contour.size(); ++i) {
      const auto& a = contour[i];
      // The index wraps, so the last point is joined to the first; Clipper does not repeat the
      // first point at the end of a contour.
      const auto& b = contour[(i + 1) % contour.size()];
      push_line(curves, {static_cast<float>(a.X / kClipperScale), static_cast<float>(a.Y / kClipperScale)},
                {static_cast<float>(b.X / kClipperScale), static_cast<float>(b.Y / kClipperScale)});
    }
  }
  if (curves.empty()) return std::nullopt;
  const Bounds bounds = bounds_of(curves);
  return CurveSet{std::move(curves), bounds};
}

// Where no parts overlap, both fill rules cover the same area and the true curves are kept. A
// difference above a thousandth of the nonzero area calls for the union, which costs the curves
// their smoothness. Two 10 by 10 squares wound alike and sharing a 5 by 10 strip measure 150 and
// 100; the gap of 50 exceeds 0.15, so they are merged.
std::shared_ptr<const CurveSet> compute_glyph_curves(std::string_view d) {
  const auto segments = parse_segments(d);
  if (segments.empty()) return nullptr;
  const TessPath path = build_tess_path(segments);
  const float nonzero = fill_area(path, FillRule::NonZero);
  const float even_odd = fill_area(path, FillRule::EvenOdd);
  auto outcome = std::abs(nonzero - even_odd) > std::max(nonzero, 0.0001F) * 0.001F ? resolve_overlaps(segments)
                                                                                     : path_to_quad_curves(d);
  if (!outcome) return nullptr;
  return std::make_shared<const CurveSet>(std::move(*outcome));
}

// Counts entries, not bytes, and applies to each thread separately.
constexpr std::size_t kGlyphCacheEntries = 1024;

// Outlines by their path text; null entries remember data that gave none. Evicted oldest
// entered first, with no regard to use.
struct GlyphCache {
  std::unordered_map<std::string, std::shared_ptr<const CurveSet>> entries;
  // Holds the same keys as `entries`, each once. Eviction relies on the two being changed
  // together.
  std::deque<std::string> order;
};

// One cache per thread, so no lock is needed; in return, threads repeat each other's work and each
// holds its own outlines.
GlyphCache& glyph_cache() {
  thread_local GlyphCache cache;
  return cache;
}

}  // namespace

// Keys are the exact text, so "M0 0" and "M 0 0" are separate entries. The outline is shared and
// read-only, and one that has been evicted lives on while a caller holds it. Null means the text
// gave no outline.
std::shared_ptr<const CurveSet> path_to_glyph_curves(std::string_view d) {
  GlyphCache& cache = glyph_cache();
  const std::string key(d);
  // Tests that the key is present, not that the pointer is set, so a remembered failure is not
  // computed again.
  if (const auto hit = cache.entries.find(key); hit != cache.entries.end()) return hit->second;
  auto outcome = compute_glyph_curves(d);
  // Room is made before inserting, so the map does not grow past the limit.
  while (cache.entries.size() >= kGlyphCacheEntries && !cache.order.empty()) {
    cache.entries.erase(cache.order.front());
    cache.order.pop_front();
  }
  cache.entries.emplace(key, outcome);
  cache.order.push_back(key);
  return outcome;
}

}  // namespace varkel_plugin_pdf::document::path
