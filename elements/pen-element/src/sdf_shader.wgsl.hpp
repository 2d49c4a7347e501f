/*
 * Builds ink-stroke shaders from WGSL text pieces that are joined into modules. A stroke module
 * takes the stroke record, one of the two binding blocks, the shared quad and cell helpers, and a
 * vertex and fragment stage of the same pen kind; it also needs a CameraUniform type with
 * view_proj and zoom. The vertex stage spreads a slot's box into six corners and hands the world
 * position and slot on. The fragment stage selects that slot again, finds the grid cell under the
 * pixel, measures the distance to the segments listed there and turns the nearest one into alpha.
 * The stencil clear is a complete module by itself.
 */
#pragma once
// The signed-distance shaders of ink strokes: the camera, one binding block (storage
// buffers, or 2048-wide data textures where storage is unavailable) holding the stroke
// table and the shared arrays, the vertex stage, and the pen's or the highlighter's
// fragment stage.
namespace varkel_plugin_pen_element::sdf_renderer::wgsl {

// A slot fills five vec4<u32> entries of the table, so slot 3 starts at entry 15 and its bases sit
// in entry 19. Floats travel as raw bits and bitcast restores them, so whoever fills the table
// must keep this exact word order: box, colour, then thickness, count and grid origin, then cell
// size, grid width, grid height and padding. Private variables start zeroed in every shader
// invocation and do not pass from vertex to fragment stage; select_stroke must therefore run in
// both, before anything reads stroke_info or stroke_bases.
inline constexpr const char* kStrokeInfo = R"(
struct StrokeInfo {
  bbox_min: vec2<f32>,
  bbox_max: vec2<f32>,
  color: vec4<f32>,
  thickness: f32,
  segment_count: u32,
  grid_origin: vec2<f32>,
  cell_size: f32,
  grid_width: u32,
  grid_height: u32,
  _pad: f32,
}
@group(0) @binding(0) var<uniform> camera: CameraUniform;
// The slot being drawn: its uniform, and where its segments, cell offsets and cell entries
// start in the shared arrays (x, y, z).
var<private> stroke_info: StrokeInfo;
var<private> stroke_bases: vec4<u32>;
fn select_stroke(slot: u32) {
  let w0 = load_table(5u * slot);
  let w1 = load_table(5u * slot + 1u);
  let w2 = load_table(5u * slot + 2u);
  let w3 = load_table(5u * slot + 3u);
  stroke_info = StrokeInfo(bitcast<vec2<f32>>(w0.xy), bitcast<vec2<f32>>(w0.zw), bitcast<vec4<f32>>(w1),
                           bitcast<f32>(w2.x), w2.y, bitcast<vec2<f32>>(w2.zw), bitcast<f32>(w3.x), w3.y, w3.z,
                           bitcast<f32>(w3.w));
  stroke_bases = load_table(5u * slot + 4u);
}
)";

// The slot's box grown by its half-width and 0.8 pixels: the fragment stages discard every
// pixel farther than 0.7 pixels outside the stroke (its alpha would fall under 0.004). Each
// instance is one slot, its number a per-instance attribute (which honours the first
// instance everywhere).
inline constexpr const char* kVertex = R"(
struct VsOut {
  @builtin(position) position: vec4<f32>,
  @location(0) world: vec2<f32>,
  @location(1) @interpolate(flat) slot: u32,
}
fn quad(vi: u32, slot: u32) -> VsOut {
  select_stroke(slot);
  var corners = array<vec2<f32>, 6>(vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0),
                                    vec2(1.0, 1.0), vec2(0.0, 1.0));
  let corner = corners[vi];
  let expand = vec2(stroke_info.thickness * 0.5 + 0.8 / camera.zoom);
  let world = mix(stroke_info.bbox_min - expand, stroke_info.bbox_max + expand, corner);
  return VsOut(camera.view_proj * vec4(world, 0.0, 1.0), world, slot);
}
)";

// The pen: the whole quad.
inline constexpr const char* kPenVertex = R"(
@vertex fn vs_main(@builtin(vertex_index) vi: u32, @location(0) slot: u32) -> VsOut { return quad(vi, slot); }
)";

