#pragma once
// The geometry the label gaps rest on: the board box of a turned label, whether a line's drawn
// path passes through a box, the comparison of two gap lists and the one order of gap
// rectangles. Pure but for reading a line's geometry and placement from the world.
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line::label_geometry {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::components::LineGapList;
using varkel_plugin_line_element::components::LineGapRect;

// Where a label stands on the board.
struct LabelRegion {
  EntityId line;
  Vec2 center;  // world
  float half_width = 0.0f;
  float half_height = 0.0f;
  float rotation = 0.0f;  // radians
  friend bool operator==(const LabelRegion&, const LabelRegion&) = default;
};

// A point of the line's own coordinates on the board: its Transform about the centre of its
// BoundingBox (none counts as the identity, a missing box as the centre (0, 0)), and back.
[[nodiscard]] Vec2 line_to_world(const VoskWorld& world, EntityId line, Vec2 local);
[[nodiscard]] Vec2 world_to_line(const VoskWorld& world, EntityId line, Vec2 world_point);

[[nodiscard]] BoundingBox label_region_aabb(const LabelRegion& region);
// Inclusive on every side of the box.
[[nodiscard]] bool segment_intersects_bounds(const BoundingBox& box, Vec2 a, Vec2 b);
// Whether the line as drawn (curves by 24 chords, curved polyline segments by 16) passes
// through the board box.
[[nodiscard]] bool line_intersects_label_region(const VoskWorld& world, EntityId line, const BoundingBox& box);
// Whether `next` differs from `current` by more than 0.001 anywhere (NaN always differs).
[[nodiscard]] bool gap_list_changed(const LineGapList* current, std::span<const LineGapRect> next);
// Stable, ascending by centre, half sizes and rotation, each in IEEE-754 total order.
void sort_gap_rects(std::vector<LineGapRect>& rects);

}  // namespace varkel_plugin_line::label_geometry
