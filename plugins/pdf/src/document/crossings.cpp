#include "document/crossings.hpp"

#include <algorithm>

namespace varkel_plugin_pdf::document::crossings {
namespace {

struct Edge {
  path::Vec2 a, b;
  float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

// The sign of the turn from a to b to c.
int turn(path::Vec2 a, path::Vec2 b, path::Vec2 c) {
  const double cross = (double{b.x} - a.x) * (double{c.y} - a.y) - (double{b.y} - a.y) * (double{c.x} - a.x);
  return (cross > 0) - (cross < 0);
}

// Each edge's ends strictly on either side of the other: edges that only touch, or share an
// end as neighbours do, do not cross.
bool cross(const Edge& e, const Edge& f) {
  return turn(e.a, e.b, f.a) * turn(e.a, e.b, f.b) < 0 && turn(f.a, f.b, e.a) * turn(f.a, f.b, e.b) < 0;
}

}  // namespace

bool within(const std::vector<path::Polyline>& contours, const Budget& budget) {
  std::size_t count = 0;
  for (const path::Polyline& contour : contours) count += contour.points.size();
  if (count > budget.edges) return false;
  std::vector<Edge> edges;
  edges.reserve(count);
  for (const path::Polyline& contour : contours) {
    const auto& points = contour.points;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const path::Vec2 a = points[i];
      const path::Vec2 b = points[(i + 1) % points.size()];
      if (a == b) continue;
      edges.push_back({a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)});
    }
  }
  std::ranges::sort(edges, {}, &Edge::min_x);
  std::size_t tests = 0;
  std::size_t crossings = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t j = i + 1; j < edges.size() && edges[j].min_x <= edges[i].max_x; ++j) {
      if (++tests > budget.tests) return false;
      if (edges[j].min_y > edges[i].max_y || edges[j].max_y < edges[i].min_y) continue;
      if (cross(edges[i], edges[j]) && ++crossings > budget.crossings) return false;
    }
  }
  return true;
}

}  // namespace varkel_plugin_pdf::document::crossings
