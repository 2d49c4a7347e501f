/*
 * Holds three WGSL programs that draw shapes as padded quads, built from the vertex index and
 * per-instance data, with edges computed from distances in the fragment stage. Sizes are in world
 * units, and dividing by camera.zoom turns a pixel count into them. Arrowheads must be drawn after
 * lines: the line stops 3.5 thicknesses short of an arrow tip, under a head 4 thicknesses long.
 * The line and arrow programs return plain alpha but the handle program returns colour already
 * multiplied by alpha, so their blend states must differ. The location numbers must match the
 * vertex buffer layouts.
 */
#pragma once
// The line, arrowhead and handle programs. The camera block is prepended at pipeline
// creation; every program reads it at group 0, binding 0.
namespace varkel_plugin_line_element::renderer::wgsl {

// Splits each cubic p0 to p3 into params.y sub-segments of six vertices; surplus vertices collapse
// to one point. params.z holds arrow bits, 1 for end and 2 for start, or a negative value for a
// corner fill, which reads p0 as the corner and p1, p2 as directions. Patterns add up the lengths
// of earlier sub-segments so dashes continue across joins: thickness 2 without spacing gives a
// period of 24 and dashes of 12. Strokes are never drawn thinner than one pixel; alpha fades
// instead, so thickness 0.5 at zoom 1 is one pixel wide at half alpha.
inline constexpr const char* kLineShader = R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct LineIn {
  @location(0) p0: vec2<f32>,
  @location(1) p1: vec2<f32>,
  @location(2) p2: vec2<f32>,
  @location(3) p3: vec2<f32>,
  @location(4) color: vec4<f32>,
  @location(5) params: vec4<f32>,
  @location(6) pattern: f32,
  @location(7) offset: f32,
  @location(8) spacing: f32,
  @location(9) dir_start: vec2<f32>,
  @location(10) dir_end: vec2<f32>,
  @location(11) caps_stroke: vec2<f32>,
  @location(12) gap: vec4<f32>,
}

struct LineOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) world: vec2<f32>,
  // Sub-segment ends; a corner fill's kite corners outer1, outer2.
  @location(1) @interpolate(flat) seg: vec4<f32>,
  // The line's own ends p0, p3; a corner fill's corner and kite tip.
  @location(2) @interpolate(flat) ends: vec4<f32>,
  @location(3) @interpolate(flat) color: vec4<f32>,
  // thickness, arrow mode (−1 corner fill), pattern, phase at the sub-segment start
  @location(4) @interpolate(flat) params: vec4<f32>,
  // spacing, cap flags of the sub-segment, gap rotation, pattern offset
  @location(5) @interpolate(flat) pat: vec4<f32>,
  @location(6) @interpolate(flat) dirs: vec4<f32>,
  @location(7) @interpolate(flat) gap: vec4<f32>,
}

fn perp(v: vec2<f32>) -> vec2<f32> { return vec2<f32>(-v.y, v.x); }
fn cross2(a: vec2<f32>, b: vec2<f32>) -> f32 { return a.x * b.y - a.y * b.x; }
fn norm_or(v: vec2<f32>, fallback: vec2<f32>) -> vec2<f32> {
  let l = length(v);
  if (l > 0.001) { return v / l; }
  return fallback;
}

fn bezier(t: f32, p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>, p3: vec2<f32>) -> vec2<f32> {
  let u = 1.0 - t;
  return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
}
fn bezier_d(t: f32, p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>, p3: vec2<f32>) -> vec2<f32> {
  let u = 1.0 - t;
  return 3.0 * u * u * (p1 - p0) + 6.0 * u * t * (p2 - p1) + 3.0 * t * t * (p3 - p2);
}
// Simpson's rule over |B'| with 6 intervals.
fn sub_length(t0: f32, t1: f32, p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>, p3: vec2<f32>) -> f32 {
  let h = (t1 - t0) / 6.0;
  var sum = 0.0;
  for (var i = 0; i <= 6; i = i + 1) {
    var w = 2.0;
    if (i == 0 || i == 6) { w = 1.0; } else if (i % 2 == 1) { w = 4.0; }
    sum = sum + w * length(bezier_d(t0 + f32(i) * h, p0, p1, p2, p3));
  }
  return sum * h / 3.0;
}

