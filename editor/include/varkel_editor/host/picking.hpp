#pragma once
// Which element lies under the pointer and what a click on it selects: the element drawn
// on top (a clickable element before any selectable one), an editable child, and the
// climb from a child or group member to the target the selection takes.
#include <compare>
#include <cstdint>
#include <optional>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/world.hpp>

namespace varkel_editor::host::picking {

using varkel_core::bounds_provider_registry::BoundsProviderRegistry;
using varkel_core::entity::EntityId;
using varkel_core::tools::ToolContext;
using varkel_core::world::VoskWorld;

// An element's box is widened by this many screen pixels before its exact hit test.
inline constexpr float kPickMarginPx = 12.0f;
// The zoom the margin is divided by is at least this (2^-23).
inline constexpr float kMinPickZoom = 1.1920929e-07f;

// Where an element is drawn: the greater key is on top. Missing components count as the
// normal layer, z 0 and order 0.
struct PickKey {
  std::uint8_t layer = 1;
  std::int32_t z = 0;
  std::uint32_t order = 0;
  friend auto operator<=>(const PickKey&, const PickKey&) = default;
};

[[nodiscard]] PickKey pick_key(const VoskWorld& world, EntityId entity);

// The top-level element under the input's world position. A non-selectable element with a
// click action wins over every selectable one; other non-selectable elements are passed
// over. Among equal keys the first in storage order wins.
[[nodiscard]] std::optional<EntityId> pick_entity(ToolContext& context);

// The topmost selectable child under the pointer that supports in-place editing.
[[nodiscard]] std::optional<EntityId> pick_interactive_child(ToolContext& context);

// What a click at the pointer selects: the picked element, else the editable child, each
// resolved to its selection target.
[[nodiscard]] std::optional<EntityId> pick_selection_target(ToolContext& context);

// What selecting the element selects: a child's target, a group member's group (a
// structured container's member itself once its container or a sibling is selected).
[[nodiscard]] EntityId resolve_selection_target(ToolContext& context, EntityId entity);

// A child of a non-selectable parent is its own target unless it follows the parent's
// preview only; otherwise the parent's group, else the parent.
[[nodiscard]] EntityId selection_target_for_child(const VoskWorld& world, EntityId entity);

// The structured container (a table) whose members are selected one by one; none for
// other elements and for elements without a bounds provider.
[[nodiscard]] std::optional<EntityId> structured_selection_container(const VoskWorld& world,
                                                                    const BoundsProviderRegistry& bounds,
                                                                    EntityId entity);

[[nodiscard]] bool child_has_nonselectable_parent(const VoskWorld& world, EntityId entity);

}  // namespace varkel_editor::host::picking
