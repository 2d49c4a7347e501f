/*
 * Computes icon coverage per pixel from quadratic Bézier curves instead of sampling a bitmap, so
 * edges stay sharp at any zoom. The vertex stage places a slightly enlarged quad and passes the
 * icon's unpadded box on; the fragment stage maps each pixel back into that box and blends the
 * glyph's paths in order. Strokes use the distance to the nearest curve, and fills add a winding
 * test that gives that distance its sign. Both geometry blocks define the same load functions, so
 * the fragment code doesn't depend on how the tables are stored.
 */
#pragma once
// The icon shaders. The fragment template's marker line becomes the back end's table
// bindings and their load functions at pipeline creation: storage arrays, or data textures
// 2048 texels wide read with texel loads.
namespace varkel_plugin_svg::renderers::stroke::wgsl {

// Must match the line inside kFragment character for character, because stroke_fragment_shader
// searches for it. To WGSL it is an ordinary comment, so without the substitution the load
// functions would be undefined and the module would fail to compile.
inline constexpr const char* kGeometryMarker = "//__SVG_STROKE_GEOM__";

// What the vertex stage hands the fragment stage; both modules start with it.
inline constexpr const char* kVaryings = R"(
struct Varyings {
  @builtin(position) position: vec4<f32>,
  @location(0) world: vec2<f32>,
  @location(1) color: vec4<f32>,
  @location(2) @interpolate(flat) glyph: u32,
  @location(3) offset: vec2<f32>,
  @location(4) size: vec2<f32>,
  @location(5) @interpolate(flat) screen_size: f32,
  @location(6) @interpolate(flat) rotation: f32,
}
)";

// Rotates the padded quad about the icon's centre in world units. Dividing the margin by zoom
// keeps it constant on screen: a 24-unit icon at zoom 2 becomes 26 units wide, one extra unit or
// two pixels per side. Offset and size go out unpadded, so margin pixels fall outside the 0 to 1
// range in fs_main. The larger side times zoom gives screen_size, here 48, which selects the
// per-path route below the threshold of 96. It is flat, like glyph and rotation, since it holds
// for the whole icon.
inline constexpr const char* kVertex = R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

@vertex
fn vs_main(@location(0) corner: vec2<f32>, @location(1) offset: vec2<f32>, @location(2) size: vec2<f32>,
           @location(3) glyph: u32, @location(4) rotation: f32, @location(5) color: vec4<f32>) -> Varyings {
  let centre = offset + size * 0.5;
  // Two screen pixels of margin on every side keep anti-aliased edges inside the quad.
  let padded = size + vec2<f32>(4.0 / camera.zoom);
  let local = (corner - vec2<f32>(0.5)) * padded;
  let c = cos(rotation);
  let s = sin(rotation);
  let world = centre + vec2<f32>(local.x * c - local.y * s, local.x * s + local.y * c);
  var out: Varyings;
  out.position = camera.view_proj * vec4<f32>(world, 0.0, 1.0);
  out.world = world;
  out.color = color;
  out.glyph = glyph;
  out.offset = offset;
  out.size = size;
  out.screen_size = max(size.x, size.y) * camera.zoom;
  out.rotation = rotation;
  return out;
}
)";

// Compiles only once spliced into kFragment, which declares Curve, PathGpu and GlyphGpu. Curves
// don't share end points: curve 5 owns points 15, 16 and 17. The arrays are read in place, so the
// CPU records need the exact WGSL layout. PathGpu is 48 bytes, its two padding words bringing the
// colour to byte 32, as the 16-byte alignment of vec4 demands, and GlyphGpu is 16 bytes.
inline constexpr const char* kStorageGeometry = R"(
@group(1) @binding(1) var<storage, read> curve_points: array<vec2<f32>>;
@group(1) @binding(2) var<storage, read> paths: array<PathGpu>;
@group(1) @binding(3) var<storage, read> glyphs: array<GlyphGpu>;
@group(1) @binding(4) var<storage, read> grid: array<u32>;
@group(1) @binding(5) var<storage, read> gradients: array<vec4<f32>>;
fn load_curve(c: u32) -> Curve {
  return Curve(curve_points[3u * c], curve_points[3u * c + 1u], curve_points[3u * c + 2u]);
}
fn load_path(i: u32) -> PathGpu { return paths[i]; }
fn load_glyph(i: u32) -> GlyphGpu { return glyphs[i]; }
fn load_grid(i: u32) -> u32 { return grid[i]; }
fn load_gradient(i: u32) -> vec4<f32> { return gradients[i]; }
)";