fn degenerate() -> LineOut {
  var out: LineOut;
  out.clip = vec4<f32>(0.0, 0.0, 0.0, 1.0);
  out.world = vec2<f32>(0.0);
  out.seg = vec4<f32>(0.0);
  out.ends = vec4<f32>(0.0);
  out.color = vec4<f32>(0.0);
  out.params = vec4<f32>(0.0);
  out.pat = vec4<f32>(0.0);
  out.dirs = vec4<f32>(0.0);
  out.gap = vec4<f32>(0.0);
  return out;
}

fn to_clip(world: vec2<f32>) -> vec4<f32> {
  let c = camera.view_proj * vec4<f32>(world, 0.0, 1.0);
  return vec4<f32>(c.x, c.y, 0.0, 1.0);
}

fn has_flag(flags: f32, bit: u32) -> bool { return (u32(flags + 0.5) & bit) != 0u; }

@vertex
fn vs_main(@builtin(vertex_index) vi: u32, line: LineIn) -> LineOut {
  let k = vi / 6u;
  let corner = vi % 6u;
  let count = u32(line.params.y + 0.5);
  if (k >= count) { return degenerate(); }
  let zoom = camera.zoom;
  let thickness = line.params.x;
  let h = max(thickness * 0.5, 0.5 / zoom);
  var out = degenerate();
  out.color = line.color;
  out.gap = line.gap;
  out.dirs = vec4<f32>(line.dir_start, line.dir_end);

  if (line.params.z < -0.5) {
    let px = 1.0 / zoom;
    let c = line.p0;
    let d1 = line.p1;
    let d2 = line.p2;
    var side = 1.0;
    if (cross2(d1, d2) > 0.0) { side = -1.0; }
    let q1 = perp(d1) * side;
    let q2 = perp(d2) * side;
    let b = norm_or(q1 + q2, q1);
    let cosv = max(abs(dot(b, q1)), 0.1);
    let miter = min(h / cosv, 4.0 * h);
    let hi = max(h - 0.75 * px, 0.25 * px);
    let outer1 = c + q1 * hi;
    let outer2 = c + q2 * hi;
    let tip = c + b * min(hi / cosv, 4.0 * hi);
    let n = perp(b);
    let back = c - b * (2.0 * px);
    let front = c + b * (miter + 2.0 * px);
    let w = h + 2.0 * px;
    var p: vec2<f32>;
    switch corner {
      case 0u: { p = back - n * w; }
      case 1u, 3u: { p = back + n * w; }
      case 2u, 5u: { p = front - n * w; }
      default: { p = front + n * w; }
    }
    out.clip = to_clip(p);
    out.world = p;
    out.seg = vec4<f32>(outer1, outer2);
    out.ends = vec4<f32>(c, tip);
    out.params = vec4<f32>(thickness, -1.0, line.pattern, 0.0);
    out.pat = vec4<f32>(line.spacing, 0.0, 0.0, line.offset);
    out.dirs = vec4<f32>(d1, d2);
    return out;
  }

  let t0 = f32(k) / f32(count);
  let t1 = f32(k + 1u) / f32(count);
  let a = bezier(t0, line.p0, line.p1, line.p2, line.p3);
  let b = bezier(t1, line.p0, line.p1, line.p2, line.p3);
  let da = bezier_d(t0, line.p0, line.p1, line.p2, line.p3);
  let db = bezier_d(t1, line.p0, line.p1, line.p2, line.p3);
  // A solid stroke never reads its phase: the sum is skipped.
  var phase = line.offset;
  if (line.pattern > 0.5) {
    for (var j = 0u; j < k; j = j + 1u) {
      phase = phase + sub_length(f32(j) / f32(count), f32(j + 1u) / f32(count), line.p0, line.p1, line.p2, line.p3);
    }
  }
  let na = norm_or(perp(da), vec2<f32>(0.0, 1.0));
  let nb = norm_or(perp(db), vec2<f32>(0.0, 1.0));
  let ta = norm_or(da, vec2<f32>(1.0, 0.0));
  let tb = norm_or(db, vec2<f32>(1.0, 0.0));
  var w = h + 1.0 / zoom;
  if (line.pattern > 2.5) { w = w + 0.4 * thickness; }

  var flags = u32(line.caps_stroke.x + 0.5);
  if (count > 1u && line.spacing < -0.5) {
    var adjusted = 0u;
    if (k == 0u && (flags & 2u) != 0u) { adjusted = adjusted | 2u; }
    if (k == count - 1u && (flags & 4u) != 0u) { adjusted = adjusted | 4u; }
    if ((flags & 1u) != 0u || (flags & 8u) != 0u) { if (k == 0u) { adjusted = adjusted | 8u; } }
    if ((flags & 1u) != 0u || (flags & 16u) != 0u) { if (k == count - 1u) { adjusted = adjusted | 16u; } }
    flags = adjusted;
  }
  let round_start = (flags & 9u) != 0u;
  let round_end = (flags & 17u) != 0u;
  let mode = u32(line.params.z + 0.5);
  var ext_start = 0.0;
  var ext_end = 0.0;
  if (round_start) { ext_start = w; }
  if (round_end) { ext_end = w; }
  if (count == 1u) {
    let dir = norm_or(line.p3 - line.p0, vec2<f32>(1.0, 0.0));
    if ((mode & 2u) == 0u && length(line.dir_start) > 0.01) {
      let s = abs(dot(dir, line.dir_start));
      let c = abs(dot(perp(dir), line.dir_start));
      ext_start = max(ext_start, min(w * c / max(s, 0.001), 4.0 * thickness + 2.0 / zoom));
    }
    if ((mode & 1u) == 0u && length(line.dir_end) > 0.01) {
      let s = abs(dot(dir, line.dir_end));
      let c = abs(dot(perp(dir), line.dir_end));
      ext_end = max(ext_end, min(w * c / max(s, 0.001), 4.0 * thickness + 2.0 / zoom));
    }
  }
  // Each sub-segment reaches back over the dot at its start, which the one before leaves to it.
  if (line.pattern > 1.5 && line.pattern < 2.5 && line.spacing < -0.5) {
    ext_start = ext_start + h + 2.0 / zoom;
  }
  var p: vec2<f32>;
  switch corner {
    case 0u: { p = a - na * w - ta * ext_start; }
    case 1u, 3u: { p = a + na * w - ta * ext_start; }
    case 2u, 5u: { p = b - nb * w + tb * ext_end; }
    default: { p = b + nb * w + tb * ext_end; }
  }
  out.clip = to_clip(p);
  out.world = p;
  out.seg = vec4<f32>(a, b);
  out.ends = vec4<f32>(line.p0, line.p3);
  out.params = vec4<f32>(thickness, line.params.z, line.pattern, phase);
  out.pat = vec4<f32>(line.spacing, f32(flags), line.caps_stroke.y, line.offset);
  return out;
}

