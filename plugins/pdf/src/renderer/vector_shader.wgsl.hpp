/*
 * The vertex stage places the quad, widening thin rules and tiny glyphs, and the fragment stage
 * averages four sub-samples set a quarter pixel off the centre. Each sample finds its grid cell,
 * walks the cell's curves in blocks of four slots and adds signed coverage along one to eight
 * directions. The cell's inside flag holds for the cell's centre, so crossings on the way there
 * correct it for the sample; it then settles directions that meet no curve. The colour comes out
 * multiplied by alpha. The shader is complete only once vector_shader has replaced the marker with
 * one of the two binding texts.
 */
#pragma once
// The glyph coverage pass: one quad per glyph instance whose fragments integrate the glyph's
// outline over a pixel-sized window, read through the glyph's cell grid.
#include <string_view>

namespace varkel_plugin_pdf::renderer::vector::wgsl {

// Must match the line in kShader character for character, since vector_shader searches for it. To
// WGSL the line is a comment, so text left unreplaced would still parse there but lack load_glyph,
// load_curve and load_grid_info. The replacement supplies bindings 1 to 3 of group 1; bindings 0
// and 4, the uniforms and the grid, are the same in both forms and stay in kShader. WGSL lets
// module-scope declarations appear in any order, so the inserted functions may use Glyph wherever
// it is declared.
inline constexpr std::string_view kBindingsMarker = "//__PDF_GEOM_BINDINGS__";

// Defines the same three load functions as the texture form, so the rest of the shader does not
// depend on how tables are stored; a signature changed here must change there too. A curve takes
// three consecutive entries of curves, and a grid slot holds its index within the glyph plus 2,
// because 0 and 1 mean no curve. With start = 10, a slot value of 5 means curve 13, whose points
// are entries 39, 40 and 41. In a grid info, x and y are the origin in the grid texture and z the
// cells per side; further blocks lie z texels apart to the right.
inline constexpr std::string_view kStorageBindings = R"(
@group(1) @binding(1) var<storage, read> glyphs: array<Glyph>;
@group(1) @binding(2) var<storage, read> curves: array<vec2<f32>>;
@group(1) @binding(3) var<storage, read> gridInfos: array<vec4<u32>>;

fn load_glyph(i: u32) -> Glyph { return glyphs[i]; }
fn load_curve(i: u32) -> vec2<f32> { return curves[i]; }
fn load_grid_info(i: u32) -> vec4<u32> { return gridInfos[i]; }
)";

// Follows the data-texture prelude.
inline constexpr std::string_view kTextureBindings = R"(
@group(1) @binding(1) var glyphs_tex: texture_2d<i32>;
@group(1) @binding(2) var curves_tex: texture_2d<f32>;
@group(1) @binding(3) var grid_infos_tex: texture_2d<u32>;

fn load_glyph(i: u32) -> Glyph {
  let t = textureLoad(glyphs_tex, data_coord(i), 0);
  return Glyph(t.x, t.y, t.z, t.w);
}
fn load_curve(i: u32) -> vec2<f32> { return textureLoad(curves_tex, data_coord(i), 0).xy; }
fn load_grid_info(i: u32) -> vec4<u32> { return textureLoad(grid_infos_tex, data_coord(i), 0); }
)";

// Follows the camera record's declaration.
inline constexpr std::string_view kShader = R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct VectorUniforms {
  aa_window: f32,
  multi_sample: f32,
  early_exit: f32,
  _padding: f32,
}

struct Glyph {
  start: i32,
  count: i32,
  line_like: i32,
  _p1: i32,
}

struct Curve {
  p0: vec2<f32>,
  p1: vec2<f32>,
  p2: vec2<f32>,
}

@group(1) @binding(0) var<uniform> uniforms: VectorUniforms;
//__PDF_GEOM_BINDINGS__
@group(1) @binding(4) var gridTex: texture_2d<u32>;

