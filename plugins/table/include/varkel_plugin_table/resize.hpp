#pragma once
// Resizing a whole table: its tracks scale to the new outer size (none below 40) and every
// cell is laid out again from them. The edge of the table's frame that the user moved less
// stays where it was.
#include <optional>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_table::resize {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A cell's new box written into the world at once: the placement (scale 1 x 1, rotation
// kept), the rectangle, the bounds, the text box (text_size, content offset 0, laid out
// again) and the stroke outline.
void place_cell(VoskWorld& world, EntityId cell, Vec2 center, Vec2 size, Vec2 text_size);

// False without TableMeta, cells or a measurable cell. With a target box, the edge that moved
// less stays (on a tie, the right and the bottom).
bool apply_table_group_dimension_resize(VoskWorld& world, EntityId table, const std::optional<BoundingBox>& target,
                                        float target_width, float target_height);

}  // namespace varkel_plugin_table::resize