// The highlighter: the quad, and the pixels of the target its chunk may colour, [x0, x1) x
// [y0, y1); the fragment stage discards the others, as a scissor would.
inline constexpr const char* kHighlighterVertex = R"(
struct ClippedOut {
  @builtin(position) position: vec4<f32>,
  @location(0) world: vec2<f32>,
  @location(1) @interpolate(flat) slot: u32,
  @location(2) @interpolate(flat) pixels: vec4<f32>,
}
@vertex fn vs_main(@builtin(vertex_index) vi: u32, @location(0) slot: u32, @location(1) pixels: vec4<f32>)
    -> ClippedOut {
  let out = quad(vi, slot);
  return ClippedOut(out.position, out.world, out.slot, pixels);
}
)";

// Declares the same four load functions and binding numbers as kTextureBindings, so a module can
// hold one of the two blocks but not both: the names would be declared twice. The rest of the
// shader reads data through these functions alone, which is what lets it work unchanged with
// either block. Indices count array elements, not bytes: a vec4 for the table and the segments, a
// single u32 for the cell arrays. Callers add the slot's bases themselves, before the call.
inline constexpr const char* kStorageBindings = R"(
@group(1) @binding(0) var<storage, read> stroke_table: array<vec4<u32>>;
@group(1) @binding(1) var<storage, read> segments: array<vec4<f32>>;
@group(1) @binding(2) var<storage, read> cell_offsets: array<u32>;
@group(1) @binding(3) var<storage, read> cell_segments: array<u32>;
fn load_table(i: u32) -> vec4<u32> { return stroke_table[i]; }
fn load_segment(i: u32) -> vec4<f32> { return segments[i]; }
fn load_cell_offset(i: u32) -> u32 { return cell_offsets[i]; }
fn load_cell_segment(i: u32) -> u32 { return cell_segments[i]; }
)";

// Lays a linear array out row by row, so index 5000 is read from column 904 of row 2 (5000 - 2 *
// 2048 = 904). Uploads must use the same width of 2048, or every index past the first row lands on
// the wrong texel. A record may run over a row's end: slot 409 starts at table index 2045, and its
// last two entries are at columns 0 and 1 of the next row, which works because each index is
// converted separately. textureLoad returns four channels, hence the .r for the cell arrays. No
// sampler takes part, so values arrive unfiltered.
inline constexpr const char* kTextureBindings = R"(
const DATA_TEX_WIDTH: u32 = 2048u;
fn data_coord(i: u32) -> vec2<i32> { return vec2<i32>(i32(i % DATA_TEX_WIDTH), i32(i / DATA_TEX_WIDTH)); }
@group(1) @binding(0) var stroke_table_tex: texture_2d<u32>;
@group(1) @binding(1) var segments_tex: texture_2d<f32>;
@group(1) @binding(2) var cell_offsets_tex: texture_2d<u32>;
@group(1) @binding(3) var cell_segments_tex: texture_2d<u32>;
fn load_table(i: u32) -> vec4<u32> { return textureLoad(stroke_table_tex, data_coord(i), 0); }
fn load_segment(i: u32) -> vec4<f32> { return textureLoad(segments_tex, data_coord(i), 0); }
fn load_cell_offset(i: u32) -> u32 { return textureLoad(cell_offsets_tex, data_coord(i), 0).r; }
fn load_cell_segment(i: u32) -> u32 { return textureLoad(cell_segments_tex, data_coord(i), 0).r; }
)";

