/*
 * Paints a whole player card in one fragment stage, from the card's uniform and the pixel's uv,
 * with no texture. fs_main derives the geometry in world units, then a signed distance to each
 * shape, turns the distances into coverages with cov, and lays the colours over one another from
 * the background up to the thumb. AudioPlugin::init joins the text to the shared distance
 * functions.
 */
#pragma once
// The player card's fragment stage, drawn from its uniform alone: the rounded white card and
// its hairline, the accent button with a play triangle or pause bars, and the progress bar's
// track, fill and thumb, each edge about one pixel wide at any zoom.
namespace varkel_plugin_audio_element::renderer {

// The shares 0.06, 0.058, 0.014 and 0.05 of the width repeat those in card_layout and must change
// with them, or the drawn button and bar drift from their hit targets: a card 300 × 95.18 has its
// bar centred at y = 72.98 in both. The struct must keep the field order and 64 bytes of the C++
// AudioUniform; _pad0 completes the first 32 bytes, so accent starts on a 16-byte boundary. cov
// gives 0.5 on an edge, and its 0.0001 prevents a division by zero.
inline constexpr const char* kAudioShaderWgsl = R"(
struct AudioUniform {
  world_pos: vec2<f32>,
  world_size: vec2<f32>,
  rotation: f32,
  is_playing: f32,
  progress: f32,
  _pad0: f32,
  accent: vec4<f32>,
  bg: vec4<f32>,
}

@group(1) @binding(0) var<uniform> card: AudioUniform;

fn cov(d: f32) -> f32 {
  return clamp(0.5 - d / (0.7 * fwidth(d) + 0.0001), 0.0, 1.0);
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
  let w = card.world_size.x;
  let h = card.world_size.y;
  let p = in.uv * card.world_size;
  let pad = 0.06 * w;
  let r = 0.058 * w;
  let bar_half = 0.014 * w;
  let bar_y = h - pad - bar_half;
  let content_bottom = bar_y - bar_half - 0.05 * w;
  let button = vec2(pad + r, (pad + content_bottom) * 0.5);

  // Every distance before any branch: the derivatives need uniform control flow.
  let d_card = sd_round_box(p - vec2(w, h) * 0.5, vec2(w, h) * 0.5, 0.05 * w);
  let t = max(0.005 * w, 0.75);
  let d_hair = max(d_card, -t - d_card);
  let d_button = length(p - button) - r;
  let q = (p - button) / r;
  let d_pause = min(sd_round_box(q - vec2(-0.26, 0.0), vec2(0.16, 0.42), 0.05),
                    sd_round_box(q - vec2(0.26, 0.0), vec2(0.16, 0.42), 0.05)) * r;
  let d_play = sd_triangle(q, vec2(-0.30, -0.46), vec2(-0.30, 0.46), vec2(0.52, 0.0)) * r;
  let d_track = sd_round_box(p - vec2(w * 0.5, bar_y), vec2(w * 0.5 - pad, bar_half), bar_half);
  let x1 = pad + (w - 2.0 * pad) * clamp(card.progress, 0.0, 1.0);
  let d_fill = sd_round_box(p - vec2((pad + x1) * 0.5, bar_y), vec2((x1 - pad) * 0.5, bar_half), bar_half);
  let thumb_r = 1.35 * bar_half;
  let d_thumb = length(p - vec2(x1, bar_y)) - thumb_r;
  let c_card = cov(d_card);
  let c_hair = cov(d_hair);
  let c_button = cov(d_button);
  let c_pause = cov(d_pause);
  let c_play = cov(d_play);
  let c_track = cov(d_track);
  let c_fill = cov(d_fill);
  let c_thumb = cov(d_thumb);
  let c_ring = cov(abs(d_thumb) - 0.42 * thumb_r);

  var c = vec4(0.0);
  c = over(vec4(card.bg.rgb, card.bg.a * c_card), c);
  c = over(vec4(0.0, 0.0, 0.0, 0.08 * c_hair), c);
  c = over(vec4(card.accent.rgb, card.accent.a * c_button), c);
  if (card.is_playing > 0.5) {
    c = over(vec4(1.0, 1.0, 1.0, c_pause), c);
  } else {
    c = over(vec4(1.0, 1.0, 1.0, c_play), c);
  }
  if (w - pad > pad) {
    c = over(vec4(0.86, 0.87, 0.92, c_track), c);
    if (x1 > pad + 0.5) {
      c = over(vec4(card.accent.rgb, card.accent.a * c_fill), c);
    }
    c = over(vec4(1.0, 1.0, 1.0, c_thumb), c);
    c = over(vec4(card.accent.rgb, card.accent.a * c_ring), c);
  }
  return c;
}
)";

}  // namespace varkel_plugin_audio_element::renderer