struct InstanceInput {
  @location(0) affine_ab: vec2<f32>,
  @location(1) affine_cd: vec2<f32>,
  @location(2) affine_t: vec2<f32>,
  @location(3) glyph_index: u32,
  @location(4) color: vec4<f32>,
}

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) @interpolate(flat) glyph_index: u32,
  @location(2) @interpolate(flat) color: vec4<f32>,
  @location(3) @interpolate(flat) basis_x: vec2<f32>,
  @location(4) @interpolate(flat) basis_y: vec2<f32>,
  @location(5) @interpolate(flat) raster_scale: vec2<f32>,
}

@vertex
fn vs_main(@builtin(vertex_index) vertex: u32, instance: InstanceInput) -> VertexOutput {
  var corners = array<vec2<f32>, 6>(vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 0.0), vec2<f32>(1.0, 1.0),
                                    vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 1.0), vec2<f32>(0.0, 1.0));
  let corner = corners[vertex];
  let zoom = max(camera.zoom, 1e-6);
  let x = instance.affine_ab;
  var y = instance.affine_cd;
  // A thin rule is at least 0.75 pixel high, so its coverage spreads instead of alternating
  // between one row and two.
  if (load_glyph(instance.glyph_index).line_like != 0) {
    let height = length(y) * zoom / 1.2;
    y = y * max(1.0, 0.75 / max(height, 1e-6));
  }
  // Every quad covers at least 3 pixels each way; the fragment stage maps its samples back.
  let size = vec2<f32>(length(x), length(y)) * zoom;
  let raster_scale = max(vec2<f32>(1.0), 3.0 / max(size, vec2<f32>(1e-6)));
  let centre = instance.affine_t + 0.5 * instance.affine_ab + 0.5 * instance.affine_cd;
  let point = centre + x * raster_scale.x * (corner.x - 0.5) + y * raster_scale.y * (corner.y - 0.5);
  var out: VertexOutput;
  out.position = camera.view_proj * vec4<f32>(point, 0.0, 1.0);
  out.uv = corner;
  out.glyph_index = instance.glyph_index;
  out.color = instance.color;
  out.basis_x = x;
  out.basis_y = y;
  out.raster_scale = raster_scale;
  return out;
}

// Roots of (1 - t)²p0 + 2t(1 - t)p1 + t²p2 = 0: x is their number, y and z the roots. The
// root of larger magnitude comes from the sum that does not cancel and the other from the
// product: a straight segment stored with its control point halfway has an `a` of rounding
// noise, over which the textbook quotient loses every digit.
fn solve_quadratic(p0: f32, p1: f32, p2: f32) -> vec3<f32> {
  let a = p0 - 2.0 * p1 + p2;
  let b = 2.0 * (p1 - p0);
  let c = p0;
  if (abs(a) < 1e-7) {
    if (abs(b) < 1e-7) {
      return vec3<f32>(0.0);
    }
    return vec3<f32>(1.0, -c / b, 0.0);
  }
  let discriminant = b * b - 4.0 * a * c;
  if (discriminant < -1e-7) {
    return vec3<f32>(0.0);
  }
  let r = sqrt(max(discriminant, 0.0));
  let q = -0.5 * (b + select(-r, r, b >= 0.0));
  if (q == 0.0) {
    return vec3<f32>(2.0, 0.0, 0.0);
  }
  return vec3<f32>(2.0, q / a, c / q);
}

fn bezier(p0: f32, p1: f32, p2: f32, t: f32) -> f32 {
  let s = 1.0 - t;
  return s * s * p0 + 2.0 * t * s * p1 + t * t * p2;
}

fn bezier_slope(p0: f32, p1: f32, p2: f32, t: f32) -> f32 {
  return 2.0 * (1.0 - t) * (p1 - p0) + 2.0 * t * (p2 - p1);
}

// The way to the cell centre (the curve turned into that frame: the centre at x = 1) when
// it crosses the curve at `t`, a root, nearer than `closest`. Ends included, with a margin:
// a way to the centre through the corner of two curves must meet at least one of them, and
// meeting both changes nothing. Straight-line code: a loop over the roots costs the
// software rasteriser more than both roots' arithmetic.
fn nearer_crossing(m0: vec2<f32>, m1: vec2<f32>, m2: vec2<f32>, t: f32, root: bool, closest: f32) -> f32 {
  let x = bezier(m0.x, m1.x, m2.x, t);
  let nearer = root && t >= -1e-4 && t <= 1.0001 && x > 0.0 && x < abs(closest);
  return select(closest, select(x, -x, bezier_slope(m0.y, m1.y, m2.y, t) < 0.0), nearer);
}

