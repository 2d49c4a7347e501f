#pragma once
// One skeleton bar per instance: placed by the page's world transform, enlarged to at least
// 1.25 pixels with its ink spread over the enlargement, its edges antialiased.
#include <string_view>

namespace varkel_plugin_pdf::renderer::bar_pass::wgsl {

// Follows the camera record's declaration.
inline constexpr std::string_view kShader = R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct BarUniform {
  affine_ab: vec2<f32>,
  affine_cd: vec2<f32>,
  affine_t: vec2<f32>,
  padding: vec2<f32>,
  color: vec4<f32>,
}

@group(1) @binding(0) var<uniform> bars: BarUniform;

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) @interpolate(flat) ink: f32,
}

@vertex
fn vs_main(@builtin(vertex_index) vertex: u32, @location(0) rect: vec4<f32>) -> VertexOutput {
  var corners = array<vec2<f32>, 6>(vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 0.0), vec2<f32>(1.0, 1.0),
                                    vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 1.0), vec2<f32>(0.0, 1.0));
  let corner = corners[vertex];
  let origin = bars.affine_t + bars.affine_ab * rect.x + bars.affine_cd * rect.y;
  let basis_x = bars.affine_ab * (rect.z - rect.x);
  let basis_y = bars.affine_cd * (rect.w - rect.y);
  let size = vec2<f32>(length(basis_x), length(basis_y)) * max(camera.zoom, 1e-6);
  let stretch = max(vec2<f32>(1.0), 1.25 / max(size, vec2<f32>(1e-6)));
  let point = origin + 0.5 * (basis_x + basis_y) + basis_x * stretch.x * (corner.x - 0.5) +
              basis_y * stretch.y * (corner.y - 0.5);
  var out: VertexOutput;
  out.position = camera.view_proj * vec4<f32>(point, 0.0, 1.0);
  out.uv = corner;
  out.ink = 1.0 / (stretch.x * stretch.y);
  return out;
}

fn edge_coverage(t: f32) -> f32 {
  return clamp(min(t, 1.0 - t) / max(fwidth(t), 1e-5) + 0.5, 0.0, 1.0);
}

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
  return bars.color * (edge_coverage(in.uv.x) * edge_coverage(in.uv.y) * in.ink);
}
)";

}  // namespace varkel_plugin_pdf::renderer::bar_pass::wgsl
