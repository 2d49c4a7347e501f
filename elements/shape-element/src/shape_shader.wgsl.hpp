/*
 * Draws each shape as one instanced quad whose pixels are shaded from a signed distance, negative
 * inside the outline. vs_main scales, rotates and enlarges the quad, then packs the instance into
 * flat slots that shape_of unpacks again for fs_main. There sd_shape gives the distance, and fill
 * or gradient, stroke, document lines, shadow and thin outline are layered in that order into a
 * premultiplied colour. fs_stencil_mask runs the same sd_shape but cuts hard at zero, so both
 * entry points must keep reading the kind, local position, size and corner slot in the same way.
 */
#pragma once
// The shape shader's WGSL, after the shared camera block.
namespace varkel_plugin_shape_element::renderer::wgsl {

// CameraUniform, with view_proj and zoom, must be declared ahead of this text. The first word
// holds the kind in its low 8 bits and the gradient above: kind 2 with a radial gradient packs as
// 2 | 2 << 8 = 514. Kinds without a case in sd_shape are drawn as ellipses, and sd_polygon takes
// at most 10 points. A gradient borrows the stroke colour as its end colour, so fs_main strokes
// only when there is none. The stroke lies inside the edge: at width 4 its inner border is at d =
// -4. Any shape reaching past its size needs matching room in extend.
inline constexpr const char* kShapeShader = R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct VertexIn {
  @location(0) corner: vec2<f32>,
  @location(1) position: vec2<f32>,
  @location(2) scale: vec2<f32>,
  @location(3) size: vec2<f32>,
  @location(4) geometry_params: vec4<f32>,
  @location(5) fill_color: vec4<f32>,
  @location(6) stroke_color: vec4<f32>,
  @location(7) shadow_offset: vec2<f32>,
  @location(8) shadow_blur_radius: f32,
  @location(9) shadow_color: vec4<f32>,
  @location(10) shadow_widths: vec2<f32>,
  @location(11) border_radius: vec4<f32>,
  @location(12) packed_params: vec4<f32>,
  @location(13) outline: vec3<f32>,
  @location(14) outline_color: vec4<f32>,
}

// Only the local position is interpolated; the rest is the instance's, packed into three flat
// slots: a software rasteriser sets up and interpolates every slot for every triangle and
// pixel, and with one slot per field that setup outweighed the shading itself. Colours keep
// the 8 bits a record gives them; shadow offsets and widths and the border radii are half
// floats.
struct VertexOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) local_size: vec4<f32>,                // local position, scaled size
  @location(1) @interpolate(flat) words: vec4<u32>,  // kind | gradient kind << 8; fill, stroke, shadow colours
  @location(2) @interpolate(flat) params: vec4<f32>, // scaled corner slot, stroke width, blur radius, angle
  @location(3) @interpolate(flat) halves: vec4<u32>, // shadow offset, shadow widths, scaled border radii
  @location(4) @interpolate(flat) outline: vec4<u32>, // scaled half sizes, thickness (f32 bits); colour
}

// The fragment stage's view of its instance.
struct Shape {
  kind: u32,
  params: vec4<f32>,
  fill_color: vec4<f32>,
  stroke_color: vec4<f32>,  // a gradient's end colour when the fill is one
  shadow_color: vec4<f32>,
  shadow: vec4<f32>,        // offset, top and bottom widths
  border_radius: vec4<f32>, // top right, bottom right, top left, bottom left
  gradient: f32,            // 0 none, 1 linear, 2 radial
}

fn shape_of(v: VertexOut) -> Shape {
  var s: Shape;
  s.kind = v.words.x & 0xFFu;
  s.gradient = f32(v.words.x >> 8u);
  s.params = v.params;
  s.fill_color = unpack4x8unorm(v.words.y);
  s.stroke_color = unpack4x8unorm(v.words.z);
  s.shadow_color = unpack4x8unorm(v.words.w);
  s.shadow = vec4(unpack2x16float(v.halves.x), unpack2x16float(v.halves.y));
  s.border_radius = vec4(unpack2x16float(v.halves.z), unpack2x16float(v.halves.w));
  return s;
}

