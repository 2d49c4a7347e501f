/*
 * Holds the WGSL for distance-field text as pieces that the renderer joins into one module. The
 * vertex stage fetches an element's transform by the index stored in each vertex, places the
 * corner and works out how wide the edge ramp must be at the current scale. The fragment stage
 * turns sampled distances into coverage. Only the way transforms are fetched differs between back
 * ends, and it is hidden behind load_element_transform.
 */
#pragma once
// The signed-distance text shader; the transform table's access for the back end goes
// between the declarations and the functions.
namespace varkel_plugin_text_element::sdf_renderer::wgsl {

// Both structs mirror bytes written by the CPU, so fields and padding must stay in step with it.
// In ElementTransform, _pad1 puts pivot at byte 24, because a vec2 needs 8-byte alignment, and the
// struct takes 32 bytes. SdfUniforms comes to 112 bytes, a multiple of the 16 its matrix requires.
inline constexpr const char* kDeclarations = R"(
struct ElementTransform {
  offset: vec2<f32>,
  scale: vec2<f32>,
  rotation: f32,
  _pad1: f32,
  pivot: vec2<f32>,
}

struct SdfUniforms {
  transform: mat4x4<f32>,
  font_color: vec4<f32>,
  sdf_tex_size: vec2<f32>,
  sdf_border_size: f32,
  hint_amount: f32,
  subpixel_amount: f32,
  font_weight: f32,
  softness: f32,
  _pad2: f32,
}

@group(0) @binding(0) var<uniform> camera: CameraUniform;
@group(1) @binding(0) var<uniform> u: SdfUniforms;
@group(1) @binding(1) var atlas_tex: texture_2d<f32>;
@group(1) @binding(2) var atlas_sampler: sampler;
)";

// Array elements are 32 bytes apart, the size of ElementTransform, so the index in a vertex is
// used directly.
inline constexpr const char* kStorageTransforms = R"(
@group(2) @binding(0) var<storage, read> transforms: array<ElementTransform>;
fn load_element_transform(i: u32) -> ElementTransform {
  return transforms[i];
}
)";

// Each transform fills two texels of four floats: index 3 reads texels 6 and 7. The first holds
// offset and scale, the second rotation, padding and pivot, in the same order as the struct.
inline constexpr const char* kTextureTransforms = R"(
@group(2) @binding(0) var transform_tex: texture_2d<f32>;
fn load_element_transform(i: u32) -> ElementTransform {
  let a = textureLoad(transform_tex, data_coord(i * 2u), 0);
  let b = textureLoad(transform_tex, data_coord(i * 2u + 1u), 0);
  return ElementTransform(a.xy, a.zw, b.x, b.y, b.zw);
}
)";

// A corner is scaled and rotated about the pivot, then moved by the offset. The ramp shrinks as
// text grows: effective scale 2 with border 4 gives doffset 1 / (2 * 2 * 4) = 0.0625, and the 1e-6
// floors prevent division by zero. Weight 1 lowers the threshold from 0.5 to 0.4, which thickens
// strokes. The derivatives must stay ahead of the early returns, since WGSL wants them in uniform
// control flow. Samples name their level explicitly, so they may follow those returns.
inline constexpr const char* kFunctions = R"(
struct VertexInput {
  @location(0) position: vec2<f32>,
  @location(1) tex_coord: vec2<f32>,
  @location(2) scale: f32,
  @location(3) sdf_border: f32,
  @location(4) color: vec4<f32>,
  @location(5) element_id: u32,
  @location(6) weight: f32,
}

struct VertexOutput {
  @builtin(position) clip: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) color: vec4<f32>,
  @location(2) doffset: f32,
  @location(3) subpixel_offset: f32,
  @location(4) weight: f32,
}

@vertex
fn vs_main(in: VertexInput) -> VertexOutput {
  let t = load_element_transform(in.element_id);
  let effective_scale = max(in.scale * max(abs(t.scale.x), abs(t.scale.y)) * camera.zoom, 1e-6);
  let q = t.scale * (in.position - t.pivot);
  let c = cos(t.rotation);
  let s = sin(t.rotation);
  let p = vec2<f32>(q.x * c + q.y * s, -q.x * s + q.y * c) + t.pivot + t.offset;
  var out: VertexOutput;
  out.clip = camera.view_proj * u.transform * vec4<f32>(p, 0.0, 1.0);
  // The rectangles are in texels of the face's own atlas.
  out.uv = in.tex_coord / u.sdf_tex_size;
  out.color = in.color;
  out.doffset = 1.0 / (2.0 * effective_scale * max(in.sdf_border, 1e-6));
  out.subpixel_offset = 0.3333 / effective_scale;
  out.weight = in.weight;
  return out;
}

fn distance_at(uv: vec2<f32>) -> f32 {
  return textureSampleLevel(atlas_tex, atlas_sampler, uv, 0.0).r;
}

fn coverage(d: f32, ramp: f32, h: f32, w: f32, vgrad: f32, threshold: f32) -> f32 {
  let hd = mix(ramp * h, ramp * w, vgrad);
  let rd = mix(ramp, hd, u.hint_amount);
  let alpha = smoothstep(threshold - rd, threshold + rd, d);
  return pow(alpha, 1.0 + 0.2 * vgrad * u.hint_amount);
}

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
  let texel = 1.0 / u.sdf_tex_size;
  let footprint = length(dpdx(in.uv) + dpdy(in.uv)) * 0.5;
  let adaptive = footprint * u.sdf_tex_size.x * 0.08;
  let ramp = max(in.doffset, adaptive * 0.5) * u.softness;
  let threshold = 0.5 - in.weight * 0.1;
  let subpixel = u.subpixel_amount > 0.0;
  let h = select(1.1, 0.5, subpixel);
  let w = 0.6;
  let d = distance_at(in.uv);
  let step = vec2<f32>(in.subpixel_offset * texel.x, 0.0);
  var left = d;
  var right = d;
  if (subpixel) {
    left = distance_at(in.uv - step);
    right = distance_at(in.uv + step);
  }
  // Most of a glyph's quad lies wholly outside or inside its outline, where every sample is
  // beyond the widest ramp the stroke direction could give: the coverage is exactly 0 or 1
  // there, and the stroke direction's samples are not needed.
  let reach = max(mix(ramp, ramp * h, u.hint_amount), mix(ramp, ramp * w, u.hint_amount));
  if (max(max(left, right), d) <= threshold - reach) {
    return vec4<f32>(in.color.rgb, in.color.a * 0.0);
  }
  if (min(min(left, right), d) >= threshold + reach) {
    return vec4<f32>(in.color.rgb, in.color.a * 1.0);
  }
  let north = distance_at(in.uv - vec2<f32>(0.0, texel.y));
  let east = distance_at(in.uv + vec2<f32>(texel.x, 0.0));
  var g = vec2<f32>(east - d, north - d);
  g = g / max(length(g), 1.0 / 128.0);
  let vgrad = abs(g.y);
  var alpha = coverage(d, ramp, h, w, vgrad, threshold);
  if (subpixel) {
    alpha = (coverage(left, ramp, h, w, vgrad, threshold) + alpha + coverage(right, ramp, h, w, vgrad, threshold)) /
            3.0;
  }
  return vec4<f32>(in.color.rgb, in.color.a * alpha);
}
)";

}  // namespace varkel_plugin_text_element::sdf_renderer::wgsl
