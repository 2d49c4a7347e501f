/*
 * Turns a stroke's points and optional handles into cubic segments in world space, with the box,
 * colour and thickness that the distance shaders need. A pen stroke becomes one record with one
 * cubic per pair of neighbouring points. A highlighter stroke goes through three steps in a fixed
 * order: build the cubics, split the long ones, then group consecutive pieces into small chunks
 * that also carry copies of nearby segments. Splitting and grouping must use the same extent. The
 * functions keep no state between calls.
 */
#include <varkel_plugin_pen_element/sdf_stroke.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace varkel_plugin_pen_element::sdf_stroke {
namespace {

using sdf_grid::control_box;

// With this tolerance a scale of 1.0005 counts as unscaled, while 1.002 does not.
constexpr float kBakeEpsilon = 0.001f;
// Limits a chunk's own segments; neighbours copied in later come on top.
constexpr std::size_t kChunkSegments = 8;
constexpr float kMaxPieces = 16.0f;
// A box spanning more neighbour cells than this is compared with everything instead.
constexpr double kMaxCellsPerBox = 4096.0;

Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 mul(Vec2 a, float k) { return {a.x * k, a.y * k}; }

void grow(BoundingBox& box, Vec2 p) {
  box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
  box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
}

template <class Segment>
void grow(BoundingBox& box, const Segment& s) {
  for (const Vec2 p : {s.p0, s.p1, s.p2, s.p3}) grow(box, p);
}

// The handle offset of vertex k on side `which`, mapped; none when the list lacks it.
std::optional<Vec2> handle(const Stroke& stroke, const Transform& world, std::size_t k, bool out) {
  // A handle list shorter than the point list is allowed: vertices past its end simply have no
  // handle, and the callers fall back to a point on the chord.
  if (!stroke.handles || k >= stroke.handles->size()) return std::nullopt;
  const auto& h = out ? (*stroke.handles)[k].out : (*stroke.handles)[k].in;
  if (!h) return std::nullopt;
  return map_offset(world, *h);
}

std::vector<Vec2> mapped_points(const Stroke& stroke, const Transform& world, Vec2 pivot) {
  std::vector<Vec2> out;
  out.reserve(stroke.points.size());
  for (const Vec2 p : stroke.points) out.push_back(map_point(world, p, pivot));
  return out;
}

// At t = 1 the first three weights are exactly 0, so the result is exactly p3; subdivide relies on
// this to end its last piece where the next segment starts.
Vec2 bezier(const HighlighterSegment& s, float t) {
  const float u = 1.0f - t;
  const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
  return {a * s.p0.x + b * s.p1.x + c * s.p2.x + d * s.p3.x, a * s.p0.y + b * s.p1.y + c * s.p2.y + d * s.p3.y};
}

// Closed intervals: touching boxes meet.
bool meets(const BoundingBox& a, const BoundingBox& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// Segment boxes bucketed in square cells, so that a chunk looks only at the segments near it.
class NeighbourGrid {
 public:
  // A segment is listed in every cell its box touches: with cells 48 wide, a box from x = 40 to
  // 100 goes into columns 0, 1 and 2.
  NeighbourGrid(const std::vector<BoundingBox>& boxes, float cell) : cell_(cell) {
    for (std::uint32_t s = 0; s < boxes.size(); ++s) {
      if (const auto r = range(boxes[s])) {
        for (std::int64_t y = r->y0; y <= r->y1; ++y) {
          for (std::int64_t x = r->x0; x <= r->x1; ++x) cells_[key(x, y)].push_back(s);
        }
      } else {
        // Boxes too large or not finite cannot be bucketed, so they are offered to every lookup
        // instead of being lost.
        everywhere_.push_back(s);
      }
    }
  }
  // Every segment that may meet the box, ascending, each once; none when the box is too
  // large to look up (the caller then compares with all).
  [[nodiscard]] std::optional<std::vector<std::uint32_t>> near(const BoundingBox& box) const {
    const auto r = range(box);
    if (!r) return std::nullopt;
    std::vector<std::uint32_t> found = everywhere_;
    for (std::int64_t y = r->y0; y <= r->y1; ++y) {
      for (std::int64_t x = r->x0; x <= r->x1; ++x) {
        if (const auto it = cells_.find(key(x, y)); it != cells_.end()) found.insert(found.end(), it->second.begin(), it->second.end());
      }
    }
    // A segment spanning several cells is found several times. Sorting puts the copies side by
    // side for unique and restores stroke order, so the result matches the order of a full scan.
    std::ranges::sort(found);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }

 private:
  struct Range {
    std::int64_t x0, x1, y0, y1;
  };
  std::optional<Range> range(const BoundingBox& box) const {
    const double x0 = std::floor(box.min.x / double{cell_}), x1 = std::floor(box.max.x / double{cell_});
    const double y0 = std::floor(box.min.y / double{cell_}), y1 = std::floor(box.max.y / double{cell_});
    const double limit = 1e9;
    for (const double v : {x0, x1, y0, y1}) {
      // Written as a negated comparison so that NaN is refused too. The limit also keeps cell
      // numbers within 32 bits, which key needs to stay unique.
      if (!(std::fabs(v) < limit)) return std::nullopt;
    }
    // Computed in double, so the product cannot overflow: 64 x 64 cells is just allowed, 65 x 64
    // is not.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCellsPerBox) return std::nullopt;
    return Range{static_cast<std::int64_t>(x0), static_cast<std::int64_t>(x1), static_cast<std::int64_t>(y0),
                 static_cast<std::int64_t>(y1)};
  }
  static std::uint64_t key(std::int64_t x, std::int64_t y) {
    // Going through uint32 first stops a negative y from spreading its sign bits into the half
    // that holds x.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
  }

  float cell_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
  std::vector<std::uint32_t> everywhere_;
};

// The box and the count are independent: for a highlighter chunk the count includes neighbours
// that the box does not cover.
StrokeInfoUniform info_of(const BoundingBox& box, const components::StrokeColor& color, float thickness,
                          std::size_t count) {
  StrokeInfoUniform info;
  info.bbox_min = box.min;
  info.bbox_max = box.max;
  info.color = color;
  info.thickness = thickness;
  info.segment_count = static_cast<std::uint32_t>(count);
  return info;
}

}  // namespace

// Scales and rotates about the pivot, then moves. With pivot (10, 0), scale 2, no rotation and
// position (5, 0), the point (12, 0) becomes 2, then 4, then 14, then (19, 0).
Vec2 map_point(const Transform& transform, Vec2 p, Vec2 pivot) {
  return add(add(map_offset(transform, sub(p, pivot)), pivot), transform.position);
}

// For offsets relative to a vertex, such as handles, so neither pivot nor position applies. Scale
// comes before rotation: (1, 0) with x scale 2 and a quarter turn gives (0, 2).
Vec2 map_offset(const Transform& transform, Vec2 h) {
  const float x = h.x * transform.scale.x, y = h.y * transform.scale.y;
  const float c = std::cos(transform.rotation), s = std::sin(transform.rotation);
  return {x * c - y * s, x * s + y * c};
}

// A stroke has a single thickness, so uneven scaling uses the larger factor: (1, 3) gives 3. The
// absolute value keeps mirrored strokes from getting a negative thickness.
float thickness_scale(const Transform& transform) {
  return std::max(std::fabs(transform.scale.x), std::fabs(transform.scale.y));
}

// Position is left out on purpose of the test: a pure move answers false.
bool needs_bake(const Transform& transform) {
  return std::fabs(transform.scale.x - 1.0f) > kBakeEpsilon || std::fabs(transform.scale.y - 1.0f) > kBakeEpsilon ||
         std::fabs(transform.rotation) > kBakeEpsilon;
}

// The returned points already include the transform's position, so applying the same transform
// again would move and scale them twice. Handles stay offsets, and absent ones stay absent.
Stroke bake(const Stroke& stroke, const Transform& transform, Vec2 pivot) {
  Stroke out = stroke;
  out.points = mapped_points(stroke, transform, pivot);
  if (out.handles) {
    for (auto& h : *out.handles) {
      if (h.in) h.in = map_offset(transform, *h.in);
      if (h.out) h.out = map_offset(transform, *h.out);
    }
  }
  out.thickness = stroke.thickness * thickness_scale(transform);
  return out;
}

PenStrokeData pen_stroke(const Stroke& stroke, const Transform& world, Vec2 pivot) {
  PenStrokeData data;
  // One point makes no segment: the record has a count of 0, an empty box and the unscaled
  // thickness.
  if (stroke.points.size() < 2) {
    data.info = info_of({}, stroke.color, stroke.thickness, 0);
    return data;
  }
  const std::vector<Vec2> q = mapped_points(stroke, world, pivot);
  // Starts at the first point rather than at a default box, which could pull the origin into the
  // bounds.
  BoundingBox box{q.front(), q.front()};
  for (std::size_t k = 0; k + 1 < q.size(); ++k) {
    const Vec2 p0 = q[k], p3 = q[k + 1];
    PenSegment s{p0, {}, {}, p3};
    // A missing handle is replaced by a third of the way along the chord, so a segment without
    // handles at either end draws as a straight line.
    if (stroke.handles) {
      s.p1 = add(p0, handle(stroke, world, k, true).value_or(mul(sub(p3, p0), 0.33f)));
      s.p2 = add(p3, handle(stroke, world, k + 1, false).value_or(mul(sub(p0, p3), 0.33f)));
    } else {
      s.p1 = add(p0, mul(sub(p3, p0), 0.33f));
      s.p2 = add(p0, mul(sub(p3, p0), 0.66f));
    }
    // Control points are included because a cubic stays within their hull. The box may exceed the
    // curve but never cuts it, and it leaves out the thickness, which the vertex shader adds.
    grow(box, s);
    data.segments.push_back(s);
  }
  data.info = info_of(box, stroke.color, stroke.thickness * thickness_scale(world), data.segments.size());
  return data;
}

PenStrokeData pen_preview(const Stroke& stroke) { return pen_stroke(stroke, Transform{}, {0.0f, 0.0f}); }

// Three times the thickness, held between 48 and 72: thickness 10 gives 48, 20 gives 60 and 30
// gives 72.
float chunk_extent(float thickness) { return std::min(std::max(3.0f * thickness, 48.0f), 72.0f); }

std::vector<HighlighterSegment> highlighter_segments(const Stroke& stroke, const Transform& world, Vec2 pivot) {
  std::vector<HighlighterSegment> out;
  if (stroke.points.size() < 2) return out;
  const std::vector<Vec2> q = mapped_points(stroke, world, pivot);
  for (std::size_t k = 0; k + 1 < q.size(); ++k) {
    const Vec2 p0 = q[k], p3 = q[k + 1];
    HighlighterSegment s{p0, {}, {}, p3};
    if (stroke.handles) {
      s.p1 = add(p0, handle(stroke, world, k, true).value_or(mul(sub(p3, p0), 0.33f)));
      s.p2 = add(p3, handle(stroke, world, k + 1, false).value_or(mul(sub(p0, p3), 0.33f)));
    } else {
      s.p1 = add(p0, mul(sub(p3, p0), 1.0f / 3.0f));
      s.p2 = sub(p3, mul(sub(p3, p0), 1.0f / 3.0f));
    }
    // Caps mark the stroke's two true ends; with two points, the single segment has both. The
    // fragment shader hardens the edge past the other ends.
    s.start_cap = k == 0 ? 1.0f : 0.0f;
    s.end_cap = k + 2 == q.size() ? 1.0f : 0.0f;
    out.push_back(s);
  }
  return out;
}

// Splits segments whose control box is longer than the extent, replacing the caller's list. Pieces
// are straight, with control points at thirds of the chord, while an unsplit segment keeps its
// curve. The extent must be above zero, as it is a divisor.
void subdivide(std::vector<HighlighterSegment>& segments, float extent) {
  std::vector<HighlighterSegment> out;
  out.reserve(segments.size());
  for (const HighlighterSegment& s : segments) {
    const BoundingBox box = control_box(s);
    const float e = std::max(box.max.x - box.min.x, box.max.y - box.min.y);
    // A side of 130 with extent 48 gives 3 pieces. A side of 1000 would need 21 but gets 16, so
    // pieces can still exceed the extent; a zero-length segment stays whole.
    const std::uint32_t n =
        std::min(std::max(sdf_grid::saturating_u32(std::ceil(e / extent)), 1u), static_cast<std::uint32_t>(kMaxPieces));
    if (n == 1) {
      out.push_back(s);
      continue;
    }
    Vec2 from = s.p0;
    for (std::uint32_t k = 1; k <= n; ++k) {
      const Vec2 to = bezier(s, static_cast<float>(k) / static_cast<float>(n));
      const Vec2 chord = sub(to, from);
      HighlighterSegment piece{from, add(from, mul(chord, 1.0f / 3.0f)), add(from, mul(chord, 2.0f / 3.0f)), to};
      // Inner cuts get no cap; the outer ends inherit the original flags.
      piece.start_cap = k == 1 ? s.start_cap : 0.0f;
      piece.end_cap = k == n ? s.end_cap : 0.0f;
      out.push_back(piece);
      from = to;
    }
  }
  segments = std::move(out);
}

std::vector<HighlighterChunk> chunk(const std::vector<HighlighterSegment>& segments, float thickness,
                                    const components::StrokeColor& color, float extent) {
  std::vector<BoundingBox> boxes;
  boxes.reserve(segments.size());
  for (const HighlighterSegment& s : segments) boxes.push_back(control_box(s));

  // A run of consecutive segments; each segment belongs to exactly one run.
  struct Own {
    std::size_t first = 0, count = 0;
    BoundingBox box;
  };
  std::vector<Own> owns;
  Own current;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (current.count > 0) {
      const BoundingBox joined = current.box.union_with(boxes[i]);
      const float w = std::max(joined.max.x - joined.min.x, 0.0f), h = std::max(joined.max.y - joined.min.y, 0.0f);
      // Checked when joining, not when starting a run, so a segment larger than the extent still
      // gets a chunk to itself. With extent 48 and boxes 20 wide laid end to end, two fit (40) and
      // the third (60) starts a new run.
      if (current.count < kChunkSegments && w <= extent && h <= extent && w * h <= extent * extent) {
        current.box = joined;
        ++current.count;
        continue;
      }
      owns.push_back(current);
    }
    current = {i, 1, boxes[i]};
  }
  // The loop stores a run when the next one begins, so the last is stored here; empty input yields
  // no chunks.
  if (current.count > 0) owns.push_back(current);

