#pragma once
// The shader of a textured icon placed in screen pixels, shared by the overlay's rotate handle
// and the link badges' favicons. Group 0 holds the including shader's `camera` uniform at
// binding 0 (it must declare `viewport_size`), the texture at 1 and the sampler at 2; each
// instance gives the icon's rectangle at locations 2 and 3.
namespace varkel_renderer::screen_icon {

inline constexpr const char* kScreenIconWgsl = R"(
@group(0) @binding(1) var icon_texture: texture_2d<f32>;
@group(0) @binding(2) var icon_sampler: sampler;

struct VertexOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
}

@vertex
fn vs_main(@location(0) position: vec2<f32>, @location(1) uv: vec2<f32>, @location(2) rect_min: vec2<f32>,
           @location(3) rect_max: vec2<f32>) -> VertexOut {
  let p = mix(rect_min, rect_max, position);
  var out: VertexOut;
  out.position = vec4(p.x / camera.viewport_size.x * 2.0 - 1.0, 1.0 - p.y / camera.viewport_size.y * 2.0, 0.0, 1.0);
  out.uv = uv;
  return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
  let texel = textureSample(icon_texture, icon_sampler, in.uv);
  return vec4(texel.rgb * texel.a, texel.a);
}
)";

}  // namespace varkel_renderer::screen_icon
