#pragma once
// The database cylinder's top rings: three open front arcs drawn on child entities of the
// shape, rebuilt from its geometry and stroke whenever either changes. Errors of the single
// inserts and despawns are ignored: the rings are decoration derived again on the next sync.
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_shape::db_rings {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Geometry;

// Creates, rewrites in place or removes the shape's ring children: they exist only for a
// "db" with a visible stroke large enough to hold them. A second child of one index is
// despawned, the first kept and rewritten.
void sync_db_top_ring_children(VoskWorld& world, EntityId shape, const Geometry& geometry,
                               const PolylineGeometry* stroke, float scale_x, float scale_y);
// Despawns every child of the shape that carries a DbTopRing.
void remove_db_top_ring_children(VoskWorld& world, EntityId shape);

}  // namespace varkel_plugin_shape::db_rings
