/*
 * Recognises a polyline that is nothing more than the plain border of a rectangular shape, and
 * returns its half sizes, thickness and colour. plain_rect_outline first rules out styling, gaps,
 * bindings and an off-centre box, then centred_rectangle checks the points. An empty result means
 * the polyline has something this short form cannot express.
 */
#include <varkel_plugin_line_element/rect_outline.hpp>

#include <cmath>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line_element::rect_outline {
namespace {

using components::ArrowMode;
using components::LineElementPattern;
using components::PolylineGeometry;
using components::Vec2;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;

// A thickness that is zero, negative, infinite or not a number is refused too, so a returned
// outline has a usable width.
bool plain_record(const PolylineGeometry& line) {
  return line.shape_outline && line.closed && line.pattern == LineElementPattern::Solid &&
         line.arrow_mode == ArrowMode::None && !line.fill && !line.handles && !line.auto_smooth &&
         !line.joint_rounded && !line.orthogonal && !line.round_caps && std::isfinite(line.thickness) &&
         line.thickness > 0.0f;
}

// The half sizes of points that go once round a rectangle centred on the origin, clockwise
// from its top left corner, as a shape's outline is written.
std::optional<Vec2> centred_rectangle(const std::vector<Vec2>& points) {
  if (points.size() != 5) return std::nullopt;
  // Two points give the half sizes and the rest must match exactly, with no tolerance. For (-50,
  // -20), (50, -20), (50, 20), (-50, 20), (-50, -20) the result is (50, 20). A different first
  // corner or direction is refused.
  const float x = points[1].x, y = points[2].y;
  if (!std::isfinite(x) || !std::isfinite(y) || !(x > 0.0f) || !(y > 0.0f)) return std::nullopt;
  const Vec2 corners[] = {{-x, -y}, {x, -y}, {x, y}, {-x, y}, {-x, -y}};
  for (std::size_t i = 0; i < 5; ++i) {
    if (points[i].x != corners[i].x || points[i].y != corners[i].y) return std::nullopt;
  }
  return Vec2{x, y};
}

}  // namespace

std::optional<RectOutline> plain_rect_outline(const VoskWorld& world, EntityId entity) {
  const Geometry* geometry = world.get<Geometry>(entity);
  const PolylineGeometry* line = world.get<PolylineGeometry>(entity);
  if (geometry == nullptr || geometry->kind != ShapeKind::Rect || line == nullptr || !plain_record(*line)) {
    return std::nullopt;
  }
  // A second line record, a gap or a binding can change what is drawn, so the points alone would
  // no longer describe the border.
  if (world.get<components::LineGeometry>(entity) != nullptr || world.get<components::LineGap>(entity) != nullptr ||
      world.get<components::LineGapList>(entity) != nullptr || world.get<binding::LineBinding>(entity) != nullptr) {
    return std::nullopt;
  }
  // Without a parent a line turns about its box's centre, the shape about its origin.
  if (world.get<varkel_core::components::Parent>(entity) == nullptr) {
    if (const auto* box = world.get<varkel_core::components::BoundingBox>(entity)) {
      const Vec2 centre = box->center();
      if (centre.x != 0.0f || centre.y != 0.0f) return std::nullopt;
    }
  }
  const auto half = centred_rectangle(line->points);
  if (!half) return std::nullopt;
  return RectOutline{{half->x, half->y}, line->thickness, line->color};
}

}  // namespace varkel_plugin_line_element::rect_outline