@vertex
fn vs_main(in: VertexIn) -> VertexOut {
  let l = in.corner * 2.0;
  let s = in.size * in.scale;
  let blur = 3.0 * in.shadow_blur_radius;
  let aa = 1.5 / max(camera.zoom, 0.001);
  let stroke = min(s.x, s.y) * 0.05;
  var extend = abs(in.shadow_offset) + vec2(blur + aa + stroke);
  let kind = u32(in.geometry_params.y + 0.5);
  if (kind == 4u) {
    extend.x = max(extend.x, s.x * 0.5);
    extend += vec2(stroke);
  } else if (kind == 13u) {
    extend.x = max(extend.x, s.x * 0.18);
  }
  let outline_half = abs(in.outline.xy * in.scale);
  if (in.outline.z > 0.0 && in.outline.z * camera.zoom < 1.0) {
    let band = max(in.outline.z * 0.5, 0.5 / max(camera.zoom, 0.001));
    extend = max(extend, outline_half + vec2(band + aa) - abs(s) * 0.5);
  }
  let factor = vec2(1.0) + extend / max(s, vec2(0.001));
  let local = l * s * factor * 0.5;
  let c = cos(in.geometry_params.x);
  let sn = sin(in.geometry_params.x);
  let world = vec2(local.x * c - local.y * sn, local.x * sn + local.y * c) + in.position;
  var out: VertexOut;
  out.clip = camera.view_proj * vec4(world, 0.0, 1.0);
  out.local_size = vec4(local, s);
  let k = min(in.scale.x, in.scale.y);
  let gradient = u32(in.packed_params.x + 0.5);
  out.words = vec4(kind | (gradient << 8u), pack4x8unorm(in.fill_color), pack4x8unorm(in.stroke_color),
                   pack4x8unorm(in.shadow_color));
  out.params = vec4(in.geometry_params.z * k, in.geometry_params.w, in.shadow_blur_radius, in.packed_params.y);
  out.halves = vec4(pack2x16float(in.shadow_offset), pack2x16float(in.shadow_widths),
                    pack2x16float(in.border_radius.xy * k), pack2x16float(in.border_radius.zw * k));
  out.outline = vec4(bitcast<u32>(outline_half.x), bitcast<u32>(outline_half.y), bitcast<u32>(in.outline.z),
                     pack4x8unorm(in.outline_color));
  return out;
}

fn sd_box(p: vec2<f32>, b: vec2<f32>) -> f32 {
  let q = abs(p) - b;
  return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0);
}

fn sd_round_box(p: vec2<f32>, b: vec2<f32>, r: f32) -> f32 {
  return sd_box(p, b - vec2(r)) - r;
}

fn sd_segment(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>) -> f32 {
  let pa = p - a;
  let ba = b - a;
  let h = clamp(dot(pa, ba) / max(dot(ba, ba), 1e-12), 0.0, 1.0);
  return length(pa - ba * h);
}

fn sd_polygon(p: vec2<f32>, v: array<vec2<f32>, 10>, n: i32) -> f32 {
  var pts = v;
  var d = dot(p - pts[0], p - pts[0]);
  var s = 1.0;
  var j = n - 1;
  for (var i = 0; i < n; i++) {
    let e = pts[j] - pts[i];
    let w = p - pts[i];
    let b = w - e * clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
    d = min(d, dot(b, b));
    let c1 = p.y >= pts[i].y;
    let c2 = p.y < pts[j].y;
    let c3 = e.x * w.y > e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) { s = -s; }
    j = i;
  }
  return s * sqrt(d);
}

