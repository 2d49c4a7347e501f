/*
 * Holds the lines to be drawn on the CPU and turns them into packed instance records for the GPU.
 * Geometry records become a Line or a Polyline, and a polyline is cut into single lines, curves
 * and corner fills that share a group. Adding, replacing and removing change the line list and the
 * id map and note what has gone stale; sync then patches or rebuilds the instances and arrows and
 * passes them to a sink. Subset queries read those synced arrays, so sync has to run between an
 * edit and the draw that should show it.
 */
#include <varkel_plugin_line_element/lines_renderer.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::renderer {
namespace {

using namespace vec_math;


std::array<float, 2> arr(Vec2 v) { return {v.x, v.y}; }

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A line that fails this test gets an instance without segments and no arrows, but keeps its slot,
// so line and instance indices still match.
bool line_is_finite(const Line& l) {
  return finite(l.p0) && finite(l.p1) && finite(l.p2) && finite(l.p3) && std::isfinite(l.thickness) &&
         std::isfinite(l.pattern_offset) && std::isfinite(l.pattern_spacing) && finite(l.gap_center) &&
         finite(l.gap_half_size) && finite(l.start_clip_normal) && finite(l.end_clip_normal);
}

// Four times the stroke width, so thickness 2 gives 8. It sets how far back from the tip the
// arrow's direction is measured.
float arrow_length(const Line& line) { return 4.0f * line.thickness; }

// Arrow and cap-end code of segment i of n on an open or closed path.
struct SegmentEnds {
  ArrowMode arrow = ArrowMode::None;
  CapEnds caps = CapEnds::Neither;
};
// A lone segment takes the whole arrow mode and both caps. Otherwise the first segment can carry
// just the start arrow and the last just the end arrow: three open segments with arrows at both
// ends get Start, None, End. A closed path has no caps, since its ends meet, but keeps its arrows.
SegmentEnds segment_ends(std::size_t i, std::size_t n, bool closed, ArrowMode mode) {
  if (n == 1) return {mode, CapEnds::Both};
  const bool first = i == 0, last = i + 1 == n;
  SegmentEnds out;
  if (first && components::has_start_arrow(mode)) out.arrow = ArrowMode::Start;
  if (last && components::has_end_arrow(mode)) out.arrow = ArrowMode::End;
  if (!closed) out.caps = first ? CapEnds::Start : last ? CapEnds::End : CapEnds::Neither;
  return out;
}

// Copies only the style that all pieces of a path share. Arrow mode, caps, pattern offset and
// spacing depend on the piece and are left to the caller.
Line styled(const Polyline& polyline, Vec2 a, Vec2 b) {
  Line line = Line::straight(a, b, polyline.color, polyline.thickness);
  line.pattern = polyline.pattern;
  line.arrow_style = polyline.arrow_style;
  return line;
}

// std::round takes halves away from zero, so 2.5 gives 3, whatever the current rounding mode.
float round_half_away(float v) { return std::round(v); }

}  // namespace

// Each thread counts on its own from 1, so ids are distinct only among those made on the same
// thread. Groups draw from the same counter and therefore do not collide with line ids of that
// thread.
std::uint64_t next_line_id() {
  thread_local std::uint64_t counter = 0;
  return ++counter;
}

// The inner control points lie on the chord at about a third and two thirds, so code that treats
// every line as a cubic, such as arrow_direction_at_end, works on straight lines too.
Line Line::straight(Vec2 start, Vec2 end, Color color, float thickness) {
  Line line;
  line.id = next_line_id();
  line.p0 = start;
  line.p1 = add(start, mul(sub(end, start), 0.33f));
  line.p2 = add(start, mul(sub(end, start), 0.66f));
  line.p3 = end;
  line.color = color;
  line.thickness = thickness;
  return line;
}

