/*
 * Holds the WGSL that shades a video card. While is_playing is above 0.5 the poster is returned
 * bare; otherwise the shapes are laid on one after another, the triangle last so that it lies over
 * the disc.
 */
#pragma once
// The video card's fragment stage: the duration pill, the play disc and its triangle
// composited over the poster from signed distances, each edge about one screen pixel soft.
namespace varkel_plugin_video_element::renderer {

// Distances are in world units from the card's centre, so aa is one screen pixel in world units:
// 0.5 at zoom 2 for a card of ordinary size. With n = 180, r is 25.2 and the triangle runs from x
// = -10.08 to 13.86, its half-height e falling from 12.6 to 0. The pads bring the uniform to 32
// bytes, which the buffer bound to it has to match.
inline constexpr const char* kVideoShaderWgsl = R"(
struct VideoUniform {
  world_pos: vec2<f32>,
  world_size: vec2<f32>,
  rotation: f32,
  is_playing: f32,
  _pad0: f32,
  _pad1: f32,
}

@group(1) @binding(0) var<uniform> card: VideoUniform;

fn coverage(d: f32, aa: f32) -> f32 {
  return 1.0 - smoothstep(-aa, aa, d);
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
  // Sampled before any branch: the level of detail needs uniform control flow.
  var colour = vec4(textureSample(card_texture, card_sampler, in.uv).rgb, 1.0);
  if (card.is_playing > 0.5) {
    return colour;
  }
  let w = card.world_size.x;
  let h = card.world_size.y;
  let p = (in.uv - vec2(0.5)) * card.world_size;
  let n = min(w, h);
  let aa = max(n, 1.0) / max(camera.zoom * n, 1.0);

  let b = min(max(0.11 * h, 1.0), h);
  let margin = 0.05 * h;
  let pill_centre = vec2(w / 2.0 - margin - 1.15 * b, h / 2.0 - margin - b / 2.0);
  let pill = sd_round_box(p - pill_centre, vec2(1.15 * b, b / 2.0), 0.32 * b);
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
