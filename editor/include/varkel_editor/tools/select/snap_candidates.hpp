#pragma once
// The boxes a moved or resized selection snaps to, gathered from the board (top-level,
// selectable, unselected and in view), nearest first, and the move snap with its equal
// spacing on top of the alignment.
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_snap_guides/snap_guides.hpp>

namespace varkel_editor::tools::select {

using varkel_core::components::BoundingBox;
using varkel_core::tools::ToolContext;
using varkel_core::tools::tool_input::InputState;
using varkel_snap_guides::SnapCandidate;
using varkel_snap_guides::SnapResult;

// A view not laid out yet (no width or height) shows everything.
[[nodiscard]] bool snap_candidate_visible(const InputState& input, const BoundingBox& box);

// Placed elements in view that no render plugin excludes, sorted stably by the distance
// of their centres from the moving box's.
[[nodiscard]] std::vector<SnapCandidate> move_snap_candidates(ToolContext& context, const BoundingBox& moving);
// Every element with a box whose world bounds are in view, sorted the same way.
[[nodiscard]] std::vector<SnapCandidate> resize_snap_candidates(ToolContext& context, const BoundingBox& resized);

// Alignment with the candidates, then equal spacing on each axis that found no alignment.
[[nodiscard]] SnapResult snap_move(ToolContext& context, const BoundingBox& moving);

}  // namespace varkel_editor::tools::select
