#pragma once
// What a drag of one of a line's handles does: the ends (which bind where they are
// dropped), the middle of a line (which bends it into a polyline), polyline vertices and
// segments, and the label; the preview point of a drag and where the label would go; the
// double click. Edits keep the untouched points where they are drawn.
#include <cstdint>
#include <optional>

#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_line_element::handle_edit {

using varkel_core::Vec2;
using varkel_core::components::bounds_provider::ChildTransforms;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;

// True when the line changed. A dropped end takes the preview's "line.snap" proposal for
// this line and handle, then a line with a bound end has its transform baked into its points.
bool apply_handle_edit(std::uint32_t handle_id, VoskWorld& world, EntityId entity, PreviewState& preview,
                       Vec2 point);
// The board point the drag shows: a snapped end (with the side markers) or an aligned vertex.
[[nodiscard]] Vec2 preview_handle_edit(std::uint32_t handle_id, const VoskWorld& world, EntityId entity,
                                       PreviewState& preview, Vec2 point, float zoom);
// The label where it would sit if the drag ended at the point, in the line's local frame.
[[nodiscard]] ChildTransforms get_child_preview_transforms(const VoskWorld& world, EntityId entity, Vec2 point,
                                                           std::uint32_t handle_id);
// Leaves a LineDoubleClickMarker at the point (local), or at the origin without one.
void handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> point);
// Into segment i at the local point; false without a polyline or past its points.
bool insert_polyline_vertex(VoskWorld& world, EntityId entity, std::size_t segment, Vec2 local);
// The line's own transform moved into its points; the transform becomes the identity.
void bake_transform_into_geometry(VoskWorld& world, EntityId entity);

}  // namespace varkel_plugin_line_element::handle_edit
