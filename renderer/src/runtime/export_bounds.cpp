#include <varkel_renderer/runtime/export_bounds.hpp>

#include <varkel_core/world_transform.hpp>

namespace varkel_renderer::runtime {

std::optional<BoundingBox> compute_export_bounds(
    const VoskWorld& world, std::span<const std::unique_ptr<RenderPlugin>> plugins,
    const PluginEntityCache& plugin_entities) {
  std::optional<BoundingBox> bounds;
  for (const auto& plugin : plugins) {
    if (!plugin->contributes_to_export_bounds()) continue;
    const auto set = plugin_entities.sets.find(plugin->id());
    if (set == plugin_entities.sets.end()) continue;
    for (const EntityId entity : set->second) {
      const BoundingBox* local = world.get<BoundingBox>(entity);
      if (local == nullptr) continue;
      const auto placement = varkel_core::world_transform::resolve_world_transform(world, entity);
      const BoundingBox box =
          placement ? local->to_world_rotated(placement->position, placement->scale, placement->rotation)
                    : *local;
      bounds = bounds ? bounds->union_with(box) : box;
    }
  }
  return bounds;
}

}  // namespace varkel_renderer::runtime
