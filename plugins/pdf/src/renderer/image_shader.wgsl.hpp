#pragma once
// One textured quad: placed by its world transform, clipped to a parallelogram.
#include <string_view>

namespace varkel_plugin_pdf::renderer::image_pass::wgsl {

// Follows the camera record's declaration.
inline constexpr std::string_view kShader = R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct ImageUniform {
  affine_ab: vec2<f32>,
  affine_cd: vec2<f32>,
  affine_t: vec2<f32>,
  quad_size: vec2<f32>,
  clip_o: vec2<f32>,
  clip_e1: vec2<f32>,
  clip_e2: vec2<f32>,
  clip_on: f32,
  padding: f32,
}

@group(1) @binding(0) var<uniform> image: ImageUniform;
@group(1) @binding(1) var image_texture: texture_2d<f32>;
@group(1) @binding(2) var image_sampler: sampler;

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) clip: vec2<f32>,
}

@vertex
fn vs_main(@builtin(vertex_index) vertex: u32, @location(0) compat: f32) -> VertexOutput {
  var corners = array<vec2<f32>, 6>(vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 0.0), vec2<f32>(1.0, 1.0),
                                    vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 1.0), vec2<f32>(0.0, 1.0));
  let corner = corners[vertex] + vec2<f32>(compat, 0.0);
  let basis_x = image.affine_ab * image.quad_size.x;
  let basis_y = image.affine_cd * image.quad_size.y;
  let point = image.affine_t + 0.5 * (basis_x + basis_y) + basis_x * (corner.x - 0.5) + basis_y * (corner.y - 0.5);
  var out: VertexOutput;
  out.position = camera.view_proj * vec4<f32>(point, 0.0, 1.0);
  out.uv = corner;
  out.clip = vec2<f32>(0.5);
  if (image.clip_on > 0.5) {
    let d = point - image.clip_o;
    out.clip = vec2<f32>(dot(d, image.clip_e1) / max(dot(image.clip_e1, image.clip_e1), 1e-6),
                         dot(d, image.clip_e2) / max(dot(image.clip_e2, image.clip_e2), 1e-6));
  }
  return out;
}

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
  let colour = textureSample(image_texture, image_sampler, in.uv);
  if (any(in.clip < vec2<f32>(0.0)) || any(in.clip > vec2<f32>(1.0))) {
    discard;
  }
  return colour;
}
)";

}  // namespace varkel_plugin_pdf::renderer::image_pass::wgsl
