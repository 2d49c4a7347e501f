/*
 * Draws a page document on the CPU and measures how far two such pictures differ. Drawing starts
 * from a white canvas with several samples per pixel, blends meshes and images in the order of the
 * page's ops, then the glyph instances over them, and at last averages the samples into bytes.
 * Shapes are tested at sample points: a bounding box picks the candidates, and an exact test in
 * page, image or glyph coordinates decides. Blending depends on what is already there, so the
 * order of painting must be kept.
 */
#include "raster.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace pdf_test {

namespace {

using namespace varkel_plugin_pdf::document;

// Samples per pixel along each axis, so 16 to a pixel.
constexpr int kSub = 4;

struct Canvas {
  int width;   // in samples
  int height;
  float origin_x;
  float origin_y;
  std::vector<std::array<float, 3>> samples;

  // The page point a sample stands for.
  [[nodiscard]] std::array<double, 2> point(int sx, int sy) const {
    // Samples sit at the centres of their cells: from origin 0 the first is at 0.125, the next at
    // 0.375. One page unit is one pixel; the view box gives the origin but no scale.
    return {origin_x + (sx + 0.5) / kSub, origin_y + (sy + 0.5) / kSub};
  }

  // Does not check its indices; callers get them from each_in, which keeps them on the canvas. The
  // colour is not premultiplied by alpha.
  void blend(int sx, int sy, std::array<float, 3> color, float alpha) {
    auto& s = samples[static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(sx)];
    for (std::size_t c = 0; c < 3; ++c) s[c] = s[c] * (1 - alpha) + color[c] * alpha;
  }

  // Samples whose points may lie in the page-coordinate box.
  template <typename F>
  void each_in(double min_x, double min_y, double max_x, double max_y, F&& f) {
    // Rounding outwards lets in samples just beyond the box, so the callback has to make its own
    // exact test. A box wholly off the canvas yields an empty range.
    const int x0 = std::max(0, static_cast<int>(std::floor((min_x - origin_x) * kSub)));
    const int y0 = std::max(0, static_cast<int>(std::floor((min_y - origin_y) * kSub)));
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil((max_x - origin_x) * kSub)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil((max_y - origin_y) * kSub)));
    for (int sy = y0; sy <= y1; ++sy) {
      for (int sx = x0; sx <= x1; ++sx) f(sx, sy, point(sx, sy));
    }
  }
};

// Twice the signed area of the triangle a, b, p, which tells by its sign on which side of the line
// a–b the point lies and is 0 on it. For (0,0), (10,0), (0,10) it is 100.
double edge(std::array<double, 2> a, std::array<double, 2> b, std::array<double, 2> p) {
  return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
}

void draw_triangles(Canvas& canvas, const SvgDocument& page, std::uint32_t start, std::uint32_t count) {
  for (std::uint32_t i = start; i + 2 < start + count; i += 3) {
    std::array<std::array<double, 2>, 3> p{};
    for (std::size_t k = 0; k < 3; ++k) {
      const auto& v = page.mesh_vertices[i + k];
      p[k] = {double{v.position[0]} + v.offset[0], double{v.position[1]} + v.offset[1]};
    }
    const double area = edge(p[0], p[1], p[2]);
    if (area == 0) continue;
    // The first vertex's colour fills the whole triangle; nothing is interpolated.
    const auto& color = page.mesh_vertices[i].color;
    canvas.each_in(std::min({p[0][0], p[1][0], p[2][0]}), std::min({p[0][1], p[1][1], p[2][1]}),
                   std::max({p[0][0], p[1][0], p[2][0]}), std::max({p[0][1], p[1][1], p[2][1]}),
                   [&](int sx, int sy, std::array<double, 2> q) {
                     // Turns the edge tests round for triangles of the opposite direction, so both
                     // directions are filled.
                     const double sign = area > 0 ? 1 : -1;
                     // Samples exactly on the third edge are left out. In a fan, 0-1-2 then 0-2-3,
                     // the shared diagonal thus belongs to the second triangle alone, and a
                     // translucent colour is not blended there twice.
                     if (sign * edge(p[0], p[1], q) >= 0 && sign * edge(p[1], p[2], q) >= 0 &&
                         sign * edge(p[2], p[0], q) > 0) {
                       canvas.blend(sx, sy, {color[0], color[1], color[2]}, color[3]);
                     }
                   });
  }
}