// Bit values: 1 for round caps, 2 for the start, 4 for the end, so Both is 2 + 4 = 6. Round caps
// win outright and cap_ends is then not passed on.
std::uint32_t cap_flags(const Line& line) {
  if (line.round_caps) return 1;
  switch (line.cap_ends) {
    case CapEnds::Both: return 6;
    case CapEnds::Start: return 2;
    case CapEnds::Neither: return 0;
    case CapEnds::End: return 4;
  }
  return 0;
}

// Grows with the square root of the zoom and stays within 60 to 300: zoom 1 gives 50, raised to
// 60; zoom 4 gives 100; zoom 36 and above gives 300. The negated comparison also sends NaN to 60,
// which must not reach the integer cast.
std::uint32_t curve_segment_count(float zoom) {
  const float n = std::trunc(50.0f * std::max(std::sqrt(std::max(zoom, 0.0f)), 0.5f));
  if (!(n >= 60.0f)) return 60;
  return n > 300.0f ? 300u : static_cast<std::uint32_t>(n);
}

// Adds up 16 chords at steps of 1/16, an exact float, so the last sample is at t = 1. Chords cut
// corners, so the result is slightly short on a bent curve.
float bezier_arc_length(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
  float sum = 0.0f;
  Vec2 prev = p0;
  for (int k = 1; k <= 16; ++k) {
    const Vec2 cur = curve::evaluate_bezier(static_cast<float>(k) * 0.0625f, p0, p1, p2, p3);
    sum += distance(prev, cur);
    prev = cur;
  }
  return sum;
}

// Points towards p3 from a place about one arrow length back on the curve, so the head follows the
// bend instead of the tangent at the very tip. The length share serves as the curve parameter:
// length 8 on a total of 40 gives u = 0.2 and a sample at t = 0.8. The clamp keeps the sample off
// the tip and in the nearer half. For a start arrow, callers pass the points in reverse.
Vec2 arrow_direction_at_end(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float length) {
  const float total = bezier_arc_length(p0, p1, p2, p3);
  // Too short to divide by, so the chord gives the direction.
  if (total < 0.001f) return normalize(sub(p3, p0));
  const float u = std::clamp(length / total, 0.01f, 0.45f);
  const Vec2 q = curve::evaluate_bezier(1.0f - u, p0, p1, p2, p3);
  const Vec2 d = normalize(sub(p3, q));
  // A curve may loop back so that the sample falls on the tip; the last control leg is used then.
  return length_squared(d) < 0.001f ? normalize(sub(p3, p2)) : d;
}

LineInstance to_instance(const Line& line, std::uint32_t segments) {
  LineInstance out;
  if (!line_is_finite(line)) return out;  // no segments: the vertex stage emits nothing
  out.p0 = arr(line.p0);
  out.p1 = arr(line.p1);
  out.p2 = arr(line.p2);
  out.p3 = arr(line.p3);
  out.color = line.color;
  // A corner fill puts -1 in the arrow mode slot, which tells it apart from real lines in the
  // instance data. The segment count in the second slot is read back by the draw code to work out
  // vertex counts.
  out.line_params = {line.thickness, static_cast<float>(segments),
                     line.kind == LineKind::CornerFill ? -1.0f : static_cast<float>(line.arrow_mode),
                     static_cast<float>(line.arrow_style)};
  out.line_pattern = static_cast<float>(line.pattern);
  out.pattern_offset = line.pattern_offset;
  // A curve without a spacing sends -1 in place of 0; other kinds send their spacing unchanged.
  out.pattern_spacing =
      line.kind == LineKind::Curved && line.pattern_spacing == 0.0f ? -1.0f : line.pattern_spacing;
  const bool angle = line.arrow_style == ArrowStyle::Angle;
  const float len = arrow_length(line);
  // One slot serves two purposes: the arrow direction where this end has an arrow, otherwise the
  // clip normal of the joint. An end with an arrow therefore sends no clip normal. Angle arrows
  // send zeros.
  out.arrow_dir_start =
      components::has_start_arrow(line.arrow_mode)
          ? (angle ? std::array<float, 2>{} : arr(arrow_direction_at_end(line.p3, line.p2, line.p1, line.p0, len)))
          : arr(line.start_clip_normal);
  out.arrow_dir_end =
      components::has_end_arrow(line.arrow_mode)
          ? (angle ? std::array<float, 2>{} : arr(arrow_direction_at_end(line.p0, line.p1, line.p2, line.p3, len)))
          : arr(line.end_clip_normal);
  out.caps_stroke = {static_cast<float>(cap_flags(line)), line.gap_rotation};
  out.gap_data = {line.gap_center.x, line.gap_center.y, line.gap_half_size.x, line.gap_half_size.y};
  return out;
}

