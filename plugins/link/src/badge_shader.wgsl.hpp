/*
 * Holds the WGSL text that the link renderer joins into its shader modules. The camera block is a
 * chunk of its own because the badge shader and the favicon shader both put it in front of their
 * code. Its fields must match the uniform struct that the renderer writes, which is 16 bytes: two
 * floats of viewport, the zoom and one of padding.
 */
#pragma once
// The badge card and its arrows, drawn from signed distances in screen pixels.
namespace varkel_plugin_link::render {

// The plugin's own camera block: only the viewport places badges.
inline constexpr const char* kLinkCameraWgsl = R"(
struct LinkCamera {
  viewport_size: vec2<f32>,
  zoom: f32,
  _padding: f32,
}
@group(0) @binding(0) var<uniform> camera: LinkCamera;
)";

// Needs the camera chunk and a chunk that defines sd_triangle in the same module. For a 24-pixel
// badge the quad is 24 + 2 * 6 = 36 pixels wide, so uv runs from -0.25 to 1.25 and p from -18 to
// 18 around the centre. There s is 12, the corner radius 2.64 and the arrow's half stroke 0.84. A
// badge_type below 0.5 draws a level arrow, below 1.5 a diagonal one, and from there on a bare
// card. The colour leaves multiplied by alpha, so the pipeline's blending has to expect that.
inline constexpr const char* kBadgeWgsl = R"(
struct BadgeOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) @interpolate(flat) badge_type: f32,
  @location(2) @interpolate(flat) size: vec2<f32>,
}

// The card is drawn 6 pixels beyond the body on every side, room for its shadow.
const kMargin = 6.0;

@vertex
fn vs_main(@location(0) position: vec2<f32>, @location(1) uv: vec2<f32>, @location(2) rect_min: vec2<f32>,
           @location(3) rect_max: vec2<f32>, @location(4) badge_type: f32) -> BadgeOut {
  let size = rect_max - rect_min;
  let screen = (rect_min - vec2(kMargin)) + position * (size + vec2(2.0 * kMargin));
  var out: BadgeOut;
  out.position = vec4(screen.x / camera.viewport_size.x * 2.0 - 1.0, 1.0 - screen.y / camera.viewport_size.y * 2.0,
                      0.0001, 1.0);
  out.uv = (screen - rect_min) / size;
  out.badge_type = badge_type;
  out.size = size;
  return out;
}

fn rounded_box(q: vec2<f32>, half: vec2<f32>, r: f32) -> f32 {
  let d = abs(q) - half + vec2(r);
  return length(max(d, vec2(0.0))) + min(max(d.x, d.y), 0.0) - r;
}

fn segment_distance(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>) -> f32 {
  let pa = p - a;
  let ba = b - a;
  return length(pa - ba * clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0));
}

fn arrow(p: vec2<f32>, tail: vec2<f32>, tip: vec2<f32>, h: f32, a: vec2<f32>, b: vec2<f32>, c: vec2<f32>) -> f32 {
  let stroke = 1.0 - smoothstep(h - 0.5, h + 0.5, segment_distance(p, tail, tip));
  let head = 1.0 - smoothstep(-0.5, 0.5, sd_triangle(p, a, b, c));
  return max(stroke, head);
}

@fragment
fn fs_main(in: BadgeOut) -> @location(0) vec4<f32> {
  let p = (in.uv - vec2(0.5)) * in.size;
  let half = in.size * 0.5;
  let r = 0.22 * min(half.x, half.y);
  let shadow = (1.0 - smoothstep(-1.5, 4.0, rounded_box(p - vec2(0.0, 1.0), half, r))) * 0.2;
  let d = rounded_box(p, half, r);
  let bg = 1.0 - smoothstep(-0.5, 0.5, d);
  let border = bg * (1.0 - smoothstep(0.8, 1.3, abs(d)));
  let s = min(half.x, half.y);
  let h = 0.07 * s;
  var icon = 0.0;
  if (in.badge_type < 0.5) {
    icon = arrow(p, vec2(-0.55 * s, 0.0), vec2(0.165 * s, 0.0), h, vec2(0.55 * s, 0.0), vec2(0.0275 * s, -0.35 * s),
                 vec2(0.0275 * s, 0.35 * s));
  } else if (in.badge_type < 1.5) {
    icon = arrow(p, vec2(-0.4 * s, 0.4 * s), vec2(0.35 * s, -0.35 * s), h, vec2(0.42 * s, -0.42 * s),
                 vec2(0.42 * s, -0.05 * s), vec2(0.05 * s, -0.42 * s));
  }
  icon = icon * bg;
  var colour = mix(vec3(0.0), vec3(1.0), bg);
  let alpha = max(shadow, bg);
  colour = mix(colour, vec3(0.85), border * 0.4);
  colour = mix(colour, vec3(0.235, 0.471, 0.957), icon);
  if (alpha < 0.002) {
    discard;
  }
  return vec4(colour * alpha, alpha);
}
)";

}  // namespace varkel_plugin_link::render
