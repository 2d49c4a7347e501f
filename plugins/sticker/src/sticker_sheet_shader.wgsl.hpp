/*
 * Draws the top sheet of a stack in one quad and shapes it entirely in the fragment stage, from a
 * size and a curl between 0 and 1. The vertex stage scales, pads and turns the quad, and hands on
 * the unrotated position, so the cutting, folding and shading work in the sheet's own frame, with
 * y growing downward. There the main curve cuts the bottom, the fold line is derived from that
 * curve and the flap from both, so a change to the main curve moves all three. The gradient is
 * laid first, then the band over it, then the flap, all with premultiplied alpha.
 */
#pragma once
// The top sheet of a sticker stack: a card whose bottom edge curves up toward the right, with
// a darker underside band along it, and a flap that peels up at the bottom-right corner as the
// curl nears 1. The WGSL follows the shared camera block.
namespace varkel_plugin_sticker::plugin::wgsl {

inline constexpr const char* kStickerSheetShader = R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct VertexIn {
  @location(0) corner: vec2<f32>,
  @location(1) position: vec2<f32>,
  @location(2) scale: vec2<f32>,
  @location(3) size: vec2<f32>,
  @location(4) rotation: f32,
  @location(5) curl: f32,
  @location(6) color_start: vec4<f32>,
  @location(7) color_end: vec4<f32>,
}

struct VertexOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) local: vec2<f32>,
  @location(1) scaled_size: vec2<f32>,
  @location(2) curl: f32,
  @location(3) color_start: vec4<f32>,
  @location(4) color_end: vec4<f32>,
}

const PI: f32 = 3.14159265;
const FLAP_ANCHOR: f32 = 0.57;

@vertex
fn vs_main(in: VertexIn) -> VertexOut {
  let corner = in.corner * 2.0;
  let scaled = in.size * in.scale;
  // Room for the anti-aliased edge: 1.5 screen pixels.
  let margin = 1.5 / max(camera.zoom, 0.001);
  let extension = vec2<f32>(1.0) + vec2<f32>(margin) / max(scaled, vec2<f32>(0.001));
  let local = corner * scaled * extension / 2.0;
  let c = cos(in.rotation);
  let s = sin(in.rotation);
  let turned = vec2<f32>(local.x * c - local.y * s, local.x * s + local.y * c);
  var out: VertexOut;
  out.clip = camera.view_proj * vec4<f32>(turned + in.position, 0.0, 1.0);
  out.local = local;
  out.scaled_size = scaled;
  out.curl = in.curl;
  out.color_start = in.color_start;
  out.color_end = in.color_end;
  return out;
}

// The edge the sheet's body is cut to, at t across the width.
fn main_curve(t: f32, hs: vec2<f32>, curl: f32) -> f32 {
  return hs.y - 0.135 * hs.y - hs.y * (0.110 + 0.035 * curl) * pow(t, 1.16)
      + hs.y * (0.018 + 0.014 * curl) * sin(t * PI / 2.0);
}

// Where the sheet folds under; the underside band lies between it and the main curve.
fn fold_line(t: f32, hs: vec2<f32>, curl: f32, h: f32) -> f32 {
  return main_curve(t, hs, curl) - hs.y * (0.160 - 0.026 * t)
      - hs.y * (0.012 + 0.095 * h) * pow(smoothstep(0.0, 1.0, t), 1.08)
      - 0.010 * hs.y * h * smoothstep(0.72, 1.0, t)
      + 0.008 * hs.y * h * sin(t * PI / 2.0);
}

// The upper edge of the peeled flap: the main curve left of the anchor, then straight to a
// raised apex near the right edge and down to the edge.
fn flap_edge(t: f32, hs: vec2<f32>, curl: f32, h: f32) -> f32 {
  let apex = mix(0.985, 0.95, h);
  let at_anchor = fold_line(FLAP_ANCHOR, hs, curl, h);
  let at_apex = fold_line(apex, hs, curl, h) - 0.22 * hs.y * h;
  let at_edge = fold_line(1.0, hs, curl, h) - 0.010 * hs.y * h;
  var edge = main_curve(t, hs, curl);
  if (t >= FLAP_ANCHOR && t < apex) {
    edge = mix(at_anchor, at_apex, (t - FLAP_ANCHOR) / max(apex - FLAP_ANCHOR, 0.001));
  } else if (t >= apex) {
    edge = mix(at_apex, at_edge, (t - apex) / max(1.0 - apex, 0.001));
  }
  let weight = h * smoothstep(FLAP_ANCHOR - 0.003, FLAP_ANCHOR + 0.008, t);
  return mix(main_curve(t, hs, curl), edge, weight);
}

