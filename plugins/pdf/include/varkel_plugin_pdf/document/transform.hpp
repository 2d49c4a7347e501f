#pragma once
// Affine matrices and colours of page documents. Every reader is forgiving: what it cannot
// read gives nothing or identity, never an error.
#include <array>
#include <optional>
#include <string_view>

#include <varkel_plugin_pdf/document/element.hpp>
#include <varkel_plugin_pdf/document/types.hpp>

namespace varkel_plugin_pdf::document::transform {

// (a, b, c, d, e, f) in 64 bits: (x, y) ↦ (a·x + c·y + e, b·x + d·y + f).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const Affine&, const Affine&) = default;
};

struct Point {
  double x = 0;
  double y = 0;
};

struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

[[nodiscard]] Point affine_apply(const Affine& m, Point p);
// M × N: N applies first, then M.
[[nodiscard]] Affine affine_multiply(const Affine& m, const Affine& n);
// The list's items multiplied left to right, so the first item is the outermost.
[[nodiscard]] Affine parse_svg_transform(std::string_view text);
// parent × the element's "transform", or the parent when it has none.
[[nodiscard]] Affine compose(const Affine& parent, const Element& element);
// Stored in 32 bits.
[[nodiscard]] Affine32 to_affine32(const Affine& m);

// "none", "transparent", five names, #rgb, #rrggbb, #rrggbbaa and rgb(r, g, b).
[[nodiscard]] std::optional<Color> parse_color(std::optional<std::string_view> value);

}  // namespace varkel_plugin_pdf::document::transform