fn seg_distance(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>) -> f32 {
  let ab = b - a;
  let l2 = dot(ab, ab);
  var t = 0.0;
  if (l2 > 0.0) { t = clamp(dot(p - a, ab) / l2, 0.0, 1.0); }
  return length(p - (a + ab * t));
}

fn in_triangle(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>, c: vec2<f32>) -> bool {
  let d1 = cross2(b - a, p - a);
  let d2 = cross2(c - b, p - b);
  let d3 = cross2(a - c, p - c);
  let neg = d1 < 0.0 || d2 < 0.0 || d3 < 0.0;
  let pos = d1 > 0.0 || d2 > 0.0 || d3 > 0.0;
  return !(neg && pos);
}

// A stroke's pattern period: a positive spacing, a negative one's magnitude below −1, else
// the default. Zero or less means no period: the stroke is solid.
fn period_of(spacing: f32, fallback: f32) -> f32 {
  if (spacing > 0.0) { return spacing; }
  if (spacing < -1.0) { return -spacing; }
  return fallback;
}

@fragment
fn fs_main(in: LineOut) -> @location(0) vec4<f32> {
  let px = length(vec2<f32>(dpdx(in.world.x), dpdy(in.world.y)));
  let zoom = camera.zoom;
  let aa = 0.75 * px;
  let thickness = in.params.x;
  let h = max(thickness * 0.5, 0.5 / zoom);
  let fade = clamp(thickness * zoom, 0.3, 1.0);
  let p = in.world;
  let pattern = u32(in.params.z + 0.5);

  if (in.params.y < -0.5) {
    if (pattern == 1u) {
      let period = period_of(in.pat.x, 12.0 * thickness);
      if (period > 0.0 && fract(in.pat.w / period) > 0.5) { discard; }
    }
    let c = in.ends.xy;
    let tip = in.ends.zw;
    let o1 = in.seg.xy;
    let o2 = in.seg.zw;
    var cov = 1.0;
    if (!in_triangle(p, c, o1, tip) && !in_triangle(p, c, tip, o2)) {
      let d = min(seg_distance(p, o1, tip), seg_distance(p, tip, o2));
      cov = 1.0 - smoothstep(0.0, 1.5 / zoom, d);
    }
    let axis = min(abs(cross2(p - c, in.dirs.xy)), abs(cross2(p - c, in.dirs.zw)));
    cov = min(cov, 1.0 - smoothstep(-aa, aa, axis - h));
    if (cov < 0.01) { discard; }
    return vec4<f32>(in.color.rgb, in.color.a * cov * fade);
  }

  let a = in.seg.xy;
  let b = in.seg.zw;
  let p0 = in.ends.xy;
  let p3 = in.ends.zw;
  let mode = u32(in.params.y + 0.5);
  let flags = u32(in.pat.y + 0.5);
  let ab = b - a;
  let len = length(ab);
  var dir = vec2<f32>(1.0, 0.0);
  if (len > 0.0) { dir = ab / len; }

  // The arrowhead drawn later covers the line's end.
  if ((mode & 1u) != 0u) {
    let base = p3 - in.dirs.zw * (3.5 * thickness);
    if (dot(p - base, in.dirs.zw) > 0.0 && distance(p, p3) < 6.0 * thickness) { discard; }
  }
  if ((mode & 2u) != 0u) {
    let base = p0 - in.dirs.xy * (3.5 * thickness);
    if (dot(p - base, in.dirs.xy) > 0.0 && distance(p, p0) < 6.0 * thickness) { discard; }
  }
  let clip_start = (mode & 2u) == 0u && length(in.dirs.xy) > 0.01;
  let clip_end = (mode & 1u) == 0u && length(in.dirs.zw) > 0.01;
  if (clip_start && dot(p - p0, in.dirs.xy) < 0.0) { discard; }
  if (clip_end && dot(p - p3, in.dirs.zw) < 0.0) { discard; }

  let s = dot(p - a, dir);
  let offset_y = dot(p - a, perp(dir));
  let round_start = (flags & 9u) != 0u;
  let round_end = (flags & 17u) != 0u;
  var dist: f32;
  if (round_start && s < 0.0) {
    dist = distance(p, a);
  } else if (round_end && s > len) {
    dist = distance(p, b);
  } else {
    var lo = 0.0;
    var hi = len;
    if (clip_start && distance(a, p0) < 0.1) { lo = -1e9; }
    if (clip_end && distance(b, p3) < 0.1) { hi = 1e9; }
    let sc = clamp(s, lo, hi);
    dist = length(p - (a + dir * sc));
  }
  var cov = 1.0 - smoothstep(-aa, aa, dist - h);
  if ((flags & 2u) != 0u && distance(a, p0) < 0.1 && s < 2.0 * aa) { cov = cov * smoothstep(0.0, 2.0 * aa, s); }
  if ((flags & 4u) != 0u && distance(b, p3) < 0.1 && len - s < 2.0 * aa) {
    cov = cov * smoothstep(0.0, 2.0 * aa, len - s);
  }
  if (pattern != 3u && cov <= 0.01) { discard; }

  var gap_factor = 1.0;
  if (in.gap.z > 0.0 && in.gap.w > 0.0 && len * len > 0.001) {
    let q = a + dir * s - in.gap.xy;
    let r = -in.pat.z;
    let local = vec2<f32>(q.x * cos(r) - q.y * sin(r), q.x * sin(r) + q.y * cos(r));
    let dx = in.gap.z - abs(local.x);
    let dy = in.gap.w - abs(local.y);
    if (dx > 0.0 && dy > 0.0) {
      let e = min(dx, dy);
      if (e > 0.25 * px) { discard; }
      gap_factor = 1.0 - smoothstep(0.0, 0.25 * px, e);
    }
  }
  cov = cov * gap_factor;

  let phase = in.params.w;
  let spacing = in.pat.x;
  if (pattern == 2u) {
    let period = period_of(spacing, 3.0 * thickness);
    if (period > 0.0) {
      let along = phase + clamp(s, 0.0, len);
      let centre = (floor(along / period) + 0.5) * period - phase;
      if (spacing < 0.0) {
        if (centre > len - 0.1 * period) { discard; }
      } else if (min(centre + h, len) - max(centre - h, 0.0) < thickness - 0.001) {
        discard;
      }
      cov = (1.0 - smoothstep(-aa, aa, distance(p, a + dir * centre) - h)) * gap_factor;
    }
  } else if (pattern == 1u) {
    let period = period_of(spacing, 12.0 * thickness);
    if (period > 0.0) {
      let half_dash = period * 0.25;
      let along = phase + clamp(s, 0.0, len);
      let centre = (round((along - half_dash) / period) * period + half_dash) - phase;
      let visible = min(centre + half_dash, len) - max(centre - half_dash, 0.0);
      let cut = centre - half_dash < 0.0 || centre + half_dash > len;
      if (spacing >= 0.0 && cut && visible < thickness) { discard; }
      let x = s - centre;
      let box = max(abs(x) - half_dash, abs(offset_y) - h);
      cov = (1.0 - smoothstep(-aa, aa, box)) * smoothstep(0.0, aa, half_dash - abs(x)) * gap_factor;
    }
  } else if (pattern == 3u) {
    let amplitude = 0.4 * thickness;
    let wavelength = 4.0 * thickness;
    if (wavelength > 0.0) {
      let along = phase + s;
      let wave = abs(offset_y - amplitude * sin(6.2831853 * along / wavelength)) - 0.7 * h;
      cov = (1.0 - smoothstep(-aa, aa, wave)) * gap_factor;
    }
  }
  if (cov <= 0.01) { discard; }
  return vec4<f32>(in.color.rgb, in.color.a * cov * fade);
}
)";