// The line becomes a curve only if both control points are present; with one alone it stays
// straight and that point is ignored.
Line to_line(const components::LineGeometry& record) {
  Line line = Line::straight(record.start, record.end, record.color, record.thickness);
  if (record.ctrl1 && record.ctrl2) {
    line.p1 = *record.ctrl1;
    line.p2 = *record.ctrl2;
    line.kind = LineKind::Curved;
  }
  line.arrow_mode = record.arrow_mode;
  line.pattern = record.pattern;
  line.arrow_style = record.arrow_style;
  return line;
}

// Handles count only if they exist and actually bend the path; otherwise the result is a plain
// polyline. When they count, points beyond the shorter of the two lists are dropped, so every
// point kept has its handle entry.
Polyline to_polyline(const components::PolylineGeometry& record) {
  Polyline out;
  const auto handles = curve::effective_handles(record);
  out.has_handles = handles.has_value() && !coords::handles_are_linear(*handles);
  const std::size_t count = out.has_handles ? std::min(record.points.size(), handles->size()) : record.points.size();
  out.points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    ControlPoint point{.in_handle = {}, .out_handle = {}, .position = record.points[i]};
    if (out.has_handles) {
      point.in_handle = (*handles)[i].in_handle;
      point.out_handle = (*handles)[i].out_handle;
    }
    out.points.push_back(point);
  }
  out.color = record.color;
  out.fill = record.fill;
  out.pattern = record.pattern;
  out.arrow_mode = record.arrow_mode;
  out.arrow_style = record.arrow_style;
  out.thickness = record.thickness;
  // An explicit positive dash length wins; zero or less falls back to one derived from pattern and
  // thickness.
  out.pattern_spacing = record.dash_length > 0.0f ? record.dash_length
                                                  : components::dash_length_for(record.pattern, record.thickness);
  out.rounded_joint = record.joint_rounded;
  out.round_caps = record.round_caps;
  out.closed = record.closed;
  return out;
}

// Only curves are subdivided, so straight lines and corner fills take one segment at any zoom.
std::uint32_t LinesRenderer::segments_for(const Line& line) const {
  return line.kind == LineKind::Curved ? curve_segment_count(zoom_) : 1;
}

std::optional<std::uint32_t> LinesRenderer::index_of(std::uint64_t id) const {
  const auto it = id_to_index_.find(id);
  if (it == id_to_index_.end()) return std::nullopt;
  return it->second;
}

// The instance array must grow with the list, so an addition asks for a full rebuild. The returned
// index holds until a line before it is removed.
std::uint32_t LinesRenderer::add(Line line) {
  const auto index = static_cast<std::uint32_t>(lines_.size());
  if (line.kind == LineKind::Curved) max_segments_ = std::max(max_segments_, curve_segment_count(zoom_));
  id_to_index_[line.id] = index;
  lines_.push_back(line);
  renderer_dirty_ = true;
  dirty_indices_.push_back(index);
  return index;
}

// Both the flag and the index entry are needed: sync visits listed indices only and skips those
// whose flag is clear. Marking a line twice is harmless, since sync removes duplicates.
void LinesRenderer::mark_dirty(std::uint32_t index) {
  if (index >= lines_.size()) return;
  lines_[index].dirty = true;
  dirty_indices_.push_back(index);
}

