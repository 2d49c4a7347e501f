#pragma once
// The "preview" event that shows other users what the local user is dragging, at most one
// every 33 ms: the pointer, a mode label whose lifetime the receivers choose, the moved
// elements' placements and the handle being dragged.
#include <varkel_core/tools/tool.hpp>
#include <varkel_editor/tools/select/select_state.hpp>

namespace varkel_editor::tools::select {

inline constexpr double kPreviewSpacingMs = 33.0;

// Appends at most one "preview" event to the response; `now_ms` is the shared clock's time
// and becomes last_preview_ms when an event is made.
void append_preview_event(varkel_core::tools::ToolContext& context, SelectState& state,
                          varkel_core::tools::ToolResponse& response, double now_ms);

}  // namespace varkel_editor::tools::select
