#pragma once
// The image quad's fragment stage: the shown part of the picture, masked to rounded corners
// with an edge one pixel soft.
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

@group(1) @binding(0) var<uniform> card: ImageUniform;

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
  var colour = textureSample(card_texture, card_sampler, card.uv_origin + in.uv * card.uv_size);
  let p = (in.uv - vec2(0.5)) * card.world_size;
  // A mirrored quad has a negative size: the box is as large either way.
  let d = sd_round_box(p, abs(card.world_size) * 0.5, card.corner_radius);
  let w = max(fwidth(d), 0.0001);
  if (card.corner_radius > 0.0) {
    colour.a = colour.a * (1.0 - smoothstep(-w, w, d));
  }
  return colour;
}
)";

}  // namespace varkel_plugin_image_element::renderer
