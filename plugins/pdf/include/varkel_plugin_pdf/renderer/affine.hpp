#pragma once
// Page-to-world placement works on the 32-bit affine transforms the GPU records carry.
#include <array>

#include <varkel_plugin_pdf/document/types.hpp>

namespace varkel_plugin_pdf::renderer::affine {

using document::Affine32;
using Point = std::array<float, 2>;

inline constexpr Affine32 kIdentity{1, 0, 0, 1, 0, 0};

[[nodiscard]] constexpr Point apply_affine_pt(const Affine32& m, Point p) {
  return {m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5]};
}

// A · B: applies B first.
[[nodiscard]] constexpr Affine32 affine_mul(const Affine32& a, const Affine32& b) {
  return {a[0] * b[0] + a[2] * b[1],        a[1] * b[0] + a[3] * b[1],        a[0] * b[2] + a[2] * b[3],
          a[1] * b[2] + a[3] * b[3],        a[0] * b[4] + a[2] * b[5] + a[4], a[1] * b[4] + a[3] * b[5] + a[5]};
}

}  // namespace varkel_plugin_pdf::renderer::affine
