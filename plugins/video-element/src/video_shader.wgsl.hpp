#pragma once
// The video card: the poster quad placed and rotated in the vertex stage; in the fragment
// stage the duration pill, the play disc and its triangle composited over the poster from
// signed distances, each edge about one screen pixel soft.
namespace varkel_plugin_video_element::renderer {

inline constexpr const char* kVideoShaderWgsl = R"(
struct VideoUniform {
  world_pos: vec2<f32>,
  world_size: vec2<f32>,
  rotation: f32,
  is_playing: f32,
  _pad0: f32,
  _pad1: f32,
}

@group(0) @binding(0) var<uniform> camera: CameraUniform;
@group(1) @binding(0) var<uniform> video: VideoUniform;
@group(1) @binding(1) var poster_texture: texture_2d<f32>;
@group(1) @binding(2) var poster_sampler: sampler;

struct VertexOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
}

@vertex
fn vs_main(@location(0) corner: vec2<f32>, @location(1) uv: vec2<f32>) -> VertexOut {
  var out: VertexOut;
  let point = quad_world_point(corner, video.world_pos, video.world_size, video.rotation);
  out.position = camera.view_proj * vec4(point, 0.0, 1.0);
  out.uv = uv;
  return out;
}

fn sd_round_rect(p: vec2<f32>, e: vec2<f32>, r: f32) -> f32 {
  let q = abs(p) - e + vec2(r, r);
  return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
}

fn over(src: vec4<f32>, dst: vec4<f32>) -> vec4<f32> {
  let a = src.a + dst.a * (1.0 - src.a);
  if (a <= 0.0) {
    return vec4(0.0);
  }
  let rgb = (src.rgb * src.a + dst.rgb * dst.a * (1.0 - src.a)) / a;
  return vec4(rgb, a);
}

fn coverage(d: f32, aa: f32) -> f32 {
  return 1.0 - smoothstep(-aa, aa, d);
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
  // Sampled before any branch: the level of detail needs uniform control flow.
  var colour = vec4(textureSample(poster_texture, poster_sampler, in.uv).rgb, 1.0);
  if (video.is_playing > 0.5) {
    return colour;
  }
  let w = video.world_size.x;
  let h = video.world_size.y;
  let p = (in.uv - vec2(0.5)) * video.world_size;
  let n = min(w, h);
  let aa = max(n, 1.0) / max(camera.zoom * n, 1.0);

  let b = min(max(0.11 * h, 1.0), h);
  let margin = 0.05 * h;
  let pill_centre = vec2(w / 2.0 - margin - 1.15 * b, h / 2.0 - margin - b / 2.0);
  let pill = sd_round_rect(p - pill_centre, vec2(1.15 * b, b / 2.0), 0.32 * b);
  colour = over(vec4(0.0, 0.0, 0.0, 0.55 * coverage(pill, aa)), colour);

  let r = 0.14 * n;
  colour = over(vec4(0.0, 0.0, 0.0, 0.45 * coverage(length(p) - r, aa)), colour);

  let x0 = -0.40 * r;
  let x1 = 0.55 * r;
  let t = clamp((p.x - x0) / (x1 - x0), 0.0, 1.0);
  let e = 0.50 * r * (1.0 - t);
  let triangle = (1.0 - smoothstep(-aa, aa, p.x - x1)) * smoothstep(-aa, aa, p.x - x0) *
                 (1.0 - smoothstep(e - aa, e + aa, abs(p.y)));
  colour = over(vec4(1.0, 1.0, 1.0, triangle), colour);
  return vec4(colour.rgb, 1.0);
}
)";

}  // namespace varkel_plugin_video_element::renderer