// Draws one head per instance, its size following the line thickness t: 4t long and 2t to each
// side, so 8 by 8 for t = 2. The direction must have unit length, since it is scaled directly.
// Style numbers follow the order of the names in write_styles, with 0 and unknown values giving
// the plain triangle and 5 one of half the width. The quad reaches t past the tip to leave room
// for the rounded strokes of style 1. Triangles repeat their last vertex; the zero-length edge
// that results is handled in seg_distance and never flips the inside test.
inline constexpr const char* kArrowShader = R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct ArrowIn {
  @location(0) tip: vec2<f32>,
  @location(1) dir: vec2<f32>,
  @location(2) color: vec4<f32>,
  @location(3) thickness: f32,
  @location(4) style: f32,
}

struct ArrowOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) world: vec2<f32>,
  @location(1) @interpolate(flat) tip_dir: vec4<f32>,
  @location(2) @interpolate(flat) color: vec4<f32>,
  @location(3) @interpolate(flat) params: vec2<f32>,
}

fn perp(v: vec2<f32>) -> vec2<f32> { return vec2<f32>(-v.y, v.x); }
fn cross2(a: vec2<f32>, b: vec2<f32>) -> f32 { return a.x * b.y - a.y * b.x; }

@vertex
fn vs_main(@builtin(vertex_index) vi: u32, arrow: ArrowIn) -> ArrowOut {
  let zoom = camera.zoom;
  let t = arrow.thickness;
  let len = 4.0 * t;
  let w = 2.0 * t;
  let n = perp(arrow.dir);
  let back = arrow.tip - arrow.dir * (len + 1.0 / zoom);
  let front = arrow.tip + arrow.dir * (t + 1.0 / zoom);
  let hw = w + 0.5 * t + 1.0 / zoom;
  var p: vec2<f32>;
  switch vi % 6u {
    case 0u: { p = back - n * hw; }
    case 1u, 3u: { p = back + n * hw; }
    case 2u, 5u: { p = front - n * hw; }
    default: { p = front + n * hw; }
  }
  var out: ArrowOut;
  let c = camera.view_proj * vec4<f32>(p, 0.0, 1.0);
  out.clip = vec4<f32>(c.x, c.y, 0.0, 1.0);
  out.world = p;
  out.tip_dir = vec4<f32>(arrow.tip, arrow.dir);
  out.color = arrow.color;
  out.params = vec2<f32>(t, arrow.style);
  return out;
}