// Turns a linear index into a column and row, so the upload must fill rows of the same 2048 width:
// index 5000 is column 904, row 2. Each texel's position is computed separately, which lets a
// record cross a row end; path 682 uses indices 2046, 2047 and 2048, the last at column 0 of row
// 1. Path and glyph texels are unsigned integers, and bitcast restores signed and float fields
// without changing their bits. The third path texel is the colour.
inline constexpr const char* kTextureGeometry = R"(
const DATA_TEX_WIDTH: u32 = 2048u;
fn data_coord(i: u32) -> vec2<i32> {
  return vec2<i32>(i32(i % DATA_TEX_WIDTH), i32(i / DATA_TEX_WIDTH));
}
@group(1) @binding(1) var curve_tex: texture_2d<f32>;
@group(1) @binding(2) var path_tex: texture_2d<u32>;
@group(1) @binding(3) var glyph_tex: texture_2d<u32>;
@group(1) @binding(4) var grid_tex: texture_2d<u32>;
@group(1) @binding(5) var gradient_tex: texture_2d<f32>;
fn load_point(i: u32) -> vec2<f32> { return textureLoad(curve_tex, data_coord(i), 0).xy; }
fn load_curve(c: u32) -> Curve { return Curve(load_point(3u * c), load_point(3u * c + 1u), load_point(3u * c + 2u)); }
fn load_path(i: u32) -> PathGpu {
  let a = textureLoad(path_tex, data_coord(3u * i), 0);
  let b = textureLoad(path_tex, data_coord(3u * i + 1u), 0);
  let c = textureLoad(path_tex, data_coord(3u * i + 2u), 0);
  return PathGpu(bitcast<i32>(a.x), bitcast<i32>(a.y), bitcast<f32>(a.z), a.w, b.x, b.y, b.z, b.w, bitcast<vec4<f32>>(c));
}
fn load_glyph(i: u32) -> GlyphGpu {
  let v = bitcast<vec4<i32>>(textureLoad(glyph_tex, data_coord(i), 0));
  return GlyphGpu(v.x, v.y, v.z, v.w);
}
fn load_grid(i: u32) -> u32 { return textureLoad(grid_tex, data_coord(i), 0).x; }
fn load_gradient(i: u32) -> vec4<f32> { return textureLoad(gradient_tex, data_coord(i), 0); }
)";

// Takes fwidth before any branch, since derivatives need uniform control flow. Larger icons visit
// only paths listed for their grid cell: p = (0.5, 0.25) is column 32, row 16, cell 1056, whose
// start and count sit at words 2112 and 2113 past grid_offset. That start is also relative to
// grid_offset. An entry's top bit marks a fill covering the cell, skipping curve work. Gradient
// ids count from 1, with 0 meaning plain colour, so id 2 starts at texel 13: kind, two transform
// rows, two offset rows, eight colours. Stroke widths up to 0.001 mean fill.
inline constexpr const char* kFragment = R"(
const SMALL_ICON_THRESHOLD: f32 = 96.0;
const GRADIENT_STRIDE: u32 = 13u;
const GRID_SIZE: u32 = 64u;
const INSIDE_BIT: u32 = 0x80000000u;

struct StrokeUniforms {
  aa_width: f32,
  _pad0: f32,
  _pad1: f32,
  _pad2: f32,
}

struct PathGpu {
  curve_start: i32,
  curve_count: i32,
  stroke_width: f32,
  line_cap: u32,
  fill_rule: u32,
  gradient_id: u32,
  _pad0: u32,
  _pad1: u32,
  color: vec4<f32>,
}

struct GlyphGpu {
  path_start: i32,
  path_count: i32,
  grid_offset: i32,
  _pad1: i32,
}

struct Curve {
  p0: vec2<f32>,
  p1: vec2<f32>,
  p2: vec2<f32>,
}

@group(1) @binding(0) var<uniform> uniforms: StrokeUniforms;
//__SVG_STROKE_GEOM__

