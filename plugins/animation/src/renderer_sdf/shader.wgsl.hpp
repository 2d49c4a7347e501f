/*
 * Supplies the WGSL source that draws baked animation frames: a vertex stage, a fragment template
 * and two interchangeable blocks that bind the baked arrays. The fragment code reaches those
 * arrays through load_curve, load_path, load_frame and load_grid, so either block can stand behind
 * it. For each pixel the lookups run from the instance's frame index to a frame record, then to a
 * grid cell, to the paths listed in that cell and finally to their curves. Path and Frame are
 * declared in the template but filled by the blocks, so their field order must agree with both
 * blocks and with the uploaded records.
 */
#pragma once
// The animation shaders. The vertex stage places each instance's quad; the fragment stage
// treats the quad as the composition's unit square and evaluates the baked frame's paths under
// it. The fragment template's marker line becomes the back end's bindings of the four arrays
// and their accessors when the pipeline is made.
namespace varkel_plugin_animation::renderer_sdf::wgsl {

// Needs six vertices per instance, two triangles over the unit square. The offset is the unrotated
// quad's low corner, while rotation turns about the centre: with offset (10, 20), size (4, 2) and
// a quarter turn, corner (1, 1) has local (2, 1), which turns to (-1, 2) and lands at (11, 23)
// around centre (12, 21). The uv keeps the unturned corner, so the picture turns with its quad.
// The frame index must be flat because WGSL does not interpolate integers. VertexOutput is
// repeated in kFragment, where locations and types must agree. CameraUniform has to be declared by
// source joined to this string.
inline constexpr const char* kVertex = R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct VertexOutput {
  @builtin(position) clip_position: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) @interpolate(flat) frame_index: u32,
  @location(2) size: vec2<f32>,
}

@vertex
fn vs_main(@builtin(vertex_index) vertex: u32, @location(0) compat: f32, @location(1) offset: vec2<f32>,
           @location(2) size: vec2<f32>, @location(3) frame_index: u32, @location(4) rotation: f32) -> VertexOutput {
  var corners = array<vec2<f32>, 6>(vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 0.0), vec2<f32>(1.0, 1.0),
                                    vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 1.0), vec2<f32>(0.0, 1.0));
  // The compatibility attribute is always zero; adding it keeps it in use.
  let corner = corners[vertex] + vec2<f32>(compat, 0.0);
  let centre = offset + size * 0.5;
  let local = (corner - vec2<f32>(0.5)) * size;
  let c = cos(rotation);
  let s = sin(rotation);
  let world = centre + vec2<f32>(local.x * c - local.y * s, local.x * s + local.y * c);
  var out: VertexOutput;
  out.clip_position = camera.view_proj * vec4<f32>(world, 0.0, 1.0);
  out.uv = corner;
  out.frame_index = frame_index;
  out.size = size;
  return out;
}
)";

// Has to match the line in kFragment character for character, since it marks where the chosen
// binding block goes. To WGSL the marker is only a comment: left in place it raises no error
// itself, but the calls to load_curve, load_path, load_frame and load_grid would have nothing to
// resolve to. Binding 0 of group 1 is declared just above it for the uniforms, so a block put here
// has to use other binding numbers, as both blocks do with 1 to 4.
inline constexpr const char* kGeometryMarker = "//__ANIM_GEOM_BINDINGS__";

// Reads the arrays as raw bytes, so the records written by the CPU must follow WGSL's storage
// layout. Path has eight 4-byte fields, then color at byte 32, a multiple of the 16 that vec4
// requires, giving a stride of 48 bytes; Frame takes 16 bytes and a curve point 8. One more 4-byte
// field before color would push it to byte 48 and the stride to 64. Bindings 1 to 4 follow the
// order curves, paths, frames, grid, which upload.cpp keeps in its buffers and textures. The
// accessors' names and signatures must stay equal to those in kTextureBindings.
inline constexpr const char* kStorageBindings = R"(
@group(1) @binding(1) var<storage, read> curves: array<vec2<f32>>;
@group(1) @binding(2) var<storage, read> paths: array<Path>;
@group(1) @binding(3) var<storage, read> frames: array<Frame>;
@group(1) @binding(4) var<storage, read> grid: array<u32>;
fn load_curve(i: u32) -> vec2<f32> { return curves[i]; }
fn load_path(i: u32) -> Path { return paths[i]; }
fn load_frame(i: u32) -> Frame { return frames[i]; }
fn load_grid(i: u32) -> u32 { return grid[i]; }
)";