// Shared by both suffixes: the grid cell of a point (edge cells for the quad's padding).
inline constexpr const char* kCell = R"(
const W1: vec4<f32> = vec4(0.578704, 0.347222, 0.069444, 0.00463);
const W2: vec4<f32> = vec4(0.296296, 0.444444, 0.222222, 0.037037);
const W3: vec4<f32> = vec4(0.125, 0.375, 0.375, 0.125);
const W4: vec4<f32> = vec4(0.037037, 0.222222, 0.444444, 0.296296);
const W5: vec4<f32> = vec4(0.00463, 0.069444, 0.347222, 0.578704);
fn bez(w: vec4<f32>, p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>, p3: vec2<f32>) -> vec2<f32> {
  return p0 * w.x + p1 * w.y + p2 * w.z + p3 * w.w;
}
fn cell_index(p: vec2<f32>) -> u32 {
  let g = (p - stroke_info.grid_origin) / stroke_info.cell_size;
  let cx = min(u32(max(0.0, floor(g.x))), stroke_info.grid_width - 1u);
  let cy = min(u32(max(0.0, floor(g.y))), stroke_info.grid_height - 1u);
  return cy * stroke_info.grid_width + cx;
}
fn outside(p: vec2<f32>, p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>, p3: vec2<f32>, r: f32) -> bool {
  let lo = min(min(p0, p1), min(p2, p3)) - vec2(r);
  let hi = max(max(p0, p1), max(p2, p3)) + vec2(r);
  return p.x < lo.x || p.y < lo.y || p.x > hi.x || p.y > hi.y;
}
)";

// Replaces a cubic with six chords through its points at t = 1/6 to 5/6, after skipping it when
// the pixel lies outside its control box grown by max_dist. Chords of almost no length count as
// points, which avoids a division by zero. A cell's entries run from its offset to the next
// cell's, so the offsets need one extra value at the end. Entries are relative to the stroke's
// first segment, and a segment takes two vec4s. With thickness 4 and zoom 1, alpha is 1 up to
// distance 1.25, 0.5 at 2 and 0 from 2.75. The colour returned is not premultiplied.
inline constexpr const char* kPenFragment = R"(
fn chord(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>) -> f32 {
  let ab = b - a;
  let l = dot(ab, ab);
  if (l < 0.0001) { return length(p - a); }
  let h = clamp(dot(p - a, ab) / l, 0.0, 1.0);
  return length(p - a - ab * h);
}
fn cubic(p: vec2<f32>, p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>, p3: vec2<f32>, r: f32) -> f32 {
  if (outside(p, p0, p1, p2, p3, r)) { return 1e10; }
  let b1 = bez(W1, p0, p1, p2, p3);
  let b2 = bez(W2, p0, p1, p2, p3);
  let b3 = bez(W3, p0, p1, p2, p3);
  let b4 = bez(W4, p0, p1, p2, p3);
  let b5 = bez(W5, p0, p1, p2, p3);
  return min(min(min(chord(p, p0, b1), chord(p, b1, b2)), min(chord(p, b2, b3), chord(p, b3, b4))),
             min(chord(p, b4, b5), chord(p, b5, p3)));
}
@fragment fn fs_main(@location(0) p: vec2<f32>, @location(1) @interpolate(flat) slot: u32) -> @location(0) vec4<f32> {
  select_stroke(slot);
  let half = stroke_info.thickness * 0.5;
  let aa = 1.5 / camera.zoom;
  let max_dist = half + aa;
  var min_dist = 1e10;
  let cell = cell_index(p);
  let end = load_cell_offset(stroke_bases.y + cell + 1u);
  for (var j = load_cell_offset(stroke_bases.y + cell); j < end; j = j + 1u) {
    let s = stroke_bases.x + load_cell_segment(stroke_bases.z + j);
    let a = load_segment(2u * s);
    let b = load_segment(2u * s + 1u);
    min_dist = min(min_dist, cubic(p, a.xy, a.zw, b.xy, b.zw, max_dist));
    // Fully covered: no nearer segment changes the colour.
    if (min_dist <= half - aa / 2.0) { break; }
  }
  if (min_dist > max_dist) { discard; }
  let alpha = 1.0 - smoothstep(-aa / 2.0, aa / 2.0, min_dist - half);
  if (alpha < 0.004) { discard; }
  return vec4(stroke_info.color.rgb, stroke_info.color.a * alpha);
}
)";