fn bezier_at(c: Curve, t: f32) -> vec2<f32> {
  let u = 1.0 - t;
  return u * u * c.p0 + 2.0 * u * t * c.p1 + t * t * c.p2;
}

fn distance_to_bezier(p: vec2<f32>, c: Curve) -> f32 {
  let a = c.p1 - c.p0;
  let b = c.p0 - 2.0 * c.p1 + c.p2;
  let d0 = c.p0 - p;
  let A = dot(b, b);
  let B = 3.0 * dot(a, b);
  let C = 2.0 * dot(a, a) + dot(d0, b);
  let D = dot(d0, a);
  let e0 = d0;
  let e2 = c.p2 - p;
  var m = min(dot(e0, e0), dot(e2, e2));
  for (var s = 0; s < 5; s = s + 1) {
    var t = f32(s) * 0.25;
    for (var i = 0; i < 4; i = i + 1) {
      let f = ((A * t + B) * t + C) * t + D;
      let df = (3.0 * A * t + 2.0 * B) * t + C;
      if (abs(df) > 1e-8) {
        t = t - f / df;
      }
    }
    t = clamp(t, 0.0, 1.0);
    let q = p - bezier_at(c, t);
    m = min(m, dot(q, q));
  }
  return sqrt(m);
}

fn segment_winding(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>) -> f32 {
  let q = a - p;
  let r = b - p;
  let det = q.x * r.y - q.y * r.x;
  if (q.y <= 0.0) {
    if (r.y > 0.0 && det > 0.0) {
      return 1.0;
    }
  } else {
    if (r.y <= 0.0 && det < 0.0) {
      return -1.0;
    }
  }
  return 0.0;
}

fn curve_winding(p: vec2<f32>, c: Curve) -> f32 {
  let lo = min(min(c.p0, c.p1), c.p2);
  let hi = max(max(c.p0, c.p1), c.p2);
  if (p.y < lo.y || p.y > hi.y) {
    return 0.0;
  }
  if (p.x < lo.x) {
    return segment_winding(p, c.p0, c.p2);
  }
  if (p.x > hi.x) {
    return 0.0;
  }
  var w = 0.0;
  var previous = c.p0;
  for (var i = 1; i <= 8; i = i + 1) {
    let next = bezier_at(c, f32(i) / 8.0);
    w = w + segment_winding(p, previous, next);
    previous = next;
  }
  return w;
}

fn sample_gradient(id: u32, p: vec2<f32>) -> vec4<f32> {
  let base = (id - 1u) * GRADIENT_STRIDE;
  let kind = bitcast<u32>(load_gradient(base).x);
  let row1 = load_gradient(base + 1u);
  let row2 = load_gradient(base + 2u);
  let h = vec3<f32>(p, 1.0);
  let q = vec2<f32>(dot(row1.xyz, h), dot(row2.xyz, h));
  var t = q.x;
  if (kind != 0u) {
    t = length(q);
  }
  t = clamp(t, 0.0, 1.0);
  let o0 = load_gradient(base + 3u);
  let o1 = load_gradient(base + 4u);
  let offsets = array<f32, 8>(o0.x, o0.y, o0.z, o0.w, o1.x, o1.y, o1.z, o1.w);
  var colour = load_gradient(base + 5u);
  for (var i = 1u; i < 8u; i = i + 1u) {
    let f = clamp((t - offsets[i - 1u]) / max(offsets[i] - offsets[i - 1u], 0.0001), 0.0, 1.0);
    colour = mix(colour, load_gradient(base + 5u + i), f);
  }
  return colour;
}

fn record_color(record: PathGpu, p: vec2<f32>) -> vec4<f32> {
  if (record.gradient_id > 0u) {
    return sample_gradient(record.gradient_id, p);
  }
  return record.color;
}

fn nearest_distance(p: vec2<f32>, record: PathGpu, grow: f32) -> f32 {
  var d = 1e10;
  for (var i = 0; i < record.curve_count; i = i + 1) {
    let c = load_curve(u32(record.curve_start + i));
    let lo = min(min(c.p0, c.p1), c.p2) - vec2<f32>(grow);
    let hi = max(max(c.p0, c.p1), c.p2) + vec2<f32>(grow);
    if (all(p >= lo) && all(p <= hi)) {
      d = min(d, distance_to_bezier(p, c));
    }
  }
  return d;
}

