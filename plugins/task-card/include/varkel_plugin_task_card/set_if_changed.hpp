#pragma once
// Writes that only happen when the value differs, so that a rebuild of an unchanged card
// marks nothing changed and the plugin comes to rest. Exact float comparison: a NaN always
// differs.
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_task_card::renderer {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// Geometry: the kind and the parameters it uses (a circle its radius; a rounded rectangle and
// a document all three; the others width and height).
void set_if_changed(VoskWorld& world, EntityId entity, const varkel_plugin_shape_element::components::Geometry& value);
void set_if_changed(VoskWorld& world, EntityId entity, const varkel_core::components::BoundingBox& value);
// Fill: a solid fill its colour, a gradient its angle and both colours.
void set_if_changed(VoskWorld& world, EntityId entity, const varkel_plugin_shape_element::components::Fill& value);
void set_if_changed(VoskWorld& world, EntityId entity, const varkel_plugin_shape_element::components::Stroke& value);
void set_if_changed(VoskWorld& world, EntityId entity, const varkel_core::components::Transform& value);
// Always written on the normal layer.
void set_if_changed(VoskWorld& world, EntityId entity, const varkel_core::components::ZIndex& value);

}  // namespace varkel_plugin_task_card::renderer