// Follows the shared data-texture prelude. A path record is three texels whose words are
// the record's fields bit for bit.
inline constexpr const char* kTextureBindings = R"(
@group(1) @binding(1) var curves_tex: texture_2d<f32>;
@group(1) @binding(2) var paths_tex: texture_2d<u32>;
@group(1) @binding(3) var frames_tex: texture_2d<i32>;
@group(1) @binding(4) var grid_tex: texture_2d<u32>;
fn load_curve(i: u32) -> vec2<f32> { return textureLoad(curves_tex, data_coord(i), 0).xy; }
fn load_path(i: u32) -> Path {
  let a = textureLoad(paths_tex, data_coord(3u * i), 0);
  let b = textureLoad(paths_tex, data_coord(3u * i + 1u), 0);
  let c = textureLoad(paths_tex, data_coord(3u * i + 2u), 0);
  return Path(bitcast<i32>(a.x), bitcast<i32>(a.y), bitcast<f32>(a.z), a.w, b.x, bitcast<i32>(b.y),
              bitcast<i32>(b.z), b.w, bitcast<vec4<f32>>(c));
}
fn load_frame(i: u32) -> Frame {
  let t = textureLoad(frames_tex, data_coord(i), 0);
  return Frame(t.x, t.y, t.z, t.w);
}
fn load_grid(i: u32) -> u32 { return textureLoad(grid_tex, data_coord(i), 0).x; }
)";

// A frame's grid block starts with 1024 cell offsets, counted from the end of that table; each
// leads to a path count and then indices relative to path_start. At uv (0.42, 0.15) the cell is
// column 13, row 4, so word 4 * 32 + 13 = 141 is read. Clamping to 0.999 keeps uv 1.0 in cell 31.
// Later paths blend over earlier ones, by a formula that needs colours already multiplied by
// alpha. fwidth comes before the data-dependent branches because derivatives require uniform
// control flow. Winding tests a slightly shifted point, so that rays seldom meet curve ends
// exactly.
inline constexpr const char* kFragment = R"(
const GRID_SIZE: u32 = 32u;
const MAX_PATHS_PER_CELL: u32 = 64u;
const LINE_CAP_BUTT: u32 = 0u;
const LINE_CAP_ROUND: u32 = 1u;
const LINE_CAP_SQUARE: u32 = 2u;
const PATH_FLAG_VISIBLE: u32 = 1u;
const PATH_FLAG_MATTE_INVERTED: u32 = 2u;
const FAR: f32 = 1e10;

struct Uniforms {
  aa_width: f32,
  composition_size: vec2<f32>,
  pad: vec4<f32>,
}

struct Path {
  curve_start: i32,
  curve_count: i32,
  stroke_width: f32,
  line_cap: u32,
  fill_rule: u32,
  matte_path_start: i32,
  matte_path_count: i32,
  flags: u32,
  color: vec4<f32>,
}

struct Frame {
  path_start: i32,
  path_count: i32,
  grid_offset: i32,
  padding: i32,
}

struct VertexOutput {
  @builtin(position) clip_position: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) @interpolate(flat) frame_index: u32,
  @location(2) size: vec2<f32>,
}

@group(1) @binding(0) var<uniform> uniforms: Uniforms;

//__ANIM_GEOM_BINDINGS__

fn bezier_point(p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>, t: f32) -> vec2<f32> {
  let u = 1.0 - t;
  return u * u * p0 + 2.0 * u * t * p1 + t * t * p2;
}

