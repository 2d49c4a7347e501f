#pragma once
// The frame drawn around a selection: the axis-aligned world box of a multi-selection
// (turned with its members when they share a rotation, or with the frame the last
// transform left), the select tool's frame with its pivot and rotation handle, and the
// selection-frame primitive of one selected element or of the whole selection.
#include <optional>
#include <span>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>

namespace varkel_editor::host::selection_frame {

using varkel_core::components::BoundingBox;
using varkel_core::components::bounds_provider::SelectionBounds;
using varkel_core::entity::EntityId;
using varkel_core::bounds_provider_registry::BoundsProviderRegistry;
using varkel_core::preview::PreviewState;
using varkel_core::preview::SelectionBox;
using varkel_core::tools::ToolContext;
using varkel_core::world::VoskWorld;

// The frame as the select tool draws and hit-tests it.
struct SelectionFrame {
  // Around one element, the point it turns about; around several, absent: the centre of
  // bounds is the pivot then.
  std::optional<varkel_core::Vec2> pivot;
  // Before rotation.
  BoundingBox bounds;
  float rotation = 0.0f;
  // The rotation handle is offered.
  bool rotatable = false;
  friend bool operator==(const SelectionFrame&, const SelectionFrame&) = default;
};

// Rotations closer than this count as equal.
inline constexpr float kSameRotation = 0.0001f;

// The point turned by `angle` about the pivot; unchanged below kSameRotation.
[[nodiscard]] varkel_core::Vec2 rotate_point(varkel_core::Vec2 point, varkel_core::Vec2 pivot, float angle);

// The axis-aligned box around the box turned by `rotation` about its centre; the box
// itself below kSameRotation.
[[nodiscard]] BoundingBox rotated_aabb(const BoundingBox& box, float rotation);

// The element's selection box and rotation under its preview world placement when it has
// one, else as stored; none without bounds.
[[nodiscard]] std::optional<SelectionBounds> current_selection_bounds(const VoskWorld& world,
                                                                      const BoundsProviderRegistry& bounds,
                                                                      const PreviewState& preview, EntityId entity);

// The axis-aligned world box of the frame around the entities; none when none has bounds.
[[nodiscard]] std::optional<BoundingBox> compute_selection_frame_bounds(const VoskWorld& world,
                                                                        const BoundsProviderRegistry& bounds,
                                                                        const PreviewState& preview,
                                                                        std::span<const EntityId> entities);

// The frame of one selected element with its handle mode and rotation handle; none when
// the element draws its own selection or has no bounds.
[[nodiscard]] std::optional<SelectionBox> single_selection_box(const VoskWorld& world,
                                                               const BoundsProviderRegistry& bounds,
                                                               const PreviewState& preview, EntityId entity);

// The frame around the entities, a group standing for its members; none when the list is
// empty, a single element draws its own selection, or nothing has a placement and bounds.
[[nodiscard]] std::optional<SelectionFrame> selection_frame(ToolContext& context,
                                                            std::span<const EntityId> entities);

// The box, in the frame's own axes turned by `rotation` about its centre, around the
// corners of every placed entity (its selection box, else its local box under its
// placement, else its position); none without any.
[[nodiscard]] std::optional<BoundingBox> compute_frame_bounds(const ToolContext& context,
                                                              std::span<const EntityId> entities, float rotation);

// Replaces the selection-frame primitive by the frame of the entities, keeping the drag
// previews that plugins placed (and the connector dots when a bounds provider keeps them).
// With `override_rotation` the frame is turned by `rotation`; `box` replaces its box.
void update_selection_overlays(ToolContext& context, std::span<const EntityId> entities, bool override_rotation,
                               const std::optional<BoundingBox>& box, float rotation);

}  // namespace varkel_editor::host::selection_frame
