/*
 * Parses transform lists and colours and does the matrix arithmetic behind them. A matrix takes
 * (x, y) to (a*x + c*y + e, b*x + d*y + f). Each item of a transform list becomes one matrix,
 * multiplied onto the right of those before it, and compose puts the result under the parent's
 * matrix. Work is done in double and narrowed at the end by to_affine32.
 */
#include <varkel_plugin_pdf/document/transform.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <varkel_plugin_pdf/document/attributes.hpp>

#include "document/numbers.hpp"

namespace varkel_plugin_pdf::document::transform {

Point affine_apply(const Affine& m, Point p) {
  return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

// The product applies `n` to a point first and `m` second, so the order of the arguments matters.
Affine affine_multiply(const Affine& m, const Affine& n) {
  return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b, m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

namespace {

// Pieces that cannot be read are dropped, and the values after them move up a place.
std::vector<double> transform_arguments(std::string_view text) {
  std::vector<double> values;
  numbers::for_each_piece(text, [&](std::string_view piece) {
    if (const auto value = numbers::read_f64(piece)) values.push_back(*value);
  });
  return values;
}

// An unknown name, or too few values for scale or matrix, gives the same default matrix that
// parsing starts from. The angle is worked out for every name but used only by rotate and the
// skews.
Affine item_matrix(std::string_view name, const std::vector<double>& k) {
  const auto at = [&](std::size_t i, double fallback) { return i < k.size() ? k[i] : fallback; };
  const double theta = at(0, 0.0) * std::numbers::pi / 180.0;
  if (name == "translate") return {1, 0, 0, 1, at(0, 0.0), at(1, 0.0)};
  if (name == "scale") {
    if (k.empty()) return {};
    // A single factor serves both axes: scale(2) equals scale(2, 2).
    return {k[0], 0, 0, at(1, k[0]), 0, 0};
  }
  if (name == "rotate") {
    const double cos = std::cos(theta);
    const double sin = std::sin(theta);
    if (k.size() < 3) return {cos, sin, -sin, cos, 0, 0};
    // Shifts the result so that the given centre stays put. rotate(90, 10, 0) gives e = 10 and f =
    // -10, which takes (10,0) to itself.
    return {cos, sin, -sin, cos, k[1] - cos * k[1] + sin * k[2], k[2] - sin * k[1] - cos * k[2]};
  }
  if (name == "matrix") {
    if (k.size() < 6) return {};
    return {k[0], k[1], k[2], k[3], k[4], k[5]};
  }
  if (name == "skewX") return {1, 0, std::tan(theta), 1, 0, 0};
  if (name == "skewY") return {1, std::tan(theta), 0, 1, 0, 0};
  return {};
}

}  // namespace

// The last item acts on a point first: "translate(10,0) scale(2)" takes (1,1) to (2,2) and then to
// (12,2). A missing bracket ends the parse and keeps the items already read.
Affine parse_svg_transform(std::string_view text) {
  Affine m;
  std::size_t p = 0;
  for (;;) {
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r' ||
                               text[p] == ',')) {
      ++p;
    }
    if (p >= text.size()) break;
    const auto open = text.find('(', p);
    if (open == std::string_view::npos) break;
    const auto close = text.find(')', open + 1);
    if (close == std::string_view::npos) break;
    const auto name = numbers::trim(text.substr(p, open - p));
    m = affine_multiply(m, item_matrix(name, transform_arguments(text.substr(open + 1, close - open - 1))));
    p = close + 1;
  }
  return m;
}

Affine compose(const Affine& parent, const Element& element) {
  const auto text = element.attr("transform");
  return text ? affine_multiply(parent, parse_svg_transform(*text)) : parent;
}

Affine32 to_affine32(const Affine& m) {
  return {numbers::narrow(m.a), numbers::narrow(m.b), numbers::narrow(m.c),
          numbers::narrow(m.d), numbers::narrow(m.e), numbers::narrow(m.f)};
}

namespace {

std::optional<Color> parse_hex(std::string_view digits) {
  if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
  if (!std::ranges::all_of(digits, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
    return std::nullopt;
  }
  // Valid only for hexadecimal digits, which the test above has made sure of.
  const auto nibble = [](char c) {
    return static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                              : std::tolower(c) - 'a' + 10);
  };
  std::string full;
  if (digits.size() == 3) {
    // Each short digit is doubled, so "f80" reads as "ff8800".
    for (const char c : digits) full.append(2, c);
  } else {
    full = digits;
  }
  // Alpha starts at 1 and is overwritten only by the fourth pair of an eight-digit colour.
  std::array<float, 4> channels{0, 0, 0, 1};
  for (std::size_t i = 0; i < full.size() / 2; ++i) {
    channels[i] = static_cast<float>(nibble(full[2 * i]) * 16 + nibble(full[2 * i + 1])) / 255.0F;
  }
  return Color{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace

// An empty result means the value is absent or not understood, which differs from "none": that
// gives a colour with alpha 0.
std::optional<Color> parse_color(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const auto text = numbers::trim(*value);
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "none" || lower == "transparent") return Color{0, 0, 0, 0};
  if (lower == "black") return Color{0, 0, 0, 1};
  if (lower == "white") return Color{1, 1, 1, 1};
  if (lower == "red") return Color{1, 0, 0, 1};
  if (lower == "green") return Color{0, 0.5F, 0, 1};
  if (lower == "blue") return Color{0, 0, 1, 1};
  if (text.starts_with('#')) return parse_hex(text.substr(1));
  if (text.starts_with("rgb(") && text.ends_with(')')) {
    // Cuts the four characters before the numbers and the bracket after them. Both tests passing
    // means at least five characters, so the subtraction cannot wrap.
    const auto k = parse_view_box(text.substr(4, text.size() - 5));
    if (k.size() < 3) return std::nullopt;
    return Color{k[0] / 255.0F, k[1] / 255.0F, k[2] / 255.0F, 1};
  }
  return std::nullopt;
}

}  // namespace varkel_plugin_pdf::document::transform
