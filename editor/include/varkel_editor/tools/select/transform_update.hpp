#pragma once
// A move, resize or rotation in progress: the pointer's displacement since the start
// turned into preview placements of the targets, their followers and children, with
// snapping and guides; the stored placements change only for elements that resize by
// their own size. Also the placement helpers the select tool shares.
#include <utility>
#include <vector>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/world.hpp>
#include <varkel_editor/tools/select/select_state.hpp>

namespace varkel_editor::tools::select {

using varkel_core::tools::ToolContext;

// Move snapping runs at most this often; between runs the last offsets are reused and its
// guides stay shown.
inline constexpr double kSnapIntervalMs = 16.0;
// A frame within this angle of a quarter turn lands on it (without Shift).
inline constexpr float kQuarterTurnSnap = 0.087f;

// Recomputes every placement from the start data and the pointer; `now_ms` is the shared
// clock's time.
void update_transform(ToolContext& context, SelectState& state, double now_ms);

// Stores a world placement as the entity's preview placement in its parent's space.
void set_transform_from_world(const varkel_core::world::VoskWorld& world, varkel_core::preview::PreviewState& preview,
                              EntityId entity, const Transform& world_transform);

// The entity's children are drawn relative to its preview; a child that follows its
// parent only through the parent loses its own preview placement.
void sync_child_preview_transforms(const varkel_core::world::VoskWorld& world,
                                   varkel_core::preview::PreviewState& preview, EntityId entity);

// Placements of children that a handle drag reports: shown and stored, and their
// descendants marked to be drawn again.
void apply_child_handle_preview_transforms(varkel_core::world::VoskWorld& world,
                                           varkel_core::preview::PreviewState& preview,
                                           const std::vector<std::pair<EntityId, Transform>>& placements);

}  // namespace varkel_editor::tools::select