// Negative inside: a box that widens a little toward the bottom, cut by the main curve.
fn silhouette(p: vec2<f32>, hs: vec2<f32>, curl: f32, t: f32) -> f32 {
  let v = clamp((p.y + hs.y) / max(2.0 * hs.y, 0.001), 0.0, 1.0);
  let half_size = vec2<f32>(hs.x + 0.010 * hs.x * pow(v, 2.10), hs.y);
  let q = abs(p) - half_size;
  let box = length(max(q, vec2<f32>(0.0))) + min(max(q.x, q.y), 0.0);
  return max(box, p.y - main_curve(t, hs, curl));
}

fn premultiplied(c: vec4<f32>) -> vec4<f32> {
  return vec4<f32>(c.rgb * c.a, c.a);
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
  let hs = in.scaled_size / 2.0;
  let p = in.local;
  let t = clamp((p.x + hs.x) / max(2.0 * hs.x, 0.001), 0.0, 1.0);
  let h = smoothstep(0.90, 1.0, in.curl);
  let distance = silhouette(p, hs, in.curl, t);
  let aa = max(fwidth(distance) * 0.75, 0.0005);
  let coverage = 1.0 - smoothstep(-aa, aa, distance);

  let direction = vec2<f32>(cos(1.05), sin(1.05));
  let g = clamp(dot(p / max(hs, vec2<f32>(0.001)), direction) * 0.5 + 0.5, 0.0, 1.0);
  let base = mix(in.color_start, in.color_end, g);
  var colour = premultiplied(base) * coverage;

  let curve = main_curve(t, hs, in.curl);
  let seam = fold_line(t, hs, in.curl, h);
  let band_mask = smoothstep(-aa, aa, p.y - seam) * (1.0 - smoothstep(-aa, aa, p.y - (curve + 0.012 * hs.y)))
      * coverage;
  let u = clamp((p.y - seam) / max(curve - seam, 0.001), 0.0, 1.0);
  let band_fade = pow(1.0 - u, 0.72);
  let band_tint = mix(base, vec4<f32>(0.84 * base.r, 0.74 * base.g, 0.34 * base.b, base.a), 0.24 + 0.12 * t);
  let band = mix(band_tint, vec4<f32>(0.78 * band_tint.r, 0.72 * band_tint.g, 0.50 * band_tint.b, band_tint.a),
                 0.42 * band_fade);
  colour = mix(colour, premultiplied(band) * (0.38 + 0.20 * band_fade), band_mask);

  let flap = flap_edge(t, hs, in.curl, h);
  let flap_mask = smoothstep(-aa, aa, p.y - flap) * (1.0 - smoothstep(-aa, aa, p.y - (seam + 0.008 * hs.y)))
      * coverage;
  let f = clamp((p.y - flap) / max(seam - flap, 0.001), 0.0, 1.0);
  let flap_fade = pow(f, 0.72);
  let flap_tint = mix(base, vec4<f32>(0.88 * base.r, 0.78 * base.g, 0.38 * base.b, base.a), 0.34 + 0.10 * t);
  let flap_colour = mix(flap_tint,
                        vec4<f32>(0.82 * flap_tint.r, 0.76 * flap_tint.g, 0.54 * flap_tint.b, flap_tint.a),
                        0.22 * flap_fade);
  colour = mix(colour, premultiplied(flap_colour) * (0.86 + 0.14 * flap_fade), flap_mask);

  if (colour.a < 0.001) {
    discard;
  }
  return colour;
}
)";

}  // namespace varkel_plugin_sticker::plugin::wgsl