fn seg_distance(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>) -> f32 {
  let ab = b - a;
  let l2 = dot(ab, ab);
  var t = 0.0;
  if (l2 > 0.0) { t = clamp(dot(p - a, ab) / l2, 0.0, 1.0); }
  return length(p - (a + ab * t));
}

// Distance to the edges of the polygon v0..v3 (a repeated vertex makes a triangle),
// negative inside (even-odd).
fn sd_poly(p: vec2<f32>, v0: vec2<f32>, v1: vec2<f32>, v2: vec2<f32>, v3: vec2<f32>) -> f32 {
  var v = array<vec2<f32>, 4>(v0, v1, v2, v3);
  var d = 1e9;
  var inside = false;
  for (var i = 0; i < 4; i = i + 1) {
    let a = v[i];
    let b = v[(i + 1) % 4];
    d = min(d, seg_distance(p, a, b));
    if ((a.y > p.y) != (b.y > p.y)) {
      let x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (p.x < x) { inside = !inside; }
    }
  }
  if (inside) { return -d; }
  return d;
}

@fragment
fn fs_main(in: ArrowOut) -> @location(0) vec4<f32> {
  let zoom = camera.zoom;
  let band = 1.5 / zoom;
  let tip = in.tip_dir.xy;
  let dir = in.tip_dir.zw;
  let n = perp(dir);
  let t = in.params.x;
  let style = u32(in.params.y + 0.5);
  let len = 4.0 * t;
  let w = 2.0 * t;
  let base = tip - dir * len;
  let p = in.world;
  var cov = 0.0;
  switch style {
    case 1u: {
      let sw = 0.85 * t * 0.5;
      let strokes = min(seg_distance(p, tip, base + n * 0.85 * w), seg_distance(p, tip, base - n * 0.85 * w)) - sw;
      let back = tip - dir * (0.55 * len);
      let fill = sd_poly(p, tip, back + n * sw, back - n * sw, back - n * sw);
      cov = max(1.0 - smoothstep(-band, band, strokes), 1.0 - smoothstep(-band, band, fill));
    }
    case 2u: {
      let notch = base + dir * (0.4 * len);
      cov = 1.0 - smoothstep(-band, band, sd_poly(p, tip, base - n * w, notch, base + n * w));
    }
    case 3u: {
      let mid = tip - dir * w;
      let back = tip - dir * (2.0 * w);
      cov = 1.0 - smoothstep(-band, band, sd_poly(p, tip, mid - n * w, back, mid + n * w));
    }
    case 4u: {
      cov = 1.0 - smoothstep(-band, band, distance(p, tip - dir * w) - w);
    }
    case 5u: {
      cov = 1.0 - smoothstep(-band, band, sd_poly(p, tip, base - n * 0.5 * w, base + n * 0.5 * w, base + n * 0.5 * w));
    }
    default: {
      cov = 1.0 - smoothstep(-band, band, sd_poly(p, tip, base - n * w, base + n * w, base + n * w));
    }
  }
  if (cov <= 0.01) { discard; }
  return vec4<f32>(in.color.rgb, in.color.a * cov);
}
)";