  // Ink reaches half the thickness out from both segments, so boxes up to one thickness apart can
  // colour the same pixels.
  const float pad = std::max(thickness, 1.0f);
  // A cell is as wide as the grown box of a chunk within the extent, so its lookup touches about
  // two cells per axis.
  const NeighbourGrid grid(boxes, extent + 2.0f * pad);
  std::vector<HighlighterChunk> chunks;
  chunks.reserve(owns.size());
  for (const Own& own : owns) {
    HighlighterChunk c;
    // Own segments come first and neighbours after them, so the own count marks where the copies
    // begin.
    c.segments.assign(segments.begin() + static_cast<std::ptrdiff_t>(own.first),
                      segments.begin() + static_cast<std::ptrdiff_t>(own.first + own.count));
    const BoundingBox grown{{own.box.min.x - pad, own.box.min.y - pad}, {own.box.max.x + pad, own.box.max.y + pad}};
    // Sharing a cell does not prove contact, so boxes are tested again here; own segments are
    // skipped because they are already in the list.
    const auto neighbour = [&](std::size_t s) {
      if ((s < own.first || s >= own.first + own.count) && meets(boxes[s], grown)) c.segments.push_back(segments[s]);
    };
    if (const auto near = grid.near(grown)) {
      for (const std::uint32_t s : *near) neighbour(s);
    } else {
      for (std::size_t s = 0; s < segments.size(); ++s) neighbour(s);
    }
    c.own = static_cast<std::uint32_t>(own.count);
    c.info = info_of(own.box, color, thickness, c.segments.size());
    chunks.push_back(std::move(c));
  }
  return chunks;
}

HighlighterStrokeData highlighter_stroke(const Stroke& stroke, const Transform& world, Vec2 pivot) {
  HighlighterStrokeData data;
  if (stroke.points.size() < 2) {
    data.thickness = stroke.thickness;
    return data;
  }
  data.thickness = stroke.thickness * thickness_scale(world);
  std::vector<HighlighterSegment> segments = highlighter_segments(stroke, world, pivot);
  // Taken before subdivide, so it counts the original cubics and not the pieces in the chunks.
  data.segment_count = static_cast<std::uint32_t>(segments.size());
  // An inside-out box, so the first point grown into it sets both corners; at least one segment
  // exists by now.
  const float big = std::numeric_limits<float>::max();
  data.box = {{big, big}, {-big, -big}};
  for (const HighlighterSegment& s : segments) grow(data.box, s);
  // Based on the scaled thickness, so chunk sizes follow the width as drawn.
  const float extent = chunk_extent(data.thickness);
  subdivide(segments, extent);
  data.chunks = chunk(segments, data.thickness, stroke.color, extent);
  return data;
}

}  // namespace varkel_plugin_pen_element::sdf_stroke