fn render_path(p: vec2<f32>, record: PathGpu, aa: f32) -> vec4<f32> {
  let colour = record_color(record, p);
  let dist_pad = 2.0 * aa + record.stroke_width;
  var alpha = 0.0;
  if (record.stroke_width > 0.001) {
    let d = nearest_distance(p, record, dist_pad);
    let half_width = record.stroke_width * 0.5;
    if (d > half_width + 2.0 * aa) {
      return vec4<f32>(0.0);
    }
    alpha = 1.0 - smoothstep(-aa, aa, d - half_width);
  } else {
    let q = p + vec2<f32>(0.0, 0.00001);
    var winding = 0.0;
    for (var i = 0; i < record.curve_count; i = i + 1) {
      winding = winding + curve_winding(q, load_curve(u32(record.curve_start + i)));
    }
    let d = nearest_distance(p, record, dist_pad);
    var inside = abs(winding) > 0.5;
    if (record.fill_rule == 1u) {
      inside = (abs(winding) % 2.0) > 0.5;
    }
    var signed_d = d;
    if (inside) {
      signed_d = -d;
    }
    alpha = 1.0 - smoothstep(-aa, aa, signed_d);
  }
  return vec4<f32>(colour.rgb * colour.a * alpha, colour.a * alpha);
}

fn render_solid_fill(p: vec2<f32>, record: PathGpu) -> vec4<f32> {
  let colour = record_color(record, p);
  return vec4<f32>(colour.rgb * colour.a, colour.a);
}

fn get_grid_cell(p: vec2<f32>) -> u32 {
  let column = u32(floor(clamp(p.x, 0.0, 0.999) * f32(GRID_SIZE)));
  let row = u32(floor(clamp(p.y, 0.0, 0.999) * f32(GRID_SIZE)));
  return row * GRID_SIZE + column;
}

@fragment
fn fs_main(in: Varyings) -> @location(0) vec4<f32> {
  let centre = in.offset + in.size * 0.5;
  let rel = in.world - centre;
  let c = cos(-in.rotation);
  let s = sin(-in.rotation);
  let unrotated = centre + vec2<f32>(rel.x * c - rel.y * s, rel.x * s + rel.y * c);
  let uv = (unrotated - in.offset) / in.size;
  let p = vec2<f32>(uv.x, 1.0 - uv.y);
  let aa = uniforms.aa_width * (fwidth(p.x) + fwidth(p.y)) * 0.5;
  let glyph = load_glyph(in.glyph);
  var result = vec4<f32>(0.0);
  if (in.screen_size < SMALL_ICON_THRESHOLD) {
    for (var i = 0; i < glyph.path_count; i = i + 1) {
      let colour = render_path(p, load_path(u32(glyph.path_start + i)), aa);
      result = colour + result * (1.0 - colour.a);
    }
  } else {
    let offset = u32(glyph.grid_offset);
    let cell = get_grid_cell(p);
    let start = load_grid(offset + 2u * cell);
    let count = load_grid(offset + 2u * cell + 1u);
    for (var i = 0u; i < count; i = i + 1u) {
      let entry = load_grid(offset + start + i);
      let record = load_path(u32(glyph.path_start) + (entry & ~INSIDE_BIT));
      var colour: vec4<f32>;
      if ((entry & INSIDE_BIT) != 0u) {
        colour = render_solid_fill(p, record);
      } else {
        colour = render_path(p, record, aa);
      }
      result = colour + result * (1.0 - colour.a);
    }
  }
  let k = in.color;
  // The output is premultiplied: the instance alpha scales colour and alpha alike, or a
  // translucent icon would brighten what lies under it.
  if (k.r + k.g + k.b < 2.999) {
    // Recolouring keeps the glyph's coverage and takes the instance's colour.
    result = vec4<f32>(k.rgb * result.a * k.a, result.a * k.a);
  } else {
    result = vec4<f32>(result.rgb * k.rgb * k.a, result.a * k.a);
  }
  if (result.a < 0.001) {
    discard;
  }
  return result;
}
)";

}  // namespace varkel_plugin_svg::renderers::stroke::wgsl