fn inverse2(m: mat2x2<f32>) -> mat2x2<f32> {
  let det = determinant(m);
  if (abs(det) < 1e-12) {
    return mat2x2<f32>(vec2<f32>(1.0, 0.0), vec2<f32>(0.0, 1.0));
  }
  return mat2x2<f32>(vec2<f32>(m[1][1], -m[0][1]), vec2<f32>(-m[1][0], m[0][0])) * (1.0 / det);
}

fn direction_count() -> u32 {
  let m = uniforms.multi_sample;
  if (m >= 64.0) { return 8u; }
  if (m >= 32.0) { return 6u; }
  if (m >= 16.0) { return 4u; }
  if (m >= 8.0) { return 3u; }
  if (m >= 4.0) { return 2u; }
  return 1u;
}

// Four sample directions at once: the power-basis coefficients, x(t) = ax t² + bx t + cx and
// y(t) likewise, of the curve's window-space coordinates turned by each direction's angle.
// Turning is linear, so the curve's own coefficients are found once and only turned per
// direction. Adds their signed coverage and keeps each direction's first crossing.
struct Turned {
  ax: vec4<f32>, bx: vec4<f32>, cx: vec4<f32>,
  ay: vec4<f32>, by: vec4<f32>, cy: vec4<f32>,
}

fn turn(a: vec2<f32>, b: vec2<f32>, c: vec2<f32>, cos_d: vec4<f32>, sin_d: vec4<f32>) -> Turned {
  return Turned(a.x * cos_d - a.y * sin_d, b.x * cos_d - b.y * sin_d, c.x * cos_d - c.y * sin_d,
                a.x * sin_d + a.y * cos_d, b.x * sin_d + b.y * cos_d, c.x * sin_d + c.y * cos_d);
}

struct Crossed {
  coverage: f32,
  first: vec4<f32>,
}

fn cross_root(c: Turned, t: vec4<f32>, valid: vec4<bool>, acc: Crossed) -> Crossed {
  let y = (c.ay * t + c.by) * t + c.cy;
  let counts = valid & (t > vec4<f32>(0.0)) & (t <= vec4<f32>(1.0)) & (abs(y) < vec4<f32>(1.0));
  let y2 = y * y;
  let weight = sign(y) * (y2 * (0.5 * y2 - 1.0)) + 0.5;
  let falling = 2.0 * c.ax * t + c.bx < vec4<f32>(0.0);
  let signed_weight = select(-weight, weight, falling);
  let e = y + 1.0;
  var out: Crossed;
  out.coverage = acc.coverage + dot(select(vec4<f32>(0.0), signed_weight, counts), vec4<f32>(1.0));
  out.first = select(acc.first, select(e, -e, falling), counts & (e < abs(acc.first)));
  return out;
}

// x(t) = 0 in each of four directions (the lanes `enabled`).
fn cross_directions(c: Turned, enabled: vec4<bool>, acc: Crossed) -> Crossed {
  let linear = abs(c.ax) < vec4<f32>(1e-7);
  let discriminant = c.bx * c.bx - 4.0 * c.ax * c.cx;
  let r = sqrt(max(discriminant, vec4<f32>(0.0)));
  let has_first = enabled & select(discriminant >= vec4<f32>(-1e-7), abs(c.bx) >= vec4<f32>(1e-7), linear);
  let has_second = enabled & !linear & (discriminant >= vec4<f32>(-1e-7));
  // As solve_quadratic: a root without cancellation, the other from the product (q = 0
  // means a double root at 0, where q / a is 0 too). One quotient serves both kinds of
  // first root.
  let q = -0.5 * (c.bx + select(-r, r, c.bx >= vec4<f32>(0.0)));
  let t_first = select(q, -c.cx, linear) / select(c.ax, c.bx, linear);
  let t_second = select(c.cx / q, vec4<f32>(0.0), q == vec4<f32>(0.0));
  return cross_root(c, t_second, has_second, cross_root(c, t_first, has_first, acc));
}