struct Inverse {
  double a, b, c, d, e, f;
  [[nodiscard]] std::array<double, 2> apply(std::array<double, 2> p) const {
    return {a * p[0] + c * p[1] + e, b * p[0] + d * p[1] + f};
  }
};

// Takes page points back to the item's own coordinates; the matrix needs a nonzero determinant.
// For {2, 0, 0, 2, 10, 0} the determinant is 4, a is 0.5 and e is -5, so page x 10 maps to 0.
Inverse invert(const Affine32& m) {
  const double det = double{m[0]} * m[3] - double{m[1]} * m[2];
  const double a = m[3] / det, b = -m[1] / det, c = -m[2] / det, d = m[0] / det;
  return {a, b, c, d, -(a * m[4] + c * m[5]), -(b * m[4] + d * m[5])};
}

std::array<double, 4> mapped_box(const Affine32& m, const Bounds& b) {
  std::array<double, 4> box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  // All four corners are needed, since a rotation or skew can make any of them the outermost.
  for (const auto& [x, y] : {std::array<double, 2>{b[0], b[1]}, {b[2], b[1]}, {b[0], b[3]}, {b[2], b[3]}}) {
    const double px = m[0] * x + m[2] * y + m[4], py = m[1] * x + m[3] * y + m[5];
    box = {std::min(box[0], px), std::min(box[1], py), std::max(box[2], px), std::max(box[3], py)};
  }
  return box;
}

// Holds for convex quads of either direction: the point is inside unless it has edges on both
// sides of it. A point on the outline counts as inside.
bool inside_quad(const ClipQuad& quad, std::array<double, 2> p) {
  int positive = 0, negative = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& a = quad.points[i];
    const auto& b = quad.points[(i + 1) % 4];
    const double e = edge({a[0], a[1]}, {b[0], b[1]}, p);
    positive += e > 0 ? 1 : 0;
    negative += e < 0 ? 1 : 0;
  }
  return positive == 0 || negative == 0;
}

void draw_image(Canvas& canvas, const DocImage& image) {
  if (image.image.width == 0 || image.image.height == 0 || image.size[0] <= 0 || image.size[1] <= 0) return;
  const auto box = mapped_box(image.affine, {0, 0, image.size[0], image.size[1]});
  const Inverse inverse = invert(image.affine);
  canvas.each_in(box[0], box[1], box[2], box[3], [&](int sx, int sy, std::array<double, 2> p) {
    const auto uv = inverse.apply(p);
    // The far edges are excluded, so images laid side by side do not both paint a sample on their
    // common edge.
    if (uv[0] < 0 || uv[1] < 0 || uv[0] >= image.size[0] || uv[1] >= image.size[1]) return;
    // The clip is in page coordinates, so it is tested with the page point and not with uv.
    if (image.clip && !inside_quad(*image.clip, p)) return;
    // Takes the nearest texel without smoothing: at 7.4 of a width of 10, a picture 4 texels wide
    // gives 2.96, so texel 2. The minimum guards against rounding up to the width.
    const auto tx = std::min(image.image.width - 1, static_cast<std::uint32_t>(uv[0] / image.size[0] * image.image.width));
    const auto ty = std::min(image.image.height - 1, static_cast<std::uint32_t>(uv[1] / image.size[1] * image.image.height));
    const auto* px = &image.image.pixels[(std::size_t{ty} * image.image.width + tx) * 4];
    canvas.blend(sx, sy, {px[0] / 255.0F, px[1] / 255.0F, px[2] / 255.0F}, px[3] / 255.0F);
  });
}

// The outline as line segments, each quadratic curve in eight.
std::vector<std::array<double, 4>> segments_of(const CurveSet& outline) {
  std::vector<std::array<double, 4>> lines;
  for (const Curve& c : outline.curves) {
    double px = c[0], py = c[1];
    for (int i = 1; i <= 8; ++i) {
      const double t = i / 8.0, u = 1 - t;
      // At i = 8 the weights are exactly 0, 0 and 1, so the last piece ends on the curve's own end
      // point and joined curves leave no gap for the winding count.
      const double x = u * u * c[0] + 2 * u * t * c[2] + t * t * c[4];
      const double y = u * u * c[1] + 2 * u * t * c[3] + t * t * c[5];
      lines.push_back({px, py, x, y});
      px = x;
      py = y;
    }
  }
  return lines;
}