fn sd_triangle(p: vec2<f32>, p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>) -> f32 {
  let e0 = p1 - p0; let e1 = p2 - p1; let e2 = p0 - p2;
  let v0 = p - p0; let v1 = p - p1; let v2 = p - p2;
  let pq0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
  let pq1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
  let pq2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
  let s = sign(e0.x * e2.y - e0.y * e2.x);
  let d = min(min(vec2(dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)),
                  vec2(dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
              vec2(dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
  return -sqrt(d.x) * sign(d.y);
}

fn sd_rhombus(p_in: vec2<f32>, b: vec2<f32>) -> f32 {
  let p = abs(p_in);
  let t = b - 2.0 * p;
  let h = clamp((t.x * b.x - t.y * b.y) / dot(b, b), -1.0, 1.0);
  let d = length(p - 0.5 * b * vec2(1.0 - h, 1.0 + h));
  return d * sign(p.x * b.y + p.y * b.x - b.x * b.y);
}

fn sd_hexagon(p_in: vec2<f32>, r: f32) -> f32 {
  let k = vec3(-0.866025404, 0.5, 0.577350269);
  var p = abs(p_in);
  p -= 2.0 * min(dot(k.xy, p), 0.0) * k.xy;
  p -= vec2(clamp(p.x, -k.z * r, k.z * r), r);
  return length(p) * sign(p.y);
}

fn sd_octagon(p_in: vec2<f32>, r: f32) -> f32 {
  let k = vec3(-0.9238795325, 0.3826834324, 0.4142135624);
  var p = abs(p_in);
  p -= 2.0 * min(dot(k.xy, p), 0.0) * k.xy;
  p -= 2.0 * min(dot(vec2(-k.x, k.y), p), 0.0) * vec2(-k.x, k.y);
  p -= vec2(clamp(p.x, -k.z * r, k.z * r), r);
  return length(p) * sign(p.y);
}

// Pointing up on screen (−y); inner radius rf × r.
fn sd_star(p_in: vec2<f32>, r: f32, rf: f32) -> f32 {
  let k1 = vec2(0.809016994, -0.587785252);
  let k2 = vec2(-k1.x, k1.y);
  var p = vec2(abs(p_in.x), -p_in.y);
  p -= 2.0 * max(dot(k1, p), 0.0) * k1;
  p -= 2.0 * max(dot(k2, p), 0.0) * k2;
  p.x = abs(p.x);
  p.y -= r;
  let ba = rf * vec2(-k1.y, k1.x) - vec2(0.0, 1.0);
  let h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
  return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}

fn sd_ellipse(p: vec2<f32>, ab: vec2<f32>) -> f32 {
  if (abs(ab.x - ab.y) < 0.0001) { return length(p) - ab.x; }
  var q = abs(p);
  var a = ab.x;
  var b = ab.y;
  if (b > a) { q = q.yx; a = ab.y; b = ab.x; }
  var t = 0.7853981633;
  for (var i = 0; i < 4; i++) {
    let c = cos(t);
    let s = sin(t);
    let d1 = (b * b - a * a) * s * c + a * q.x * s - b * q.y * c;
    let d2 = (b * b - a * a) * (c * c - s * s) + a * q.x * c + b * q.y * s;
    if (abs(d2) > 0.0001) { t -= d1 / d2; }
    t = clamp(t, 0.0, 1.5707963);
  }
  let dist = length(q - vec2(a * cos(t), b * sin(t)));
  if ((q.x * q.x) / (a * a) + (q.y * q.y) / (b * b) < 1.0) { return -dist; }
  return dist;
}

fn sd_document(p: vec2<f32>, h: vec2<f32>) -> f32 {
  let fold = 0.25 * 2.0 * h.y;
  let body = sd_round_box(p, h, min(h.x, h.y) * 0.12);
  let cut = dot(p - vec2(h.x - fold, -h.y), vec2(1.0, -1.0)) * 0.70710678;
  return max(body, cut);
}

fn sd_shape(id: u32, p: vec2<f32>, h: vec2<f32>, r: f32) -> f32 {
  let m = min(h.x, h.y);
  switch id {
    case 1u: { return sd_box(p, h); }
    case 2u: { return sd_round_box(p, h, r); }
    case 4u: { return sd_document(p, h); }
    case 5u: { return sd_triangle(p, vec2(0.0, -h.y), vec2(h.x, h.y), vec2(-h.x, h.y)); }
    case 6u: { return sd_rhombus(p, h); }
    case 7u: {
      if (m <= 0.0001) { return 1.0; }
      var v: array<vec2<f32>, 10>;
      for (var i = 0; i < 5; i++) {
        let a = -1.5707964 + f32(i) * 1.2566371;
        v[i] = vec2(m * cos(a) * h.x / m, m * sin(a) * h.y / m);
      }
      return sd_polygon(p, v, 5);
    }
    case 8u: {
      let s = h / m;
      return sd_hexagon(p / s, m * 0.86602540) * min(s.x, s.y);
    }
    case 9u: {
      let s = h / m;
      return sd_star(p / s, m, 0.382) * min(s.x, s.y);
    }
    case 10u: {
      let s = h / m;
      return sd_octagon(p / s, m * 0.92387953) * min(s.x, s.y);
    }
    case 11u, 12u: {
      let sh = 0.40 * h.y;
      let k = min(0.70 * h.x, 0.95 * h.y);
      let e = h.x - k;
      var q = p;
      if (id == 12u) { q.x = -q.x; }
      var v: array<vec2<f32>, 10>;
      v[0] = vec2(-h.x, -sh); v[1] = vec2(e, -sh); v[2] = vec2(e, -h.y); v[3] = vec2(h.x, 0.0);
      v[4] = vec2(e, h.y); v[5] = vec2(e, sh); v[6] = vec2(-h.x, sh);
      return sd_polygon(q, v, 7);
    }
    case 16u: {
      let sh = 0.40 * h.y;
      let k = min(0.45 * h.x, 0.95 * h.y);
      let jr = h.x - k;
      let jl = -h.x + k;
      var v: array<vec2<f32>, 10>;
      v[0] = vec2(-h.x, 0.0); v[1] = vec2(jl, -h.y); v[2] = vec2(jl, -sh); v[3] = vec2(jr, -sh);
      v[4] = vec2(jr, -h.y); v[5] = vec2(h.x, 0.0); v[6] = vec2(jr, h.y); v[7] = vec2(jr, sh);
      v[8] = vec2(jl, sh); v[9] = vec2(jl, h.y);
      return sd_polygon(p, v, 10);
    }
    case 17u: {
      let t = 0.40 * h.y;
      let half = vec2(h.x, h.y - t * 0.5);
      let body = sd_round_box(p - vec2(0.0, -t * 0.5), half, 0.18 * min(half.x, half.y));
      let tip = vec2(-0.50 * h.x, h.y);
      let a0 = vec2(-0.50 * h.x, h.y - t);
      let b0 = vec2(-0.17 * h.x, h.y - t);
      let tail = sd_triangle(p, tip, a0 + 0.30 * (a0 - tip), b0 + 0.30 * (b0 - tip));
      return min(body, tail);
    }
    case 13u: {
      let n = p / max(h, vec2(1e-6));
      var d = length(n - vec2(-0.70, 0.13)) - 0.42;
      d = min(d, length(n - vec2(-0.24, -0.25)) - 0.40);
      d = min(d, length(n - vec2(0.21, -0.38)) - 0.48);
      d = min(d, length(n - vec2(0.01, 0.01)) - 0.16);
      d = min(d, length(n - vec2(-0.10, 0.42)) - 0.35);
      d = min(d, length(n - vec2(0.30, 0.38)) - 0.35);
      d = min(d, length(n - vec2(0.71, 0.14)) - 0.42);
      return d * m;
    }
    case 15u: {
      let c = clamp(0.30 * h.x, 1e-6, max(0.45 * h.y, 1e-6));
      let top = sd_ellipse(p - vec2(0.0, -(h.y - c)), vec2(h.x, c));
      let bottom = sd_ellipse(p - vec2(0.0, h.y - c), vec2(h.x, c));
      return min(sd_box(p, vec2(h.x, h.y - c)), min(top, bottom));
    }
    case 14u: {
      let a = 0.40 * m;
      return min(sd_box(p, vec2(h.x, a)), sd_box(p, vec2(a, h.y)));
    }
    default: { return sd_ellipse(p, h); }
  }
}

fn cubic_step(x: f32) -> f32 {
  if (x > 1.5) { return 0.0; }
  if (x < -1.5) { return 1.0; }
  if (x > 0.5) { return 0.5625 - (x * x * x / 6.0 - 0.75 * x * x + 1.125 * x); }
  if (x > -0.5) { return 0.5 - (0.75 * x - x * x * x / 3.0); }
  return 0.4375 + (-x * x * x / 6.0 - 0.75 * x * x - 1.125 * x);
}

fn blur_line(lo: f32, hi: f32, x: f32, sigma: f32) -> f32 {
  return 1.0 - abs(cubic_step((lo - x) / sigma * 1.5) - cubic_step((x - hi) / sigma * 1.5));
}

fn over(base: vec4<f32>, weight: f32) -> vec4<f32> {
  return mix(base, vec4(0.0, 0.0, 0.0, 1.0), weight);
}

@fragment
fn fs_main(v: VertexOut) -> @location(0) vec4<f32> {
  let in = shape_of(v);
  let p = v.local_size.xy;
  let h = v.local_size.zw * 0.5;
  let id = in.kind;
  let d = sd_shape(id, p, h, in.params.x);
  // Every derivative first: none may be taken inside a branch on varying data.
  let fw_d = fwidth(d);
  let fw_p = fwidth(p);
  let px = length(vec2(length(dpdx(p)), length(dpdy(p))));

  // A pixel centre on a corner of the distance (a box corner) can see no change across its
  // quad; smoothstep with equal edges is undefined.
  var w = max(fw_d * 0.75, 1e-4);
  if (id == 15u) { w = max(w, (fw_p.x + fw_p.y) * 0.6); }
  let c = 1.0 - smoothstep(-w, w, d);

  let gradient = in.gradient;
  var fill = in.fill_color;
  if (gradient > 0.5) {
    let n = p / h;
    var t = length(n);
    if (gradient < 1.5) {
      let angle = in.params.w;
      t = dot(n, vec2(cos(angle), sin(angle))) * 0.5 + 0.5;
    }
    fill = mix(in.fill_color, in.stroke_color, clamp(t, 0.0, 1.0));
  }
  var f = vec4(fill.rgb * fill.a, fill.a) * c;

  let stroke_width = in.params.y;
  if (stroke_width > 0.0 && gradient <= 0.5) {
    let s = c * smoothstep(-w, w, d + stroke_width);
    let sc = in.stroke_color;
    f = mix(f, vec4(sc.rgb * sc.a, sc.a) * c, s);
  }

  if (id == 4u) {
    let m = min(h.x, h.y);
    let line = 1.5 * m * 0.015;
    let v = (fw_p.x + fw_p.y) * 0.375;
    let fold = 0.25 * 2.0 * h.y;
    let rho = m * 0.12;
    let corner = vec2(h.x - fold + rho, -h.y + fold - rho);
    var fl = sd_segment(p, vec2(h.x - fold, -h.y), vec2(h.x - fold, -h.y + fold - rho));
    fl = min(fl, sd_segment(p, vec2(h.x - fold + rho, -h.y + fold), vec2(h.x, -h.y + fold)));
    let rel = p - corner;
    if (rel.x <= v && rel.y >= -v) { fl = min(fl, abs(length(rel) - rho)); }
    fl = min(fl, sd_segment(p, vec2(h.x - fold, -h.y), vec2(h.x, -h.y + fold)));
    f = over(f, (1.0 - smoothstep(-v, v, fl - line)) * c);

    let label_size = vec2(1.5 * h.x, 0.5 * h.y);
    let label = sd_round_box(p - vec2(-0.5 * h.x, -0.4 * h.y), label_size * 0.5,
                             0.2 * min(label_size.x, label_size.y));
    f = over(f, 1.0 - smoothstep(-v, v, abs(label) - line));

    var text = 0.0;
    for (var i = 0; i < 3; i++) {
      let y = 0.1 * h.y + f32(i) * 0.25 * h.y;
      let ds = sd_segment(p, vec2(-0.6 * h.x, y), vec2(0.6 * h.x, y));
      text = max(text, 1.0 - smoothstep(-v, v, ds - line));
    }
    f = over(f, text * c);

    let border = (1.0 - smoothstep(-v, v, abs(sd_document(p, h)) - line)) * smoothstep(-line, line, label);
    f = over(f, border);
  }

  var shadow = vec4(0.0);
  let blur = in.params.z;
  let sc = in.shadow_color;
  if (blur > 0.001 && sc.a > 0.001) {
    let q = p - in.shadow.xy;
    var alpha = 0.0;
    if (id == 1u) {
      let sigma = 0.7 * blur;
      alpha = blur_line(-h.x, h.x, q.x, sigma) * blur_line(-h.y, h.y, q.y, sigma);
    } else {
      var r = in.border_radius.y;
      if (q.x < 0.0 && q.y < 0.0) { r = in.border_radius.z; }
      else if (q.x < 0.0) { r = in.border_radius.w; }
      else if (q.y < 0.0) { r = in.border_radius.x; }
      let ds = sd_shape(id, q, h, r);
      let sigma = 0.4 * blur;
      alpha = select(exp(-(ds * ds) / (2.0 * sigma * sigma)), 1.0, ds <= 0.0);
    }
    var mask = 0.0;
    if (q.y >= -h.y) {
      let k = smoothstep(-h.y, 2.0 * h.y, q.y);
      let half_width = h.x * mix(in.shadow.z, in.shadow.w, k);
      mask = 1.0 - smoothstep(half_width, half_width + 0.1 * h.x, abs(q.x));
    }
    shadow = vec4(sc.rgb * sc.a, sc.a) * alpha * mask;
  }

  var result = f + shadow * (1.0 - f.a);

  // The outline as its own line would draw it over the shape, while thinner than a pixel on
  // screen (else the line draws it): a band a pixel wide around its centre line, faded, its
  // corners mitred.
  let outline_width = bitcast<f32>(v.outline.z);
  if (outline_width > 0.0 && outline_width * camera.zoom < 1.0) {
    let q = abs(p) - vec2(bitcast<f32>(v.outline.x), bitcast<f32>(v.outline.y));
    let band = max(outline_width * 0.5, 0.5 / camera.zoom);
    let aa = 0.75 * px;
    let cover = 1.0 - smoothstep(-aa, aa, abs(max(q.x, q.y)) - band);
    let oc = unpack4x8unorm(v.outline.w);
    let a = oc.a * cover * clamp(outline_width * camera.zoom, 0.3, 1.0);
    result = vec4(oc.rgb * a, a) + result * (1.0 - a);
  }
  if (result.a < 0.001) {
    if (d > 0.0) { discard; }
    return vec4(0.0);
  }
  return result;
}

@fragment
fn fs_stencil_mask(v: VertexOut) -> @location(0) vec4<f32> {
  let d = sd_shape(v.words.x & 0xFFu, v.local_size.xy, v.local_size.zw * 0.5, v.params.x);
  if (d > 0.0) { discard; }
  return vec4(0.0);
}
)";

}  // namespace varkel_plugin_shape_element::renderer::wgsl
