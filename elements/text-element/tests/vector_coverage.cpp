/*
 * Computes on the CPU how much of a pixel one glyph covers, as a number from 0 to 1. The point is
 * mapped to a grid cell, and the cell's slots name the curves to test. Each curve then feeds two
 * results: whether the point itself is inside, found on the way to the cell centre, and a weighted
 * sum of crossings along several lines through the pixel. The last step joins them. Indices are
 * not checked here, so the atlas must hold together as read_atlas requires.
 */
#include "vector_coverage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace varkel_plugin_text_element::testing {

namespace {

struct V2 {
  float x = 0.0f, y = 0.0f;
};

// Parameters t of one coordinate's roots; none when it has none.
int roots(float p0, float p1, float p2, std::array<float, 2>& t) {
  // The squared term is almost zero, and dividing by it would blow up, so the root is taken as for
  // a line. If p1 equals p2 as well, the result is infinite or NaN, which the callers' range tests
  // reject.
  if (std::abs(p0 - (2.0f * p1 - p2)) < 1e-5f) {
    t[0] = 0.5f * (p2 - 2.0f * p1) / (p2 - p1);
    return 1;
  }
  const float d = p1 * p1 - p0 * p2;
  if (d < 0.0f) return 0;
  const float s = std::sqrt(d), a = p0 - 2.0f * p1 + p2;
  // For 1, -1, 0: d = 1 and a = 3, so the roots are 1/3 and 1.
  t[0] = (p0 - p1 - s) / a;
  t[1] = (p0 - p1 + s) / a;
  return 2;
}

float at(float p0, float p1, float p2, float t) { return (1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * p1 + t * t * p2; }
// The derivative at t. The callers use its sign alone, as the direction of a crossing.
float slope(float p0, float p1, float p2, float t) { return 2 * (1 - t) * (p1 - p0) + 2 * t * (p2 - p1); }

}  // namespace

float vector_coverage(const vector_atlas::VectorAtlas& atlas, std::uint32_t glyph, float u, float v, float width_px,
                      float height_px, const CoverageSettings& settings) {
  // 1. The box spills a tenth past the glyph on each side.
  const V2 p{u * 1.2f - 0.1f, v * 1.2f - 0.1f};
  // Elements 0 and 1 are the corner of the glyph's grid in the texture, and 2 is the number of
  // cells a side, which must be at least 1.
  const auto& info = atlas.grid_infos[glyph];
  const auto n = static_cast<float>(info[2]);
  // 2. The cell and its centre.
  const V2 cell{std::floor(std::clamp(p.x * n, 0.5f, n - 0.5f)), std::floor(std::clamp(p.y * n, 0.5f, n - 0.5f))};
  const V2 centre{(cell.x + 0.5f) / n, (cell.y + 0.5f) / n};
  // 3. The footprint: uv' changes by 1.2 / size per pixel along each axis.
  const float mx = 1.0f / (1.2f / width_px * settings.window), my = 1.0f / (1.2f / height_px * settings.window);
  // 4. Samples.
  const int k = settings.multi_sample_count >= 16 ? 4 : settings.multi_sample_count >= 8 ? 3
              : settings.multi_sample_count >= 4 ? 2 : 1;
  // 5. The cell's slots.
  std::array<std::uint8_t, 16> slots{};
  // A cell's four texels are not neighbours: they lie info[2] columns apart, in four blocks side
  // by side.
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::size_t texel = (std::size_t{info[1] + static_cast<std::uint32_t>(cell.y)} * atlas.grid_texture_width +
                               info[0] + static_cast<std::uint32_t>(cell.x) + i * info[2]) * 4;
    std::copy_n(atlas.grid.begin() + static_cast<std::ptrdiff_t>(texel), 4, slots.begin() + i * 4);
  }
  std::size_t visited = 0;
  for (std::size_t s = 0; s < 16; ++s) {
    // Rounds up to whole texels: a last curve in slot 5 gives 8.
    if (slots[s] >= 2) visited = (s / 4 + 1) * 4;
  }
  // 6. The centre's inside flag.
  const bool inside = slots[2] < slots[3];
  // The sign carries the state, negative for inside. It stays as the centre's flag says unless a
  // crossing is found.
  float closest = inside ? -2.0f : 2.0f;
  // Distances stored here are below 2, so 2 marks a line without a crossing.
  std::array<float, 4> first{2.0f, 2.0f, 2.0f, 2.0f};
  float sum = 0.0f;
  const V2 d{centre.x - p.x, centre.y - p.y};
  const float dd = d.x * d.x + d.y * d.y;
  const float angle = std::numbers::pi_v<float> / static_cast<float>(k);
  // 7. Every curve the cell lists.
  for (std::size_t s = 0; s < visited; ++s) {
    if (slots[s] < 2) continue;
    const std::size_t curve = atlas.glyphs[glyph][0] + slots[s] - 2;
    std::array<V2, 3> q;
    for (std::size_t j = 0; j < 3; ++j) {
      q[j] = {atlas.curves[curve * 6 + j * 2] - p.x, atlas.curves[curve * 6 + j * 2 + 1] - p.y};
    }
    std::array<float, 2> t{};
    // (a) Along the segment to the cell centre.
    if (dd > 0.0f) {
      std::array<V2, 3> r;
      for (std::size_t j = 0; j < 3; ++j) {
        // Turns and scales the curve so that the point is the origin and the cell centre is (1,
        // 0). Crossings are then roots of y, and x tells how far along they lie.
        r[j] = {(q[j].x * d.x + q[j].y * d.y) / dd, (q[j].y * d.x - q[j].x * d.y) / dd};
      }
      const int count = roots(r[0].y, r[1].y, r[2].y, t);
      for (int i = 0; i < count; ++i) {
        // Written as a negation so that NaN is skipped too.
        if (!(t[i] > 0.0f && t[i] < 1.0f)) continue;
        const float x = at(r[0].x, r[1].x, r[2].x, t[i]);
        if (x > 0.0f && x < std::abs(closest)) closest = slope(r[0].y, r[1].y, r[2].y, t[i]) < 0.0f ? -x : x;
      }
    }
    // (b) The samples in the pixel's footprint.
    std::array<V2, 3> m;
    for (std::size_t j = 0; j < 3; ++j) m[j] = {q[j].x * mx, q[j].y * my};
    for (int sample = 0; sample < k; ++sample) {
      const int count = roots(m[0].x, m[1].x, m[2].x, t);
      for (int i = 0; i < count; ++i) {
        // The half-open range counts a joint between two curves once, at the end of the first.
        if (!(t[i] > 0.0f && t[i] <= 1.0f)) continue;
        const float y = at(m[0].y, m[1].y, m[2].y, t[i]);
        if (!(y > -1.0f && y < 1.0f)) continue;
        const bool falling = slope(m[0].x, m[1].x, m[2].x, t[i]) < 0.0f;
        // The weight falls smoothly from 1 at y = -1 through 0.5 at 0 to 0 at y = 1, so crossings
        // near the edge of the footprint fade in without a jump.
        const float w = std::copysign(1.0f, y) * (0.5f * y * y * y * y - y * y) + 0.5f;
        sum += falling ? w : -w;
        if (y + 1.0f < std::abs(first[sample])) first[sample] = falling ? -(y + 1.0f) : y + 1.0f;
      }
      const float c = std::cos(angle), s = std::sin(angle);
      // Turns the curve instead of the line, so each sample can solve for x = 0. The turns add up
      // over the loop.
      for (V2& point : m) point = {point.x * c - point.y * s, point.x * s + point.y * c};
    }
  }
  // 8. Each sample's starting point inside.
  for (int sample = 0; sample < k; ++sample) {
    // A rising first crossing means the line began inside; without one, the point's own state
    // decides. Beginning inside and leaving at y = 0 gives 1 - 0.5 = 0.5.
    if ((first[sample] == 2.0f && closest < 0.0f) || (first[sample] != 2.0f && first[sample] > 0.0f)) sum += 1.0f;
  }
  // 9. No bars here: glyph indices are whole.
  return std::clamp(sum / static_cast<float>(k), 0.0f, 1.0f);
}

}  // namespace varkel_plugin_text_element::testing
