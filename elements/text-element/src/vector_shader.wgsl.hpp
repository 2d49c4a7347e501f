/*
 * Holds the WGSL that places glyph quads and computes their coverage from quadratic curves,
 * without a prerendered glyph image. The vertex stage skews and rotates a quad about its own
 * centre, then applies the element's scale, rotation and offset around a pivot. The fragment stage
 * finds the pixel's grid cell, tests only the curves listed there and blends by the resulting
 * coverage. The storage and texture snippets declare the same load functions, which lets the
 * template body stay identical for both; a change to one snippet's signatures must be made in the
 * other.
 */
#pragma once
// The vector text shader template: the back end's glyph-data and transform-table bindings
// replace its two marker lines at pipeline creation.
namespace varkel_plugin_text_element::vector_renderer::wgsl {

// Has to match the line in kTemplate character for character. As a WGSL comment it is harmless by
// itself, but if it stays unreplaced load_glyph, load_curve and load_grid_info are undeclared and
// the module does not compile.
inline constexpr const char* kGeometryMarker = "//__TEXTV_GEOM_BINDINGS__";
// Replaced by the group 2 binding and load_element_transform. The ElementTransform struct that the
// replacement uses is declared in the template, so neither snippet may declare it again.
inline constexpr const char* kTransformMarker = "//__TEXTV_TRANSFORM_BINDING__";

// A glyph record's x is the index of its first curve, and a curve takes three consecutive points,
// so curve 13 reads points 39, 40 and 41. In a grid record x and y are the origin in the grid
// texture and z is the number of cells per side. Binding numbers must match the face layout built
// in create.
inline constexpr const char* kStorageGeometry = R"(
@group(1) @binding(1) var<storage, read> glyphs: array<vec4<i32>>;
@group(1) @binding(2) var<storage, read> curves: array<vec2<f32>>;
@group(1) @binding(3) var<storage, read> grid_infos: array<vec4<u32>>;
fn load_glyph(i: u32) -> vec4<i32> { return glyphs[i]; }
fn load_curve(i: u32) -> vec2<f32> { return curves[i]; }
fn load_grid_info(i: u32) -> vec4<u32> { return grid_infos[i]; }
)";

// Texture counterpart of the storage snippet. Glyph records are uploaded in an unsigned format, so
// the bitcast restores signed values without changing bits. Curve points use only the first two
// channels of a texel. textureLoad takes exact texels and needs no sampler, which is why an
// unfilterable float format is enough.
inline constexpr const char* kTextureGeometry = R"(
@group(1) @binding(1) var glyph_tex: texture_2d<u32>;
@group(1) @binding(2) var curve_tex: texture_2d<f32>;
@group(1) @binding(3) var grid_info_tex: texture_2d<u32>;
fn load_glyph(i: u32) -> vec4<i32> { return bitcast<vec4<i32>>(textureLoad(glyph_tex, data_coord(i), 0)); }
fn load_curve(i: u32) -> vec2<f32> { return textureLoad(curve_tex, data_coord(i), 0).xy; }
fn load_grid_info(i: u32) -> vec4<u32> { return textureLoad(grid_info_tex, data_coord(i), 0); }
)";

// The struct takes 32 bytes: offset 8, scale 8, rotation 4, padding 4, pivot 8. The padding keeps
// the pivot on an 8-byte boundary, and the uploaded slot records must have the same layout.
inline constexpr const char* kStorageTransform = R"(
@group(2) @binding(0) var<storage, read> transforms: array<ElementTransform>;
fn load_element_transform(i: u32) -> ElementTransform { return transforms[i]; }
)";

// Splits the same 32 bytes over two four-channel texels, so element 3 reads texels 6 and 7. The
// first holds offset and scale; the second holds rotation, padding and pivot.
inline constexpr const char* kTextureTransform = R"(
@group(2) @binding(0) var transform_tex: texture_2d<f32>;
fn load_element_transform(i: u32) -> ElementTransform {
  let a = textureLoad(transform_tex, data_coord(i * 2u), 0);
  let b = textureLoad(transform_tex, data_coord(i * 2u + 1u), 0);
  return ElementTransform(a.xy, a.zw, b.x, b.y, b.zw);
}
)";

// A cell has 16 curve slots in four texels spaced z apart. Values below 2 name no curve; with
// start 10, value 5 means curve 13. The first texel's z < w says whether the cell centre is
// inside, and crossings between pixel and centre carry that answer to the pixel. Signed crossings
// are then summed over 1 to 4 rotated directions and averaged. The fraction of glyphIndex marks a
// bar: above 0.25 the quad gets a minimum height, and coverage blends to full by 0.35. Subpixel
// mode samples red and blue a third of a pixel aside.
inline constexpr const char* kTemplate = R"(
struct ElementTransform {
  offset: vec2<f32>,
  scale: vec2<f32>,
  rotation: f32,
  _pad1: f32,
  pivot: vec2<f32>,
}

