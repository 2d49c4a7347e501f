#pragma once
// A page's triangles placed by the page-to-world transform; strokes narrower than 1.2 pixels
// are widened to it and faded by as much.
#include <string_view>

namespace varkel_plugin_pdf::renderer::mesh_pass::wgsl {

// Follows the camera record's declaration.
inline constexpr std::string_view kShader = R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct MeshUniform {
  affine_ab: vec2<f32>,
  affine_cd: vec2<f32>,
  affine_t: vec2<f32>,
  _padding: vec2<f32>,
}

@group(1) @binding(0) var<uniform> mesh: MeshUniform;

const MIN_HALF_PX: f32 = 0.6;

struct VertexInput {
  @location(0) position: vec2<f32>,
  @location(1) color: vec4<f32>,
  @location(2) offset: vec2<f32>,
}

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) color: vec4<f32>,
}

@vertex
fn vs_main(in: VertexInput) -> VertexOutput {
  let centre = mesh.affine_ab * in.position.x + mesh.affine_cd * in.position.y + mesh.affine_t;
  var offset = mesh.affine_ab * in.offset.x + mesh.affine_cd * in.offset.y;
  var alpha = in.color.a;
  let pixels = length(offset) * max(camera.zoom, 1e-6);
  if (pixels > 1e-6 && pixels < MIN_HALF_PX) {
    offset = offset * (MIN_HALF_PX / pixels);
    alpha = alpha * (pixels / MIN_HALF_PX);
  }
  var out: VertexOutput;
  out.position = camera.view_proj * vec4<f32>(centre + offset, 0.0, 1.0);
  out.color = vec4<f32>(in.color.rgb * alpha, alpha);
  return out;
}

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
  return in.color;
}
)";

}  // namespace varkel_plugin_pdf::renderer::mesh_pass::wgsl