// The new line takes over the slot and with it the place in the draw order, so a partial sync is
// enough. The old id is erased before the new one is stored; the other way round, a replacement
// with the same id would vanish from the map.
void LinesRenderer::replace(std::uint32_t index, Line line) {
  if (index >= lines_.size()) return;
  id_to_index_.erase(lines_[index].id);
  id_to_index_[line.id] = index;
  if (line.kind == LineKind::Curved) max_segments_ = std::max(max_segments_, curve_segment_count(zoom_));
  line.dirty = true;
  lines_[index] = line;
  dirty_indices_.push_back(index);
}

// Returns consecutive indices in path order, with corner fills and joints among them, so there may
// be more than one per segment. Fewer than two points give an empty list.
std::vector<std::uint32_t> LinesRenderer::add_polyline(const Polyline& polyline) {
  std::vector<std::uint32_t> indices;
  for (Line& line : expand_polyline(polyline)) indices.push_back(add(line));
  return indices;
}

// Splits n + 1 points into n segments in one of three ways: cubics with corner fills if there are
// handles, trimmed segments with curved joints if corners are rounded, or straight segments
// clipped against each other. Whether the path is closed is judged from the points: more than two,
// with the first and last less than 0.001 apart.
std::vector<Line> expand_polyline(const Polyline& polyline) {
  const auto& pts = polyline.points;
  if (pts.size() < 2) return {};
  const std::size_t n = pts.size() - 1;
  const bool closed_shape = pts.size() > 2 && distance(pts.front().position, pts.back().position) < 0.001f;
  std::vector<Line> out;

  if (polyline.has_handles) {
    struct Cubic {
      Vec2 p0, c1, c2, p3;
    };
    // All cubics are built first because each corner needs the tangent of the next one, and on a
    // closed path the last corner needs the first.
    std::vector<Cubic> cubics;
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = pts[i].position, b = pts[i + 1].position, chord = sub(b, a);
      // Handles are offsets from their own point, not positions. A missing one is replaced by a
      // control point a third along the chord.
      const Vec2 c1 = pts[i].out_handle ? vec_math::add(a, *pts[i].out_handle) : vec_math::add(a, mul(chord, 0.33f));
      const Vec2 c2 = pts[i + 1].in_handle ? vec_math::add(b, *pts[i + 1].in_handle) : sub(b, mul(chord, 0.33f));
      cubics.push_back({a, c1, c2, b});
    }
    // A control point within 0.001 of its end gives no usable tangent, so the chord stands in.
    const auto direction = [](Vec2 from, Vec2 to, const Cubic& c) {
      return length_squared(sub(to, from)) <= 1e-6f ? normalize(sub(c.p3, c.p0)) : normalize(sub(to, from));
    };
    // The running length lets the pattern continue from one curve into the next instead of
    // restarting at each point.
    float offset = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      const Cubic& c = cubics[i];
      const SegmentEnds ends = segment_ends(i, n, closed_shape, polyline.arrow_mode);
      Line line = styled(polyline, c.p0, c.p3);
      line.p1 = c.c1;
      line.p2 = c.c2;
      line.kind = LineKind::Curved;
      line.arrow_mode = ends.arrow;
      line.cap_ends = ends.caps;
      line.round_caps = polyline.round_caps && ends.caps != CapEnds::Neither;
      line.pattern_spacing = polyline.pattern_spacing;
      line.pattern_offset = offset;
      out.push_back(line);
      offset += bezier_arc_length(c.p0, c.c1, c.c2, c.p3);
      // An open path has no corner after its last segment; a closed one wraps round to the first
      // cubic through the modulo below.
      if (i + 1 == n && !closed_shape) break;
      const Cubic& next = cubics[(i + 1) % n];
      const Vec2 d_end = direction(c.c2, c.p3, c);
      const Vec2 d_start = direction(next.p0, next.c1, next);
      // A cosine of 0.99 is a turn of about 8 degrees; gentler corners get no fill.
      if (dot(d_end, d_start) < 0.99f) {
        // In a corner fill p1 and p2 hold the incoming and outgoing directions, not positions.
        // Code that reads the points as a curve has to check the kind first, as rebuild_arrows
        // does.
        Line fill = styled(polyline, c.p3, c.p3);
        fill.kind = LineKind::CornerFill;
        fill.p0 = c.p3;
        fill.p1 = d_end;
        fill.p2 = d_start;
        fill.p3 = c.p3;
        fill.pattern_offset = offset;
        fill.cap_ends = CapEnds::Neither;
        out.push_back(fill);
      }
    }
  } else if (polyline.rounded_joint && pts.size() > 2) {
    const float r = polyline.corner_radius;
    float drawn = 0.0f;
    std::vector<std::array<Vec2, 2>> trimmed;
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = pts[i].position, b = pts[i + 1].position;
      const Vec2 d = normalize(sub(b, a));
      // A trim takes at most 40% of the segment, so two trims leave at least a fifth of it. With
      // radius 8 and length 10, k is 4 and 2 remain. The path's own first and last points are not
      // trimmed.
      const float k = std::min(r, 0.4f * distance(a, b));
      trimmed.push_back({vec_math::add(a, mul(d, i > 0 ? k : 0.0f)), sub(b, mul(d, i + 1 == n ? 0.0f : k))});
    }
    for (std::size_t i = 0; i < n; ++i) {
      SegmentEnds ends = segment_ends(i, n, false, polyline.arrow_mode);
      if (closed_shape) ends.caps = CapEnds::Neither;
      Line line = styled(polyline, trimmed[i][0], trimmed[i][1]);
      line.arrow_mode = ends.arrow;
      line.cap_ends = ends.caps;
      line.round_caps = polyline.round_caps && ends.caps != CapEnds::Neither;
      line.pattern_offset = drawn;
      out.push_back(line);
      drawn += distance(trimmed[i][0], trimmed[i][1]);
      if (i + 1 == n) break;
      const Vec2 e = trimmed[i][1], s = trimmed[i + 1][0], corner = pts[i + 1].position;
      Line joint = styled(polyline, e, s);
      joint.kind = LineKind::Curved;
      // Two thirds of the way to the corner from either side is the exact cubic form of a
      // quadratic curve whose control point is the corner, so the joint leaves both segments along
      // their own direction.
      joint.p1 = vec_math::add(e, mul(sub(corner, e), 0.6666667f));
      joint.p2 = vec_math::add(s, mul(sub(corner, s), 0.6666667f));
      joint.cap_ends = CapEnds::Neither;
      joint.pattern_offset = drawn;
      out.push_back(joint);
      // The curve's length is estimated as its chord plus a tenth, so a chord of 10 moves the
      // pattern on by 11.
      drawn += distance(e, s) * 1.1f;
    }
  } else {
    std::vector<Vec2> dirs;
    std::vector<float> lengths;
    for (std::size_t i = 0; i < n; ++i) {
      dirs.push_back(normalize(sub(pts[i + 1].position, pts[i].position)));
      lengths.push_back(distance(pts[i].position, pts[i + 1].position));
    }
    // The normal runs against the bisector of the two directions: for (1,0) followed by (0,1) it
    // is about (-0.71,-0.71). The following segment gets the negated vector, so both are cut along
    // the same line through the joint. Directions that barely differ need no cut and yield an
    // empty vector.
    const auto clip_at = [&](Vec2 d1, Vec2 d2) {
      return length_squared(sub(d2, d1)) < 1e-4f ? Vec2{} : neg(normalize(vec_math::add(d1, d2)));
    };
    std::vector<Vec2> start_clip(n), end_clip(n);
    for (std::size_t j = 1; j < n; ++j) {
      const Vec2 c = clip_at(dirs[j - 1], dirs[j]);
      end_clip[j - 1] = c;
      start_clip[j] = neg(c);
    }
    // On a closed path the last segment also meets the first, a joint the loop above does not
    // reach.
    if (closed_shape) {
      const Vec2 c = clip_at(dirs[n - 1], dirs[0]);
      end_clip[n - 1] = c;
      start_clip[0] = neg(c);
    }
    // Dashed and dotted paths with a corner fit the pattern to each segment on its own; everything
    // else runs the pattern on by path length.
    const bool per_segment = pts.size() >= 3 && (polyline.pattern == LineElementPattern::Dashed ||
                                                 polyline.pattern == LineElementPattern::Dotted);
    const bool dotted = polyline.pattern == LineElementPattern::Dotted;
    float before = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      const SegmentEnds ends = segment_ends(i, n, closed_shape, polyline.arrow_mode);
      Line line = styled(polyline, pts[i].position, pts[i + 1].position);
      line.arrow_mode = ends.arrow;
      line.cap_ends = ends.caps;
      line.round_caps = polyline.round_caps;
      if (!dotted) {
        line.start_clip_normal = start_clip[i];
        line.end_clip_normal = end_clip[i];
      }
      if (per_segment) {
        // The period is stretched or shrunk to fit a whole number of times. Length 50 with base 12
        // is 4.17 periods, rounded to 4, so the period is 12.5. Length 3 would round to 0 and is
        // raised to one period of 3.
        const float base = std::abs(polyline.pattern_spacing) > 0.0f
                               ? std::abs(polyline.pattern_spacing)
                               : components::dash_length_for(polyline.pattern, polyline.thickness);
        // A zero base period (a stroke of no width) leaves period 0, which draws solid.
        const float period =
            base > 0.0f ? lengths[i] / std::max(round_half_away(lengths[i] / base), 1.0f) : 0.0f;
        // Dots start half a period in and dashes a quarter: with a period of 12.5 that is 6.25 and
        // 3.125. The negative spacing marks dots in the instance data.
        line.pattern_offset = period * (dotted ? 0.5f : 0.25f);
        line.pattern_spacing = dotted ? -period : period;
      } else {
        line.pattern_offset = before;
        line.pattern_spacing = polyline.pattern_spacing;
      }
      out.push_back(line);
      before += lengths[i];
    }
  }

  // Pieces of one path share a group number; a path that yields a single line keeps its default
  // group.
  if (out.size() >= 2) {
    const std::uint64_t group = next_line_id();
    for (Line& line : out) line.group = group;
  }
  return out;
}