// Segments take three vec4s here, the third holding the start and end cap flags. Where the nearest
// point is past an end without a cap, the edge is hard: full alpha up to the half-width, nothing
// beyond, so interior joins get no soft fringe. Joins between the six chords of one cubic count as
// capped and keep the soft edge. Equal distances keep the earlier candidate's flag. The soft band
// is limited to 35% of the half-width: thickness 4 at zoom 1 gives 0.7, fading from 1.65 to 2.35.
// The colour returned is premultiplied, unlike the pen's, so the blend state must differ.
inline constexpr const char* kHighlighterFragment = R"(
// (distance, cap_aa): cap_aa 0 when the nearest point lies beyond an interior join.
fn chord(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>, start_ok: bool, end_ok: bool) -> vec2<f32> {
  let ab = b - a;
  let l = dot(ab, ab);
  if (l < 0.0001) { return vec2(length(p - a), select(0.0, 1.0, start_ok || end_ok)); }
  let t = dot(p - a, ab) / l;
  var cap = 1.0;
  if ((t < 0.0 && !start_ok) || (t > 1.0 && !end_ok)) { cap = 0.0; }
  return vec2(length(p - a - ab * clamp(t, 0.0, 1.0)), cap);
}
fn closer(best: vec2<f32>, next: vec2<f32>) -> vec2<f32> { return select(best, next, next.x < best.x); }
fn cubic(p: vec2<f32>, p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>, p3: vec2<f32>, r: f32, sc: bool, ec: bool)
    -> vec2<f32> {
  if (outside(p, p0, p1, p2, p3, r)) { return vec2(1e10, 1.0); }
  let b1 = bez(W1, p0, p1, p2, p3);
  let b2 = bez(W2, p0, p1, p2, p3);
  let b3 = bez(W3, p0, p1, p2, p3);
  let b4 = bez(W4, p0, p1, p2, p3);
  let b5 = bez(W5, p0, p1, p2, p3);
  var best = chord(p, p0, b1, sc, true);
  best = closer(best, chord(p, b1, b2, true, true));
  best = closer(best, chord(p, b2, b3, true, true));
  best = closer(best, chord(p, b3, b4, true, true));
  best = closer(best, chord(p, b4, b5, true, true));
  best = closer(best, chord(p, b5, p3, true, ec));
  return best;
}
@fragment fn fs_main(@builtin(position) pixel: vec4<f32>, @location(0) p: vec2<f32>,
                     @location(1) @interpolate(flat) slot: u32, @location(2) @interpolate(flat) pixels: vec4<f32>)
    -> @location(0) vec4<f32> {
  if (any(pixel.xy < pixels.xy) || any(pixel.xy >= pixels.zw)) { discard; }
  select_stroke(slot);
  let half = stroke_info.thickness * 0.5;
  let aa = min(1.5 / camera.zoom, half * 0.35);
  let max_dist = half + aa;
  var min_dist = 1e10;
  var allow_aa = 1.0;
  let cell = cell_index(p);
  let end = load_cell_offset(stroke_bases.y + cell + 1u);
  for (var j = load_cell_offset(stroke_bases.y + cell); j < end; j = j + 1u) {
    let s = stroke_bases.x + load_cell_segment(stroke_bases.z + j);
    let a = load_segment(3u * s);
    let b = load_segment(3u * s + 1u);
    let caps = load_segment(3u * s + 2u);
    let d = cubic(p, a.xy, a.zw, b.xy, b.zw, max_dist, caps.x > 0.5, caps.y > 0.5);
    if (d.x < min_dist) {
      min_dist = d.x;
      allow_aa = d.y;
    }
  }
  if (min_dist > max_dist) { discard; }
  let edge = min_dist - half;
  var alpha = 1.0 - smoothstep(-aa / 2.0, aa / 2.0, edge);
  if (allow_aa < 0.5) {
    if (edge > 0.0) { discard; }
    alpha = 1.0;
  }
  if (alpha < 0.004) { discard; }
  let a = stroke_info.color.a * alpha;
  return vec4(stroke_info.color.rgb * a, a);
}
)";

// Clears the stencil over the whole target: a triangle beyond its corners.
inline constexpr const char* kStencilClear = R"(
@vertex fn vs_main(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4<f32> {
  var corners = array<vec2<f32>, 3>(vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
  return vec4(corners[vi], 0.0, 1.0);
}
@fragment fn fs_main() -> @location(0) vec4<f32> { return vec4(0.0); }
)";

}  // namespace varkel_plugin_pen_element::sdf_renderer::wgsl