// Newton steps on the derivative of the squared distance from five seeds along the curve.
fn distance_to_bezier(p: vec2<f32>, p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>) -> f32 {
  let a = p1 - p0;
  let b = p0 - 2.0 * p1 + p2;
  let c = p0 - p;
  let ca = dot(b, b);
  let cb = 3.0 * dot(a, b);
  let cc = 2.0 * dot(a, a) + dot(c, b);
  let cd = dot(c, a);
  let to_end = p2 - p;
  var best = min(dot(c, c), dot(to_end, to_end));
  for (var seed = 0u; seed < 5u; seed++) {
    var t = f32(seed) * 0.25;
    for (var step = 0u; step < 4u; step++) {
      let f = ((ca * t + cb) * t + cc) * t + cd;
      let df = (3.0 * ca * t + 2.0 * cb) * t + cc;
      if (abs(df) > 1e-8) {
        t = t - f / df;
      }
    }
    t = clamp(t, 0.0, 1.0);
    let d = bezier_point(p0, p1, p2, t) - p;
    best = min(best, dot(d, d));
  }
  return sqrt(best);
}

fn segment_winding(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>) -> f32 {
  let q = a - p;
  let r = b - p;
  let det = q.x * r.y - q.y * r.x;
  if (q.y <= 0.0 && r.y > 0.0 && det > 0.0) {
    return 1.0;
  }
  if (q.y > 0.0 && r.y <= 0.0 && det < 0.0) {
    return -1.0;
  }
  return 0.0;
}

fn curve_winding(p: vec2<f32>, p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>) -> f32 {
  if (p.y < min(p0.y, min(p1.y, p2.y)) || p.y > max(p0.y, max(p1.y, p2.y))) {
    return 0.0;
  }
  if (p.x < min(p0.x, min(p1.x, p2.x))) {
    return segment_winding(p, p0, p2);
  }
  var w = 0.0;
  var previous = p0;
  for (var i = 1u; i <= 8u; i++) {
    let next = bezier_point(p0, p1, p2, f32(i) / 8.0);
    w += segment_winding(p, previous, next);
    previous = next;
  }
  return w;
}

fn near_curve(p: vec2<f32>, p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>, pad: f32) -> bool {
  let lo = min(p0, min(p1, p2)) - vec2<f32>(pad);
  let hi = max(p0, max(p1, p2)) + vec2<f32>(pad);
  return all(p >= lo) && all(p <= hi);
}

fn outward(v: vec2<f32>) -> vec2<f32> {
  if (length(v) < 1e-6) {
    return vec2<f32>(1.0, 0.0);
  }
  return normalize(v);
}

// How far a square cap at end e facing u reaches p: the larger of the distances along and
// across u, so that the band test covers a square of half the width beyond the end; nothing
// behind the end.
fn square_cap(p: vec2<f32>, e: vec2<f32>, u: vec2<f32>) -> f32 {
  let along = dot(p - e, u);
  if (along <= 0.0) {
    return FAR;
  }
  let across = abs(dot(p - e, vec2<f32>(-u.y, u.x)));
  return max(along, across);
}

// An open stroke's ends. Unless they are round, the first and last curves count only on the
// inner side of their end lines: measured from the bare end points, the stroke would get round
// caps of its own.
struct Ends {
  open: bool,
  start: vec2<f32>,
  start_out: vec2<f32>,
  end: vec2<f32>,
  end_out: vec2<f32>,
}

fn stroke_ends(start: u32, count: u32) -> Ends {
  if (count == 0u) {
    return Ends(false, vec2<f32>(0.0), vec2<f32>(0.0), vec2<f32>(0.0), vec2<f32>(0.0));
  }
  let first0 = load_curve(3u * start);
  let first1 = load_curve(3u * start + 1u);
  let last1 = load_curve(3u * (start + count - 1u) + 1u);
  let last2 = load_curve(3u * (start + count - 1u) + 2u);
  return Ends(length(first0 - last2) >= 0.001, first0, -outward(first1 - first0), last2, outward(last2 - last1));
}

