/*
 * Decides which resize handles a selection gets. The first plugin descriptor with an answer
 * settles it; otherwise the entities' own modes must agree, and a disagreement or an empty
 * selection gives corners and edges.
 */
#include <varkel_editor/host/handle_mode.hpp>

#include <optional>
#include <vector>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_editor/host/groups.hpp>

namespace varkel_editor::host::handle_mode {

using varkel_core::components::Group;

HandleMode selection_handle_mode(ToolContext& context, std::span<const EntityId> entities) {
  if (entities.empty()) return HandleMode::CornersAndEdges;
  if (context.plugins) {
    for (const auto& descriptor : context.plugins->descriptors()) {
      if (const auto answer = descriptor->select_selection_handle_mode(context, entities)) return *answer;
    }
  }

  std::vector<EntityId> folded;
  // A lone group without a bounds provider is judged by its listed members, while one that has a
  // provider answers for itself.
  if (entities.size() == 1 && !context.bounds.provider_for(context.world, entities.front()) &&
      context.world.get<Group>(entities.front())) {
    folded = groups::listed_members(context.world, entities.front());
  }
  // A group that lists no members ends up here too, so the loop below has at least one entity.
  if (folded.empty()) folded.assign(entities.begin(), entities.end());

  std::optional<HandleMode> common;
  for (const EntityId entity : folded) {
    const HandleMode mode = context.bounds.resize_handle_mode(context.world, entity);
    if (common && *common != mode) return HandleMode::CornersAndEdges;
    common = mode;
  }
  return common.value_or(HandleMode::CornersAndEdges);
}

}  // namespace varkel_editor::host::handle_mode