// Lines after the removed one move down a slot, so their map entries are renumbered. The pending
// dirty indices refer to the old slots and are dropped; the full rebuild covers those edits too.
// To remove many lines use remove_ids, which renumbers once.
void LinesRenderer::remove_by_id(std::uint64_t id) {
  const auto it = id_to_index_.find(id);
  if (it == id_to_index_.end()) return;
  const std::uint32_t index = it->second;
  id_to_index_.erase(it);
  lines_.erase(lines_.begin() + index);
  for (std::uint32_t i = index; i < lines_.size(); ++i) id_to_index_[lines_[i].id] = i;
  renderer_dirty_ = true;
  dirty_indices_.clear();
}

void LinesRenderer::remove_ids(const boost::unordered_flat_set<std::uint64_t>& ids) {
  const auto removed = std::erase_if(lines_, [&](const Line& line) { return ids.contains(line.id); });
  // Returning early keeps pending partial updates valid when no id matched.
  if (removed == 0) return;
  // Every later line moved: the map and all instances are stale.
  id_to_index_.clear();
  for (std::uint32_t i = 0; i < lines_.size(); ++i) id_to_index_[lines_[i].id] = i;
  renderer_dirty_ = true;
  dirty_indices_.clear();
}

// No upload is needed afterwards, as the draws check for empty arrays. The buffer capacities are
// kept for the next lines.
void LinesRenderer::clear() {
  lines_.clear();
  id_to_index_.clear();
  draw_order_.clear();
  arrow_spans_.clear();
  instances_.clear();
  arrows_.clear();
  max_segments_ = 1;
  renderer_dirty_ = false;
  dirty_indices_.clear();
}

