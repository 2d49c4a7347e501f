#pragma once
// The live preview of the line tool: the connector's polyline for each line type and, for
// elbows, a path that leaves and enters bound sides perpendicularly and goes around the
// elements in its way. Routing is the costly step: it runs only when the plain elbow crosses
// an element, and at most once per 20 units of end movement within one drag.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line/reroute.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/routing.hpp>

namespace varkel_plugin_line::tool_preview {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::binding::Side;
using varkel_plugin_line_element::routing::Obstacle;
using varkel_plugin_line_element::routing::Route;

enum class LineType : std::uint8_t { Straight = 0, ElbowHorizontal = 1, ElbowVertical = 2, Curved = 3 };

// How a pending end sits on its target.
enum class Anchor : std::uint8_t { AutoCenter = 0, FixedSide = 1, FixedPoint = 2 };

// The pending binding of one connector end.
struct ToolBinding {
  Anchor anchor = Anchor::AutoCenter;
  Side side = Side::Top;
  float first = 0.0f;   // fixed side: t along the side; fixed point: local x
  float second = 0.0f;  // fixed point: local y
  EntityId target;
  friend bool operator==(const ToolBinding&, const ToolBinding&) = default;
};

using reroute::Router;

// The connector's ends as the drag has them.
struct DragEnds {
  LineType type = LineType::Straight;
  Vec2 start;
  Vec2 end;
  std::optional<ToolBinding> start_binding;
  std::optional<ToolBinding> end_binding;
};

// Straight: the two ends; curved: 33 samples of the S-curve; elbows: one corner (or a detour
// around a start that faces away), with 60-unit stubs out of bound sides.
[[nodiscard]] std::vector<Vec2> generate_preview_points(const DragEnds& ends);

// Between two bound sides that face each other: each stub shortened to 45 % of the gap, the
// middle leg halfway between. None otherwise.
[[nodiscard]] std::optional<std::vector<Vec2>> symmetric_opposite_side_route(std::optional<Vec2> start_stub,
                                                                           std::optional<Side> start_side,
                                                                           std::optional<Vec2> end_stub,
                                                                           std::optional<Side> end_side, Vec2 start,
                                                                           Vec2 end);
// Inserts a corner into every slanted segment, the first and last turning as their sides ask.
void orthogonalize(std::vector<Vec2>& points, std::optional<Side> start_side, std::optional<Side> end_side);
[[nodiscard]] bool polyline_crosses_any(std::span<const Vec2> points, std::span<const BoundingBox> boxes);
// The boxes some segment crosses, each counted once.
[[nodiscard]] std::size_t count_crossings(std::span<const Vec2> points, std::span<const BoundingBox> boxes);
// The world point of a binding on the given side; none when the target lacks a box or a
// transform, or a fixed binding sits on another side.
[[nodiscard]] std::optional<Vec2> route_anchor(const VoskWorld& world, const ToolBinding& binding, Side side);

// The routing state of one drag; a press starts a fresh one.
class ElbowRouting {
 public:
  explicit ElbowRouting(Router router) : router_(std::move(router)) {}

  // The basic elbow, or a route around the obstacles that crosses fewer of them.
  [[nodiscard]] std::vector<Vec2> route(const VoskWorld& world, const DragEnds& ends, std::vector<Vec2> basic);
  void clear();

 private:
  Router router_;
  std::optional<std::vector<BoundingBox>> obstacle_boxes_;  // collected once per drag
  Route last_route_;
  bool route_valid_ = false;
  Vec2 routed_end_;
};

}  // namespace varkel_plugin_line::tool_preview
