#pragma once
// The image quad: placed and rotated in the vertex stage, masked to rounded corners in the
// fragment stage with an edge one pixel soft.
namespace varkel_plugin_image_element::renderer {

inline constexpr const char* kImageShaderWgsl = R"(
struct ImageUniform {
  world_pos: vec2<f32>,
  world_size: vec2<f32>,
  rotation: f32,
  corner_radius: f32,
  uv_origin: vec2<f32>,
  uv_size: vec2<f32>,
  _pad0: f32,
  _pad1: f32,
}

@group(0) @binding(0) var<uniform> camera: CameraUniform;
@group(1) @binding(0) var<uniform> image: ImageUniform;
@group(1) @binding(1) var image_texture: texture_2d<f32>;
@group(1) @binding(2) var image_sampler: sampler;

struct VertexOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
}

@vertex
fn vs_main(@location(0) corner: vec2<f32>, @location(1) uv: vec2<f32>) -> VertexOut {
  var out: VertexOut;
  let point = quad_world_point(corner, image.world_pos, image.world_size, image.rotation);
  out.position = camera.view_proj * vec4(point, 0.0, 1.0);
  out.uv = uv;
  return out;
}

fn sd_rounded_box(p: vec2<f32>, half: vec2<f32>, r: f32) -> f32 {
  let q = abs(p) - half + vec2(r);
  return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - r;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
  var colour = textureSample(image_texture, image_sampler, image.uv_origin + in.uv * image.uv_size);
  let p = (in.uv - vec2(0.5)) * image.world_size;
  // A mirrored quad has a negative size: the box is as large either way.
  let d = sd_rounded_box(p, abs(image.world_size) * 0.5, image.corner_radius);
  let w = max(fwidth(d), 0.0001);
  if (image.corner_radius > 0.0) {
    colour.a = colour.a * (1.0 - smoothstep(-w, w, d));
  }
  return colour;
}
)";

}  // namespace varkel_plugin_image_element::renderer