// Packs the arrows in line order and records for each line where its own begin and how many there
// are: none, one or two. Adding or dropping one shifts all that follow, so the list is always
// built anew.
void LinesRenderer::rebuild_arrows() {
  arrows_.clear();
  arrow_spans_.assign(lines_.size(), {0, 0});
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    const auto first = static_cast<std::uint32_t>(arrows_.size());
    if (l.kind != LineKind::CornerFill && line_is_finite(l)) {
      const auto arrow = [&](Vec2 tip, Vec2 dir) {
        arrows_.push_back({arr(tip), arr(dir), l.color, l.thickness, static_cast<float>(l.arrow_style)});
      };
      const float len = arrow_length(l);
      // The end arrow comes before the start arrow within a line's span.
      if (components::has_end_arrow(l.arrow_mode)) arrow(l.p3, arrow_direction_at_end(l.p0, l.p1, l.p2, l.p3, len));
      if (components::has_start_arrow(l.arrow_mode))
        arrow(l.p0, arrow_direction_at_end(l.p3, l.p2, l.p1, l.p0, len));
    }
    arrow_spans_[i] = {first, static_cast<std::uint32_t>(arrows_.size()) - first};
  }
}

// Instance i stands for line i, which the partial path of sync relies on. The maximum segment
// count restarts at 1, so this is where it can fall again after curves are gone or the zoom has
// dropped.
void LinesRenderer::full_rebuild() {
  instances_.clear();
  instances_.reserve(lines_.size());
  draw_order_.resize(lines_.size());
  max_segments_ = 1;
  for (std::uint32_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    const std::uint32_t segments = segments_for(line);
    instances_.push_back(to_instance(line, segments));
    draw_order_[i] = i;
    max_segments_ = std::max(max_segments_, segments);
    line.dirty = false;
  }
  rebuild_arrows();
}