struct TextUniforms {
  model: mat4x4<f32>,
  color: vec4<f32>,
  antiAliasingWindowSize: f32,
  gamma: f32,
  enableSubpixel: f32,
  multiSampleCount: f32,
  enableEarlyExit: f32,
  italicSkew: f32,
  minLineThicknessWorld: f32,
  _pad: f32,
}

@group(0) @binding(0) var<uniform> camera: CameraUniform;
@group(1) @binding(0) var<uniform> u: TextUniforms;
@group(1) @binding(4) var grid_tex: texture_2d<u32>;
//__TEXTV_GEOM_BINDINGS__
//__TEXTV_TRANSFORM_BINDING__

struct VertexInput {
  @location(0) position: vec2<f32>,
  @location(1) uv: vec2<f32>,
  @location(2) glyphOffset: vec2<f32>,
  @location(3) glyphSize: vec2<f32>,
  @location(4) glyphIndex: f32,
  @location(5) rotation: f32,
  @location(6) skew: f32,
  @location(7) color: vec4<f32>,
  @location(8) element_id: u32,
}

struct VertexOutput {
  @builtin(position) clip: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) color: vec4<f32>,
  @location(2) @interpolate(flat) glyphIndex: f32,
}

@vertex
fn vs_main(in: VertexInput) -> VertexOutput {
  var size = in.glyphSize;
  var offset = in.glyphOffset;
  let bar = fract(in.glyphIndex) > 0.25;
  if (bar && u.minLineThicknessWorld > 0.0 && size.y < u.minLineThicknessWorld) {
    offset.y -= (u.minLineThicknessWorld - size.y) * 0.5;
    size.y = u.minLineThicknessWorld;
  }
  var local = (in.position - vec2<f32>(0.5, 0.5)) * size;
  local.x -= local.y * in.skew;
  let gc = cos(in.rotation);
  let gs = sin(in.rotation);
  local = vec2<f32>(local.x * gc - local.y * gs, local.x * gs + local.y * gc) + offset;
  let t = load_element_transform(in.element_id);
  let q = t.scale * (local - t.pivot);
  let c = cos(t.rotation);
  let s = sin(t.rotation);
  let p = vec2<f32>(q.x * c + q.y * s, -q.x * s + q.y * c) + t.pivot + t.offset;
  var out: VertexOutput;
  out.clip = camera.view_proj * u.model * vec4<f32>(p, 0.0, 1.0);
  out.uv = in.uv;
  out.color = in.color;
  out.glyphIndex = in.glyphIndex;
  return out;
}

struct Roots {
  count: i32,
  t: vec2<f32>,
}

fn roots_of(p0: f32, p1: f32, p2: f32) -> Roots {
  if (abs(p0 - (2.0 * p1 - p2)) < 1e-5) {
    return Roots(1, vec2<f32>(0.5 * (p2 - 2.0 * p1) / (p2 - p1), 0.0));
  }
  let d = p1 * p1 - p0 * p2;
  if (d < 0.0) {
    return Roots(0, vec2<f32>(0.0));
  }
  let s = sqrt(d);
  let a = p0 - 2.0 * p1 + p2;
  return Roots(2, vec2<f32>((p0 - p1 - s) / a, (p0 - p1 + s) / a));
}

fn bezier_at(p0: f32, p1: f32, p2: f32, t: f32) -> f32 {
  return (1.0 - t) * (1.0 - t) * p0 + 2.0 * (1.0 - t) * t * p1 + t * t * p2;
}

fn bezier_slope(p0: f32, p1: f32, p2: f32, t: f32) -> f32 {
  return 2.0 * (1.0 - t) * (p1 - p0) + 2.0 * t * (p2 - p1);
}

