#pragma once
// The frame drawn around a selection: the axis-aligned world box of a multi-selection
// (turned with its members when they share a rotation, or with the frame the last
// transform left), and the selection-frame primitive of one selected element.
#include <optional>
#include <span>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>

namespace varkel_renderer::host::selection_frame {

using varkel_core::components::BoundingBox;
using varkel_core::components::bounds_provider::SelectionBounds;
using varkel_core::entity::EntityId;
using varkel_core::bounds_provider_registry::BoundsProviderRegistry;
using varkel_core::preview::PreviewState;
using varkel_core::preview::SelectionBox;
using varkel_core::world::VoskWorld;

// Rotations closer than this count as equal.
inline constexpr float kSameRotation = 0.0001f;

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

}  // namespace varkel_renderer::host::selection_frame
