#pragma once
// How board input reaches the board: the wheel's zoom step, and the element under the
// pointer as the host picks it without touching the selection. RenderHost::input, which
// routes each event, lives with these.
#include <optional>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_core/world.hpp>
#include <varkel_editor/host/camera_rig.hpp>

namespace varkel_editor::host::input_routing {

// A plain hover move reaches the tool at most once per this many milliseconds.
inline constexpr double kHoverThrottleMs = 50.0;
// The frame asked for after the toolbar is hidden lets it fade out.
inline constexpr double kToolbarHideRenderDelayMs = 350.0;
using camera_rig::wheel_zoom_factor;

// The topmost element under the input state's world position (layer, z, then z-order; the
// first in world order among equals), its group when it is a group member.
[[nodiscard]] std::optional<varkel_core::entity::EntityId> pick_entity_read_only(
    varkel_core::world::VoskWorld& world, const varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds,
    const varkel_core::tools::tool_input::InputState& input);

}  // namespace varkel_editor::host::input_routing
