#pragma once
// A board of rectangle shapes and elbow connectors bound to them, for the reroute and the
// upkeep: components placed directly, identity transforms unless said.
#include <optional>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line/reroute.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line::testing {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_plugin_line_element::binding::AutoCenter;
using varkel_plugin_line_element::binding::LineBinding;
using varkel_plugin_line_element::binding::LineBindingEnd;
using varkel_plugin_line_element::binding::Side;
using varkel_plugin_line_element::components::PolylineGeometry;
using Points = std::vector<Vec2>;

struct ConnectorBoard {
  varkel_core::world::VoskWorld world;
  varkel_core::preview::PreviewState preview;
  int routed = 0;  // calls of the counting router
  reroute::Router router = [this](auto... args) {
    ++routed;
    return varkel_plugin_line_element::routing::route_orthogonal(args...);
  };

  // A w × h rectangle shape centred on its position.
  EntityId rect(Vec2 centre, float w, float h) {
    const EntityId e = world.spawn_empty();
    world.put(e, Transform{centre, {1, 1}, 0});
    world.put(e, BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}});
    world.put(e, varkel_plugin_shape_element::components::Geometry::sized(
                              varkel_plugin_shape_element::components::ShapeKind::Rect, w, h));
    return e;
  }
  // An elbow connector through the points (its own frame), its ends as given.
  EntityId connector(Points points, std::optional<LineBindingEnd> start, std::optional<LineBindingEnd> end,
                     std::optional<Transform> transform = std::nullopt) {
    const EntityId e = world.spawn_empty();
    PolylineGeometry polyline;
    polyline.points = std::move(points);
    polyline.orthogonal = true;
    world.put(e, varkel_plugin_line_element::curve::bounds(polyline));
    world.put(e, std::move(polyline));
    world.put(e, LineBinding{std::move(start), std::move(end)});
    if (transform) world.put(e, *transform);
    return e;
  }
  static LineBindingEnd automatic(EntityId target, Side side) { return {target, AutoCenter{}, side}; }
  const Points& points(EntityId line) const { return world.get<PolylineGeometry>(line)->points; }
  const LineBinding& binding(EntityId line) const { return *world.get<LineBinding>(line); }
};

}  // namespace varkel_plugin_line::testing