// Keeps handles nearly constant on screen: the radius is divided by zoom, then scaled by a factor
// that grows slowly and stops at 1.4 from zoom 3. A radius of 5 at zoom 2 gets factor 1.2, so 3
// world units or 6 pixels. The fragment stage works in units of that radius, with the rim at
// distance 1 and the quad reaching 1.3 to leave a margin. Both radius and zoom must be above zero
// because they are divisors. The border width scales by the same factor. Depth is 0.0005, where
// lines and arrows use 0.
inline constexpr const char* kHandleShader = R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct HandleIn {
  @location(0) center: vec2<f32>,
  @location(1) radius: f32,
  @location(2) fill: vec4<f32>,
  @location(3) border: vec4<f32>,
  @location(4) border_width: f32,
}

struct HandleOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) local: vec2<f32>,
  @location(1) @interpolate(flat) fill: vec4<f32>,
  @location(2) @interpolate(flat) border: vec4<f32>,
  @location(3) @interpolate(flat) sizes: vec4<f32>,
}

@vertex
fn vs_main(@builtin(vertex_index) vi: u32, handle: HandleIn) -> HandleOut {
  var corners = array<vec2<f32>, 6>(vec2<f32>(-1.0, -1.0), vec2<f32>(1.0, -1.0), vec2<f32>(1.0, 1.0),
                                    vec2<f32>(-1.0, -1.0), vec2<f32>(1.0, 1.0), vec2<f32>(-1.0, 1.0));
  let zoom = camera.zoom;
  let s = clamp(1.0 + 0.2 * (zoom - 1.0), 0.7, 1.4);
  let r = handle.radius * s / zoom;
  let local = corners[vi % 6u] * 1.3;
  let world = handle.center + local * r;
  var out: HandleOut;
  let c = camera.view_proj * vec4<f32>(world, 0.0, 1.0);
  out.clip = vec4<f32>(c.x, c.y, 0.0005, 1.0);
  out.local = local;
  out.fill = handle.fill;
  out.border = handle.border;
  out.sizes = vec4<f32>(r, s, handle.border_width, zoom);
  return out;
}

@fragment
fn fs_main(in: HandleOut) -> @location(0) vec4<f32> {
  let r = in.sizes.x;
  let zoom = in.sizes.w;
  let d = length(in.local);
  let band = 2.0 / (r * zoom);
  let outer = 1.0 - smoothstep(1.0 - band, 1.0, d);
  let k = 1.0 - (in.sizes.z * in.sizes.y / zoom) / r;
  let weight = smoothstep(k - band, k, d);
  let colour = mix(in.fill, in.border, weight);
  if (outer < 0.001) { discard; }
  return vec4<f32>(colour.rgb * colour.a * outer, colour.a * outer);
}
)";

}  // namespace varkel_plugin_line_element::renderer::wgsl
