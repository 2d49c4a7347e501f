#pragma once
// The "selection" event as the select tool builds it inside its responses: a group is
// described by its members as they are drawn now, preview placements included.
#include <span>
#include <string_view>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/world.hpp>

namespace varkel_editor::tools::select {

// Without descriptors the capabilities are empty.
[[nodiscard]] varkel_core::ui_event::UIEvent build_selection_event(
    varkel_core::world::VoskWorld& world, const varkel_core::preview::PreviewState& preview,
    const varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds,
    const varkel_core::plugin_registry::RenderPluginRegistry* descriptors,
    std::span<const varkel_core::entity::EntityId> entities, std::string_view reason);

}  // namespace varkel_editor::tools::select
