#pragma once
// Signed distance functions that several kinds' shaders draw their icons with.
namespace varkel_renderer::sdf {

// sd_triangle(p, p0, p1, p2): the distance to the triangle's nearest edge, negative inside,
// whichever way its corners wind.
inline constexpr const char* kSdTriangleWgsl = R"(
fn sd_triangle(p: vec2<f32>, p0: vec2<f32>, p1: vec2<f32>, p2: vec2<f32>) -> f32 {
  let e0 = p1 - p0;
  let e1 = p2 - p1;
  let e2 = p0 - p2;
  let v0 = p - p0;
  let v1 = p - p1;
  let v2 = p - p2;
  let q0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
  let q1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
  let q2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
  let s = sign(e0.x * e2.y - e0.y * e2.x);
  let d = min(min(vec2(dot(q0, q0), s * (v0.x * e0.y - v0.y * e0.x)),
                  vec2(dot(q1, q1), s * (v1.x * e1.y - v1.y * e1.x))),
              vec2(dot(q2, q2), s * (v2.x * e2.y - v2.y * e2.x)));
  return -sqrt(d.x) * sign(d.y);
}
)";

}  // namespace varkel_renderer::sdf