// The sample directions, the same for every sample: successive ones differ by a turn of
// pi / count; lanes hold directions 0-3 and 4-7.
struct Directions {
  count: u32,
  low_cos: vec4<f32>,
  low_sin: vec4<f32>,
  high_cos: vec4<f32>,
  high_sin: vec4<f32>,
  low_enabled: vec4<bool>,
  high_enabled: vec4<bool>,
}

// Each direction is the one before turned by one step: two sines for all eight.
fn sample_directions() -> Directions {
  let count = direction_count();
  let angle = 3.14159265 / f32(count);
  let c = cos(angle);
  let s = sin(angle);
  var cos_d = array<f32, 8>(1.0, c, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  var sin_d = array<f32, 8>(0.0, s, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  for (var d = 2u; d < 8u; d = d + 1u) {
    cos_d[d] = cos_d[d - 1u] * c - sin_d[d - 1u] * s;
    sin_d[d] = sin_d[d - 1u] * c + cos_d[d - 1u] * s;
  }
  let lanes = vec4<u32>(0u, 1u, 2u, 3u);
  return Directions(count, vec4<f32>(cos_d[0], cos_d[1], cos_d[2], cos_d[3]),
                    vec4<f32>(sin_d[0], sin_d[1], sin_d[2], sin_d[3]),
                    vec4<f32>(cos_d[4], cos_d[5], cos_d[6], cos_d[7]),
                    vec4<f32>(sin_d[4], sin_d[5], sin_d[6], sin_d[7]), lanes < vec4<u32>(count),
                    lanes + 4u < vec4<u32>(count));
}

// `window` maps the sample's surroundings onto the unit circle of its coverage window.
fn computePercent(glyph: Glyph, info: vec4<u32>, p: vec2<f32>, window: mat2x2<f32>, dirs: Directions) -> f32 {
  let q = p * 1.2 - 0.1;
  let n = f32(info.z);
  let cell = vec2<u32>(floor(clamp(q * n, vec2<f32>(0.5), vec2<f32>(n - 0.5))));
  let mid = (vec2<f32>(cell) + 0.5) / n;

  let origin = vec2<i32>(info.xy + cell);
  var texel = textureLoad(gridTex, origin, 0);
  // The cell is clamped for samples in the quad's margin, whose flag is not theirs: nothing
  // outside the outline's bounds is inside it.
  let inside = texel.z < texel.w && all(q >= vec2<f32>(0.0)) && all(q <= vec2<f32>(1.0));
  // No curve near the cell: exact, and the common case inside large glyphs.
  if (texel.x < 2u) {
    return select(0.0, 1.0, inside);
  }

  var mid_closest = select(2.0, -2.0, inside);
  let towards = mid - q;
  let distance_sq = dot(towards, towards);
  var frame = mat2x2<f32>(vec2<f32>(1.0, 0.0), vec2<f32>(0.0, 1.0));
  if (distance_sq >= 1e-12) {
    frame = mat2x2<f32>(vec2<f32>(towards.x, -towards.y), vec2<f32>(towards.y, towards.x)) * (1.0 / distance_sq);
  }
  var low = Crossed(0.0, vec4<f32>(2.0));
  var high = Crossed(0.0, vec4<f32>(2.0));

  // A cell's curves fill its slots from the first, so a block that is not full is its last.
  var block = 0u;
  loop {
    for (var slot = 0u; slot < 4u; slot = slot + 1u) {
      let value = texel[slot];
      if (value < 2u) {
        continue;
      }
      let first = u32(glyph.start + i32(value) - 2) * 3u;
      let p0 = load_curve(first) - q;
      let p1 = load_curve(first + 1u) - q;
      let p2 = load_curve(first + 2u) - q;

      // The nearest crossing on the way to the cell centre decides the cell's inside flag for
      // directions that cross nothing. A curve stays inside the box of its control points.
      let m0 = frame * p0;
      let m1 = frame * p1;
      let m2 = frame * p2;
      let m_low = min(min(m0, m1), m2);
      let m_high = max(max(m0, m1), m2);
      if (m_low.y <= 0.0 && m_high.y >= 0.0 && m_high.x > 0.0 && m_low.x < abs(mid_closest)) {
        let mid_roots = solve_quadratic(m0.y, m1.y, m2.y);
        mid_closest = nearer_crossing(m0, m1, m2, mid_roots.y, mid_roots.x >= 1.0, mid_closest);
        mid_closest = nearer_crossing(m0, m1, m2, mid_roots.z, mid_roots.x >= 2.0, mid_closest);
      }

      // Only points inside the window's unit circle count, whichever the direction.
      let w0 = window * p0;
      let w1 = window * p1;
      let w2 = window * p2;
      let gap = max(max(min(min(w0, w1), w2), -max(max(w0, w1), w2)), vec2<f32>(0.0));
      if (dot(gap, gap) < 1.0) {
        let a = w0 - 2.0 * w1 + w2;
        let b = 2.0 * (w1 - w0);
        low = cross_directions(turn(a, b, w0, dirs.low_cos, dirs.low_sin), dirs.low_enabled, low);
        if (dirs.count > 4u) {
          high = cross_directions(turn(a, b, w0, dirs.high_cos, dirs.high_sin), dirs.high_enabled, high);
        }
      }
    }
    block = block + 1u;
    if (block >= 8u || (uniforms.early_exit > 0.5 && any(texel < vec4<u32>(2u)))) {
      break;
    }
    texel = textureLoad(gridTex, origin + vec2<i32>(i32(block * info.z), 0), 0);
  }

  let inside_mid = mid_closest < 0.0;
  let low_hit = ((low.first >= vec4<f32>(2.0)) & vec4<bool>(inside_mid)) |
                ((low.first > vec4<f32>(0.0)) & (low.first < vec4<f32>(2.0)));
  let high_hit = ((high.first >= vec4<f32>(2.0)) & vec4<bool>(inside_mid)) |
                 ((high.first > vec4<f32>(0.0)) & (high.first < vec4<f32>(2.0)));
  let hits = dot(select(vec4<f32>(0.0), vec4<f32>(1.0), low_hit & dirs.low_enabled), vec4<f32>(1.0)) +
             dot(select(vec4<f32>(0.0), vec4<f32>(1.0), high_hit & dirs.high_enabled), vec4<f32>(1.0));
  return clamp((low.coverage + high.coverage + hits) / f32(dirs.count), 0.0, 1.0);
}

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
  let pixel = 1.0 / max(camera.zoom, 1e-6);
  let to_quad = inverse2(mat2x2<f32>(in.basis_x, in.basis_y));
  let dx = to_quad * vec2<f32>(pixel, 0.0);
  let dy = to_quad * vec2<f32>(0.0, pixel);
  let pixel_basis = mat2x2<f32>(1.2 * dx, 1.2 * dy);
  let s = 0.5 + (in.uv - 0.5) * in.raster_scale;
  let glyph = load_glyph(in.glyph_index);
  let info = load_grid_info(in.glyph_index);
  let window = inverse2(pixel_basis * uniforms.aa_window);
  let dirs = sample_directions();
  // The four sub-samples in a loop rather than four inlined walks: one copy of the walk
  // stays in the software rasteriser's instruction cache. Summed from 0 in the same order,
  // so the same sum.
  var sum = 0.0;
  for (var k = 0u; k < 4u; k = k + 1u) {
    let offset = vec2<f32>(select(-0.25, 0.25, (k & 1u) != 0u), select(-0.25, 0.25, k >= 2u));
    sum = sum + computePercent(glyph, info, s + offset.x * dx + offset.y * dy, window, dirs);
  }
  let c = 0.25 * sum;
  // Darkens partial coverage a little; 0 and 1 stay.
  let darkened = clamp(c + 0.08 * c * (1.0 - c), 0.0, 1.0);
  let a = in.color.a * darkened;
  return vec4<f32>(in.color.rgb * a, a);
}
)";

}  // namespace varkel_plugin_pdf::renderer::vector::wgsl