fn coverage_at(glyph: u32, uv: vec2<f32>, footprint: mat2x2<f32>) -> f32 {
  let p = uv * 1.2 - vec2<f32>(0.1);
  let info = load_grid_info(glyph);
  let n = f32(info.z);
  let cell = floor(clamp(p * n, vec2<f32>(0.5), vec2<f32>(n - 0.5)));
  let centre = (cell + vec2<f32>(0.5)) / n;
  var k = 1;
  if (u.multiSampleCount >= 16.0) { k = 4; } else if (u.multiSampleCount >= 8.0) { k = 3; } else if (u.multiSampleCount >= 4.0) { k = 2; }
  var slots: array<vec4<u32>, 4>;
  var visited = 16u;
  if (u.enableEarlyExit > 0.5) { visited = 0u; }
  for (var i = 0u; i < 4u; i++) {
    let texel = vec2<i32>(i32(info.x + u32(cell.x) + i * info.z), i32(info.y + u32(cell.y)));
    slots[i] = textureLoad(grid_tex, texel, 0);
    if (u.enableEarlyExit > 0.5 && any(slots[i] >= vec4<u32>(2u))) { visited = (i + 1u) * 4u; }
  }
  let inside = slots[0].z < slots[0].w;
  var closest = 2.0;
  if (inside) { closest = -2.0; }
  var first_cross = vec4<f32>(2.0);
  var sum = 0.0;
  let d = centre - p;
  let dd = dot(d, d);
  let angle = 3.14159265 / f32(k);
  let rc = cos(angle);
  let rs = sin(angle);
  let start = u32(load_glyph(glyph).x);
  for (var slot = 0u; slot < visited; slot++) {
    let value = slots[slot / 4u][slot % 4u];
    if (value < 2u) { continue; }
    let curve = start + value - 2u;
    let q0 = load_curve(curve * 3u) - p;
    let q1 = load_curve(curve * 3u + 1u) - p;
    let q2 = load_curve(curve * 3u + 2u) - p;
    if (dd > 0.0) {
      let r0 = vec2<f32>(q0.x * d.x + q0.y * d.y, q0.y * d.x - q0.x * d.y) / dd;
      let r1 = vec2<f32>(q1.x * d.x + q1.y * d.y, q1.y * d.x - q1.x * d.y) / dd;
      let r2 = vec2<f32>(q2.x * d.x + q2.y * d.y, q2.y * d.x - q2.x * d.y) / dd;
      let roots = roots_of(r0.y, r1.y, r2.y);
      for (var i = 0; i < roots.count; i++) {
        let t = roots.t[i];
        if (!(t > 0.0 && t < 1.0)) { continue; }
        let x = bezier_at(r0.x, r1.x, r2.x, t);
        if (x > 0.0 && x < abs(closest)) {
          closest = x;
          if (bezier_slope(r0.y, r1.y, r2.y, t) < 0.0) { closest = -x; }
        }
      }
    }
    var m0 = footprint * q0;
    var m1 = footprint * q1;
    var m2 = footprint * q2;
    for (var si = 0; si < k; si++) {
      let roots = roots_of(m0.x, m1.x, m2.x);
      for (var i = 0; i < roots.count; i++) {
        let t = roots.t[i];
        if (!(t > 0.0 && t <= 1.0)) { continue; }
        let y = bezier_at(m0.y, m1.y, m2.y, t);
        if (!(y > -1.0 && y < 1.0)) { continue; }
        let falling = bezier_slope(m0.x, m1.x, m2.x, t) < 0.0;
        let w = sign(y) * (0.5 * y * y * y * y - y * y) + 0.5;
        if (falling) { sum += w; } else { sum -= w; }
        if (y + 1.0 < abs(first_cross[si])) {
          first_cross[si] = y + 1.0;
          if (falling) { first_cross[si] = -(y + 1.0); }
        }
      }
      m0 = vec2<f32>(m0.x * rc - m0.y * rs, m0.x * rs + m0.y * rc);
      m1 = vec2<f32>(m1.x * rc - m1.y * rs, m1.x * rs + m1.y * rc);
      m2 = vec2<f32>(m2.x * rc - m2.y * rs, m2.x * rs + m2.y * rc);
    }
  }
  for (var si = 0; si < k; si++) {
    if ((first_cross[si] == 2.0 && closest < 0.0) || (first_cross[si] != 2.0 && first_cross[si] > 0.0)) { sum += 1.0; }
  }
  return clamp(sum / f32(k), 0.0, 1.0);
}

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
  let glyph = u32(floor(in.glyphIndex));
  let bar = fract(in.glyphIndex);
  let expanded = in.uv * 1.2 - vec2<f32>(0.1);
  let window = u.antiAliasingWindowSize;
  let jacobian = mat2x2<f32>(dpdx(expanded) * window, dpdy(expanded) * window);
  let footprint = inverse2(jacobian);
  var coverage = coverage_at(glyph, in.uv, footprint);
  coverage = mix(coverage, 1.0, clamp((bar - 0.25) * 10.0, 0.0, 1.0));
  if (u.enableSubpixel > 0.5) {
    let third = dpdx(in.uv) / 3.0;
    let red = coverage_at(glyph, in.uv - third, footprint);
    let blue = coverage_at(glyph, in.uv + third, footprint);
    return vec4<f32>(in.color.r * in.color.a * red, in.color.g * in.color.a * coverage,
                     in.color.b * in.color.a * blue, coverage * in.color.a);
  }
  return vec4<f32>(in.color.rgb * in.color.a * coverage, coverage * in.color.a);
}

fn inverse2(m: mat2x2<f32>) -> mat2x2<f32> {
  let det = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  let inv = 1.0 / select(det, 1e-12, abs(det) < 1e-12);
  return mat2x2<f32>(vec2<f32>(m[1][1], -m[0][1]) * inv, vec2<f32>(-m[1][0], m[0][0]) * inv);
}
)";

}  // namespace varkel_plugin_text_element::vector_renderer::wgsl
