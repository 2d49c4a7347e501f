#pragma once
// A press target a kind draws on top of elements (a link's badge): the select tool asks every
// registered one before it picks an element, and the first hit raises its event and ends the
// press there, so that the release selects nothing under it.
#include <functional>
#include <optional>

#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::tools::hit_area {

// The event a press at the input's screen position raises; none when it misses the kind's
// targets. The preview moves the elements being dragged.
using HitArea = std::function<std::optional<ui_event::UIEvent>(
    const world::VoskWorld& world, const tool_input::InputState& input, const preview::PreviewState& preview)>;

}  // namespace varkel_core::tools::hit_area