void LinesRenderer::sync(InstanceSink& sink) {
  if (dirty_indices_.empty() && !renderer_dirty_) return;
  // Patching pays off only for a few changes: with 100 lines, up to 19 listed indices, duplicates
  // included. Below 10 lines the integer division leaves no room and everything is rebuilt. The
  // sizes must match, because the patch overwrites existing slots.
  const bool partial = !renderer_dirty_ && !dirty_indices_.empty() && dirty_indices_.size() < lines_.size() / 5 &&
                       instances_.size() == lines_.size();
  if (partial) {
    // Sorted, unique indices let neighbouring lines go out in one write: 3, 4 and 7 become a write
    // of two instances and a write of one.
    std::ranges::sort(dirty_indices_);
    const auto [last, end] = std::ranges::unique(dirty_indices_);
    dirty_indices_.erase(last, end);
    bool arrows_changed = false;
    std::optional<std::uint32_t> run_start;
    std::uint32_t run_end = 0;
    // Sends the open run, from run_start up to but not including run_end, and closes it. The call
    // after the loop is needed for the last run.
    const auto flush = [&] {
      if (!run_start) return;
      sink.write_lines(std::uint64_t{*run_start} * kLineStride,
                       std::span(instances_).subspan(*run_start, run_end - *run_start));
      run_start.reset();
    };
    for (const std::uint32_t index : dirty_indices_) {
      if (index >= lines_.size() || !lines_[index].dirty) continue;
      Line& line = lines_[index];
      instances_[index] = to_instance(line, segments_for(line));
      line.dirty = false;
      arrows_changed = arrows_changed || line.arrow_mode != ArrowMode::None;
      if (run_start && index == run_end) {
        ++run_end;
        continue;
      }
      flush();
      run_start = index;
      run_end = index + 1;
    }
    flush();
    if (arrows_changed) {
      rebuild_arrows();
      // Growing must come before the write, and the write must start at 0, since a new buffer
      // holds nothing yet. Doubling the need, say 300 arrows to 600, spares a new buffer at each
      // small addition.
      if (arrows_.size() > arrow_capacity_) {
        arrow_capacity_ = std::max<std::uint32_t>(kInitialCapacity, 2 * static_cast<std::uint32_t>(arrows_.size()));
        sink.grow_arrows(arrow_capacity_);
      }
      if (!arrows_.empty()) sink.write_arrows(0, arrows_);
    }
    dirty_indices_.clear();
    return;
  }
  full_rebuild();
  // Same order as for arrows above: grow, then upload everything. Capacity is never reduced.
  if (instances_.size() > line_capacity_) {
    line_capacity_ = std::max<std::uint32_t>(kInitialCapacity, 2 * static_cast<std::uint32_t>(instances_.size()));
    sink.grow_lines(line_capacity_);
  }
  if (arrows_.size() > arrow_capacity_) {
    arrow_capacity_ = std::max<std::uint32_t>(kInitialCapacity, 2 * static_cast<std::uint32_t>(arrows_.size()));
    sink.grow_arrows(arrow_capacity_);
  }
  if (!instances_.empty()) sink.write_lines(0, instances_);
  if (!arrows_.empty()) sink.write_arrows(0, arrows_);
  renderer_dirty_ = false;
  dirty_indices_.clear();
}

