#pragma once
// The start of a move, resize or rotation of the selection: which entities take part,
// their placements and records as they stood, the frame and pivot the gesture measures
// against, and the entities that ride along with a move.
#include <cstdint>
#include <optional>
#include <span>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>
#include <varkel_editor/tools/select/select_state.hpp>

namespace varkel_editor::tools::select {

using varkel_core::tools::ToolContext;

// Followers reached from the roots, each with the depth at which it was first reached;
// roots are never in it, so a chain that leads back to a root, or any cycle, ends.
using FollowerDepths = boost::unordered_flat_map<EntityId, std::uint32_t, std::hash<EntityId>>;
[[nodiscard]] FollowerDepths transitive_follower_depths(const varkel_core::world::VoskWorld& world,
                                                        std::span<const EntityId> roots);

// The entity's world placement as the preview shows it, else its stored Transform.
[[nodiscard]] std::optional<Transform> resolve_transform_for_edit(const varkel_core::world::VoskWorld& world,
                                                                  const varkel_core::preview::PreviewState& preview,
                                                                  EntityId entity);

// The records the entity's bounds provider names for a move (a resize when `is_resize`), as
// they stand: an element whose own record holds its placement changes it with the move.
[[nodiscard]] ComponentSnapshot transform_snapshot(const ToolContext& context, EntityId entity, bool is_resize);

// Records in the state everything the gesture and its commit start from; the world is
// untouched. Without a selection frame the gesture starts from no frame box, no rotation
// and the pivot at the centre of the targets' joint box (the pointer without one), so a
// move of it does not snap.
void init_transform(ToolContext& context, SelectState& state, TransformMode mode, Vec2 press_position);

// Lets every render plugin prepare its own preview of a move of these entities.
void init_plugin_drag_preview(ToolContext& context, std::span<const EntityId> entities);

}  // namespace varkel_editor::tools::select