fn path_coverage(p: vec2<f32>, index: u32, aa: f32) -> f32 {
  let path = load_path(index);
  let pad = aa * 2.0 + path.stroke_width;
  let start = u32(max(path.curve_start, 0));
  let count = u32(max(path.curve_count, 0));
  let fill = path.stroke_width <= 0.001;
  let ends = stroke_ends(start, count);
  let flat_ends = !fill && ends.open && path.line_cap != LINE_CAP_ROUND;
  let q = p + vec2<f32>(0.0, 0.00001);
  var d = FAR;
  var w = 0.0;
  for (var c = 0u; c < count; c++) {
    let p0 = load_curve(3u * (start + c));
    let p1 = load_curve(3u * (start + c) + 1u);
    let p2 = load_curve(3u * (start + c) + 2u);
    var measured = near_curve(p, p0, p1, p2, pad);
    if (flat_ends && c == 0u && dot(p - ends.start, ends.start_out) > 0.0) {
      measured = false;
    }
    if (flat_ends && c == count - 1u && dot(p - ends.end, ends.end_out) > 0.0) {
      measured = false;
    }
    if (measured) {
      d = min(d, distance_to_bezier(p, p0, p1, p2));
    }
    if (fill) {
      w += curve_winding(q, p0, p1, p2);
    }
  }
  if (fill) {
    let turns = abs(w);
    var inside = turns > 0.5;
    if (path.fill_rule == 1u) {
      inside = turns - 2.0 * floor(turns / 2.0) > 0.5;
    }
    return 1.0 - smoothstep(-aa, aa, select(d, -d, inside));
  }
  if (ends.open && path.line_cap == LINE_CAP_ROUND) {
    d = min(d, min(length(p - ends.start), length(p - ends.end)));
  } else if (ends.open && path.line_cap == LINE_CAP_SQUARE) {
    d = min(d, min(square_cap(p, ends.start, ends.start_out), square_cap(p, ends.end, ends.end_out)));
  }
  let half_width = path.stroke_width * 0.5;
  if (d > half_width + 2.0 * aa) {
    return 0.0;
  }
  return 1.0 - smoothstep(-aa, aa, d - half_width);
}

fn render_path(p: vec2<f32>, index: u32, aa: f32) -> vec4<f32> {
  let path = load_path(index);
  let cov = path_coverage(p, index, aa);
  var m = 1.0;
  if (path.matte_path_count > 0) {
    m = 0.0;
    let first = max(path.matte_path_start, 0);
    for (var j = first; j < first + path.matte_path_count; j++) {
      m = max(m, path_coverage(p, u32(j), aa) * load_path(u32(j)).color.a);
    }
    if ((path.flags & PATH_FLAG_MATTE_INVERTED) != 0u) {
      m = 1.0 - m;
    }
    m = clamp(m, 0.0, 1.0);
  }
  return vec4<f32>(path.color.rgb * cov * m, path.color.a * cov * m);
}

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
  let frame = load_frame(in.frame_index);
  let p = in.uv;
  let aa = uniforms.aa_width * (fwidth(p.x) + fwidth(p.y)) * 0.5;
  let gx = u32(clamp(p.x, 0.0, 0.999) * f32(GRID_SIZE));
  let gy = u32(clamp(p.y, 0.0, 0.999) * f32(GRID_SIZE));
  let base = u32(frame.grid_offset);
  let cell_base = base + GRID_SIZE * GRID_SIZE + load_grid(base + gy * GRID_SIZE + gx);
  let count = min(load_grid(cell_base), MAX_PATHS_PER_CELL);
  var result = vec4<f32>(0.0);
  for (var i = 0u; i < count; i++) {
    let index = u32(frame.path_start) + load_grid(cell_base + 1u + i);
    if ((load_path(index).flags & PATH_FLAG_VISIBLE) == 0u) {
      continue;
    }
    let c = render_path(p, index, aa);
    result = c + result * (1.0 - c.a);
  }
  if (result.a < 0.001) {
    discard;
  }
  return result;
}
)";

}  // namespace varkel_plugin_animation::renderer_sdf::wgsl
