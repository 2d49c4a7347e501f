/*
 * Takes a point relative to a shape's centre and the half extents of its box, with y growing
 * downward, and returns how far the point lies from the outline. distance() picks the formula by
 * id, and builds the less regular shapes from polygons or from the minimum of several simpler
 * distances, which is their union. Stretched kinds are measured in a scaled space, so there the
 * sign and the zero curve can be relied on but the magnitude may fall short of the true distance.
 * No state is kept between calls.
 */
#pragma once
// The shape shader's signed distances for the outlined kinds, ported line by line to the CPU
// so that outlines and the drawn edge can be held against each other. Negative inside; the
// id is the shader's kind id, not the Geometry kind.
#include <algorithm>
#include <cmath>
#include <vector>

namespace varkel_plugin_line_element::shape_distance {

struct V {
  float x = 0.0f, y = 0.0f;
};
inline V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
inline V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
inline V operator*(V a, float s) { return {a.x * s, a.y * s}; }
inline float dot(V a, V b) { return a.x * b.x + a.y * b.y; }
inline float length(V a) { return std::sqrt(dot(a, a)); }
inline V vabs(V a) { return {std::abs(a.x), std::abs(a.y)}; }
inline float sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

inline float box(V p, V b) {
  const V q = vabs(p) - b;
  // The first term is the distance outside, the second the negative depth inside, and one of them
  // is zero. For b = (10, 5), p = (13, 9) gives 5 and p = (8, 0) gives -2.
  return length({std::max(q.x, 0.0f), std::max(q.y, 0.0f)}) + std::min(std::max(q.x, q.y), 0.0f);
}
// Shrinking the box by r before growing it back keeps the outer size at b; r must not exceed the
// smaller half extent.
inline float rounded_box(V p, V b, float r) { return box(p, b - V{r, r}) - r; }

// Needs at least one vertex; either winding works, since only the parity of edge crossings sets
// the sign.
inline float polygon(V p, const std::vector<V>& v) {
  float d = dot(p - v[0], p - v[0]);
  float s = 1.0f;
  // j trails i by one and starts at the last vertex, so the closing edge is included.
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const V e = v[j] - v[i], w = p - v[i];
    const V b = w - e * std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
    d = std::min(d, dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

inline float triangle(V p, V p0, V p1, V p2) {
  const V e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
  const V v0 = p - p0, v1 = p - p1, v2 = p - p2;
  // Clamping keeps the nearest point on the edge itself, not on its endless line.
  const V pq0 = v0 - e0 * std::clamp(dot(v0, e0) / dot(e0, e0), 0.0f, 1.0f);
  const V pq1 = v1 - e1 * std::clamp(dot(v1, e1) / dot(e1, e1), 0.0f, 1.0f);
  const V pq2 = v2 - e2 * std::clamp(dot(v2, e2) / dot(e2, e2), 0.0f, 1.0f);
  // The winding's sign makes the three cross products below positive inside for either vertex
  // order.
  const float s = sign(e0.x * e2.y - e0.y * e2.x);
  const float dx = std::min({dot(pq0, pq0), dot(pq1, pq1), dot(pq2, pq2)});
  const float dy = std::min({s * (v0.x * e0.y - v0.y * e0.x), s * (v1.x * e1.y - v1.y * e1.x),
                             s * (v2.x * e2.y - v2.y * e2.x)});
  return -std::sqrt(dx) * sign(dy);
}

inline float rhombus(V p, V b) {
  p = vabs(p);
  const V t = b - p * 2.0f;
  // h runs from -1 at the corner (b.x, 0) to 1 at (0, b.y).
  const float h = std::clamp((t.x * b.x - t.y * b.y) / dot(b, b), -1.0f, 1.0f);
  const float d = length(p - V{0.5f * b.x * (1.0f - h), 0.5f * b.y * (1.0f + h)});
  return d * sign(p.x * b.y + p.y * b.x - b.x * b.y);
}

// Apothem r, flat top and bottom.
inline float hexagon(V p, float r) {
  const V k{-0.866025404f, 0.5f};
  p = vabs(p);
  // Mirrors the point across a symmetry axis only when it lies on the far side, so one flat edge
  // at y = r stands for all six.
  p = p - k * (2.0f * std::min(dot(k, p), 0.0f));
  p = p - V{std::clamp(p.x, -0.577350269f * r, 0.577350269f * r), r};
  return length(p) * sign(p.y);
}

inline float octagon(V p, float r) {
  const V k{-0.9238795325f, 0.3826834324f};
  p = vabs(p);
  p = p - k * (2.0f * std::min(dot(k, p), 0.0f));
  p = p - V{-k.x, k.y} * (2.0f * std::min(dot(V{-k.x, k.y}, p), 0.0f));
  p = p - V{std::clamp(p.x, -0.4142135624f * r, 0.4142135624f * r), r};
  return length(p) * sign(p.y);
}

// Tip at −y (up on screen), inner radius rf × r.
inline float star(V p, float r, float rf) {
  const V k1{0.809016994f, -0.587785252f};
  const V k2{-k1.x, k1.y};
  // Flips y so that the tip points to +y for the folds; subtracting r later puts the tip at the
  // origin.
  p = {std::abs(p.x), -p.y};
  p = p - k1 * (2.0f * std::max(dot(k1, p), 0.0f));
  p = p - k2 * (2.0f * std::max(dot(k2, p), 0.0f));
  p.x = std::abs(p.x);
  p.y -= r;
  const V ba = V{-k1.y, k1.x} * rf - V{0.0f, 1.0f};
  const float h = std::clamp(dot(p, ba) / dot(ba, ba), 0.0f, r);
  return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}

inline float distance(int id, V p, V h) {
  const float m = std::min(h.x, h.y);
  switch (id) {
    case 5: return triangle(p, {0.0f, -h.y}, {h.x, h.y}, {-h.x, h.y});
    case 6: return rhombus(p, h);
    case 7: {
      if (m <= 0.0001f) return 1.0f;
      std::vector<V> v;
      for (int i = 0; i < 5; ++i) {
        const float a = -1.5707964f + static_cast<float>(i) * 1.2566371f;
        // m cancels out, leaving corners on the ellipse with radii h.x and h.y, the first at the
        // top.
        v.push_back({m * std::cos(a) * h.x / m, m * std::sin(a) * h.y / m});
      }
      return polygon(p, v);
    }
    case 8: {
      // Both half extents must be above zero. For h = (100, 50), m is 50 and s is (2, 1): the
      // hexagon is measured at corner radius 50 and spans x to ±100.
      const V s{h.x / m, h.y / m};
      return hexagon({p.x / s.x, p.y / s.y}, m * 0.86602540f) * std::min(s.x, s.y);
    }
    case 9: {
      const V s{h.x / m, h.y / m};
      return star({p.x / s.x, p.y / s.y}, m, 0.382f) * std::min(s.x, s.y);
    }
    case 10: {
      const V s{h.x / m, h.y / m};
      return octagon({p.x / s.x, p.y / s.y}, m * 0.92387953f) * std::min(s.x, s.y);
    }
    case 11:
    case 12: {
      // For h = (100, 50) the shaft's half height is 20 and the head is min(70, 47.5) = 47.5 long,
      // so it starts at x = 52.5.
      const float s = 0.40f * h.y, k = std::min(0.70f * h.x, 0.95f * h.y), e = h.x - k;
      // Mirrors the point instead of the vertices, which turns the right arrow into the left one.
      const V q = id == 12 ? V{-p.x, p.y} : p;
      return polygon(q, {{-h.x, -s}, {e, -s}, {e, -h.y}, {h.x, 0}, {e, h.y}, {e, s}, {-h.x, s}});
    }
    case 16: {
      const float s = 0.40f * h.y, k = std::min(0.45f * h.x, 0.95f * h.y), jr = h.x - k, jl = -h.x + k;
      return polygon(p, {{-h.x, 0}, {jl, -h.y}, {jl, -s}, {jr, -s}, {jr, -h.y}, {h.x, 0}, {jr, h.y}, {jr, s},
                         {jl, s}, {jl, h.y}});
    }
    case 17: {
      const float t = 0.40f * h.y;
      const V half{h.x, h.y - t / 2.0f};
      const float body = rounded_box(p - V{0.0f, -t / 2.0f}, half, 0.18f * std::min(half.x, half.y));
      const V tip{-0.50f * h.x, h.y};
      V a{-0.50f * h.x, h.y - t}, b{-0.17f * h.x, h.y - t};
      // Pushes the tail's base away from the tip into the body, so the union has no seam. With h.y
      // = 50 the body ends at y = 30 and the base moves to 24.
      a = a + (a - tip) * 0.30f;
      b = b + (b - tip) * 0.30f;
      return std::min(body, triangle(p, tip, a, b));
    }
    case 13: {
      const V n{p.x / std::max(h.x, 1e-6f), p.y / std::max(h.y, 1e-6f)};
      const float circles[7][3] = {{-0.70f, 0.13f, 0.42f}, {-0.24f, -0.25f, 0.40f}, {0.21f, -0.38f, 0.48f},
                                   {0.01f, 0.01f, 0.16f},  {-0.10f, 0.42f, 0.35f},  {0.30f, 0.38f, 0.35f},
                                   {0.71f, 0.14f, 0.42f}};
      float d = 1e9f;
      for (const auto& c : circles) d = std::min(d, length(n - V{c[0], c[1]}) - c[2]);
      return d * m;
    }
    case 15: {
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // requires.
      const float c = std::clamp(0.30f * h.x, 1e-6f, std::max(0.45f * h.y, 1e-6f));
      // The caps by the normalised ellipse: not the shader's distance, but zero on the same curve.
      const auto ellipse = [&](V q) {
        const V n{q.x / h.x, q.y / c};
        return (length(n) - 1.0f) * std::min(h.x, c);
      };
      return std::min({box(p, {h.x, h.y - c}), ellipse(p - V{0.0f, -(h.y - c)}), ellipse(p - V{0.0f, h.y - c})});
    }
    case 14: {
      const float a = 0.40f * m;
      return std::min(box(p, {h.x, a}), box(p, {a, h.y}));
    }
    // An unknown id reads as far outside everywhere.
    default: return 1e9f;
  }
}

}  // namespace varkel_plugin_line_element::shape_distance