// Turns ids into as few draw ranges as the buffer order allows. Unknown ids are skipped, and
// duplicates or a different order of ids do not change the result.
SubsetRuns LinesRenderer::subset_runs(std::span<const std::uint64_t> ids) const {
  std::vector<std::uint32_t> positions;
  std::vector<std::array<std::uint32_t, 2>> spans;
  for (const std::uint64_t id : ids) {
    const auto index = index_of(id);
    if (!index) continue;
    if (*index < draw_order_.size()) positions.push_back(draw_order_[*index]);
    if (*index < arrow_spans_.size() && arrow_spans_[*index][1] != 0) spans.push_back(arrow_spans_[*index]);
  }
  SubsetRuns runs;
  std::ranges::sort(positions);
  const auto [last, end] = std::ranges::unique(positions);
  positions.erase(last, end);
  for (const std::uint32_t pos : positions) {
    if (pos >= instances_.size()) continue;
    // Take positions 2, 3 and 4, where 4 is a curve of 60 segments: the result is one run of two
    // instances with 6 vertices and one of a single instance with 360.
    const auto vertices = static_cast<std::uint32_t>(instances_[pos].line_params[1]) * 6;
    // A run holds lines of one vertex count: a straight line never pays for a curve's
    // degenerate sub-segments.
    if (!runs.lines.empty() && runs.lines.back().first + runs.lines.back().count == pos &&
        runs.lines.back().vertices == vertices) {
      runs.lines.back().count += 1;
    } else {
      runs.lines.push_back({pos, 1, vertices});
    }
  }
  // Sorted by start, spans that touch or overlap are joined: {0,2} and {2,1} become {0,3}. Taking
  // the larger end keeps a repeated span from being counted twice.
  std::ranges::sort(spans, {}, [](const auto& s) { return s[0]; });
  for (const auto& span : spans) {
    if (!runs.arrows.empty() && span[0] <= runs.arrows.back().first + runs.arrows.back().count) {
      DrawRun& run = runs.arrows.back();
      run.count = std::max(run.first + run.count, span[0] + span[1]) - run.first;
    } else {
      runs.arrows.push_back({span[0], span[1], 6});
    }
  }
  // Lines with non-finite values have no segments and thus no vertices, so a draw for them would
  // be wasted.
  std::erase_if(runs.lines, [](const DrawRun& run) { return run.vertices == 0; });
  return runs;
}

}  // namespace varkel_plugin_line_element::renderer