// Counts the lines crossed by a ray towards larger x, with opposite signs for the two directions.
// The outline's loops must be closed for the count to mean anything.
int winding(const std::vector<std::array<double, 4>>& lines, std::array<double, 2> p) {
  int w = 0;
  for (const auto& [x0, y0, x1, y1] : lines) {
    // An end point on the ray's height belongs to one side only, so a corner between two lines is
    // not counted twice. Horizontal lines never pass, which keeps the division below from having a
    // zero divisor.
    if ((y0 <= p[1]) != (y1 <= p[1])) {
      const double x = x0 + (p[1] - y0) / (y1 - y0) * (x1 - x0);
      if (x > p[0]) w += y1 > y0 ? 1 : -1;
    }
  }
  return w;
}

}  // namespace

Raster rasterise(const SvgDocument& page, int width, int height) {
  Canvas canvas{width * kSub, height * kSub, page.view_box[0], page.view_box[1],
                std::vector<std::array<float, 3>>(static_cast<std::size_t>(width * kSub) * (height * kSub), {1, 1, 1})};
  for (const PaintOp& op : page.ops) {
    if (op.tag == PaintOp::Tag::Mesh) {
      draw_triangles(canvas, page, op.start, op.count);
    } else {
      draw_image(canvas, page.images[op.start]);
    }
  }
  // Flattened once per glyph, as several instances may share one.
  std::vector<std::vector<std::array<double, 4>>> outlines;
  for (const DocGlyph& glyph : page.glyphs) outlines.push_back(segments_of(*glyph.outline));
  for (const DocInstance& instance : page.instances) {
    const auto box = mapped_box(instance.affine, page.glyphs[instance.glyph].outline->bounds);
    const Inverse inverse = invert(instance.affine);
    const auto& lines = outlines[instance.glyph];
    canvas.each_in(box[0], box[1], box[2], box[3], [&](int sx, int sy, std::array<double, 2> p) {
      // Samples are taken back into glyph coordinates, so the flattened outline serves whatever
      // the instance's transform. Any nonzero winding is filled, in either direction.
      if (winding(lines, inverse.apply(p)) != 0) canvas.blend(sx, sy, instance.color, instance.alpha);
    });
  }
  Raster raster{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::array<float, 3> sum{};
      for (int j = 0; j < kSub; ++j) {
        for (int i = 0; i < kSub; ++i) {
          const auto& s = canvas.samples[static_cast<std::size_t>(y * kSub + j) * canvas.width + (x * kSub + i)];
          for (std::size_t c = 0; c < 3; ++c) sum[c] += s[c];
        }
      }
      for (std::size_t c = 0; c < 3; ++c) {
        // With 8 of 16 samples black on white the mean is 0.5, and 127.5 rounds to 128.
        raster.rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
            static_cast<std::uint8_t>(std::lround(std::clamp(sum[c] / (kSub * kSub), 0.0F, 1.0F) * 255));
      }
    }
  }
  return raster;
}

// Both pictures must have the same size and at least one pixel, since a's size drives the loop and
// the divisions.
Difference compare(const Raster& a, const Raster& b, int threshold) {
  double total = 0;
  std::size_t over = 0;
  const std::size_t pixels = static_cast<std::size_t>(a.width) * a.height;
  for (std::size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const int d = std::abs(int{a.rgb[i * 3 + c]} - int{b.rgb[i * 3 + c]});
      total += d;
      worst = std::max(worst, d);
    }
    over += worst > threshold ? 1 : 0;
  }
  // The mean difference per channel, then the share of pixels whose worst channel exceeds the
  // threshold. Two pixels differing by 60 in one channel, at threshold 50, give 60 / 6 = 10 and
  // 0.5.
  return {total / static_cast<double>(pixels * 3), static_cast<double>(over) / static_cast<double>(pixels)};
}

}  // namespace pdf_test
