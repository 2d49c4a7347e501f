/*
 * Feeds polygon contours to the GLU tessellator and gathers the triangles it emits. The input
 * points are copied to doubles first, then passed by address, and the callbacks write into one
 * Collector handed over as the polygon data. Callbacks and properties are set before the polygon
 * begins, and the result is judged only after it ends.
 */
#include "document/glu_tess.hpp"

#include <GL/glu.h>

#include <array>
#include <cmath>
#include <deque>
#include <memory>

namespace varkel_plugin_pdf::document::glu_tess {

namespace {

using Coords = std::array<GLdouble, 3>;

struct Collector {
  std::deque<Coords> combined;  // crossings the tessellator made; must outlive the polygon
  std::vector<path::Vec2> triangles;
  bool failed = false;
};

using Callback = void (*)();

void on_vertex(void* vertex, void* data) {
  // The pointer is whatever was registered for the vertex: an entry of the input list or one made
  // by on_combine.
  const auto* coords = static_cast<const GLdouble*>(vertex);
  static_cast<Collector*>(data)->triangles.push_back(
      {static_cast<float>(coords[0]), static_cast<float>(coords[1])});
}

void on_combine(GLdouble coords[3], void* /*neighbours*/[4], GLfloat /*weights*/[4], void** out, void* data) {
  auto& collector = *static_cast<Collector*>(data);
  // A deque keeps earlier elements in place when it grows, so pointers already given to the
  // tessellator stay valid.
  collector.combined.push_back({coords[0], coords[1], coords[2]});
  *out = collector.combined.back().data();
}

void on_error(GLenum /*code*/, void* data) { static_cast<Collector*>(data)->failed = true; }

// Registering an edge-flag callback makes the tessellator emit separate triangles only.
void on_edge_flag(GLboolean /*flag*/, void* /*data*/) {}
void on_begin(GLenum /*type*/, void* /*data*/) {}
void on_end(void* /*data*/) {}

struct TessDeleter {
  void operator()(GLUtesselator* tess) const { gluDeleteTess(tess); }
};

}  // namespace

std::optional<std::vector<path::Vec2>> triangulate(const std::vector<path::Polyline>& contours, path::FillRule rule) {
  // Filled completely before any address is taken, since growing the vector later would move
  // points the tessellator still refers to.
  std::vector<Coords> input;
  for (const auto& contour : contours) {
    for (const auto& p : contour.points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
      input.push_back({p.x, p.y, 0.0});
    }
  }
  std::unique_ptr<GLUtesselator, TessDeleter> tess(gluNewTess());
  if (!tess) return std::nullopt;
  Collector collector;
  gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&on_begin));
  gluTessCallback(tess.get(), GLU_TESS_END_DATA, reinterpret_cast<Callback>(&on_end));
  gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&on_vertex));
  gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&on_combine));
  gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&on_error));
  gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&on_edge_flag));
  gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE,
                  rule == path::FillRule::EvenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
  // All points lie at z = 0, so the normal is given rather than left for GLU to work out from the
  // points.
  gluTessNormal(tess.get(), 0.0, 0.0, 1.0);
  gluTessBeginPolygon(tess.get(), &collector);
  std::size_t at = 0;
  for (const auto& contour : contours) {
    gluTessBeginContour(tess.get());
    for (std::size_t i = 0; i < contour.points.size(); ++i, ++at) {
      // The first pointer is the position, the second is what on_vertex later receives.
      gluTessVertex(tess.get(), input[at].data(), input[at].data());
    }
    gluTessEndContour(tess.get());
  }
  gluTessEndPolygon(tess.get());
  // Empty contours still succeed with an empty list; a partial triangle counts as failure.
  if (collector.failed || collector.triangles.size() % 3 != 0) return std::nullopt;
  return std::move(collector.triangles);
}

}  // namespace varkel_plugin_pdf::document::glu_tess
