/*
 * Computes the union of the world boxes of entities owned by at least one plugin that contributes
 * to export bounds, giving nullopt when there is none.
 */
#include <varkel_renderer/runtime/export_bounds.hpp>

#include <algorithm>
#include <vector>

#include <varkel_core/world_transform.hpp>

namespace varkel_renderer::runtime {

std::optional<BoundingBox> compute_export_bounds(const VoskWorld& world,
                                                 std::span<const std::unique_ptr<RenderPlugin>> plugins) {
  std::vector<const RenderPlugin*> framing;
  for (const auto& plugin : plugins) {
    if (plugin->contributes_to_export_bounds()) framing.push_back(plugin.get());
  }
  std::optional<BoundingBox> bounds;
  if (framing.empty()) return bounds;
  world.each<BoundingBox>([&](EntityId entity, const BoundingBox& local) {
    if (std::ranges::none_of(framing, [&](const RenderPlugin* plugin) { return plugin->owns_entity(world, entity); })) {
      return;
    }
    const auto placement = varkel_core::world_transform::resolve_world_transform(world, entity);
    // An entity without a resolved transform has its local box taken as already in world space.
    const BoundingBox box =
        placement ? local.to_world_rotated(placement->position, placement->scale, placement->rotation) : local;
    // Starting from the first box, not a zero box, keeps the origin out of the result.
    bounds = bounds ? bounds->union_with(box) : box;
  });
  return bounds;
}

}  // namespace varkel_renderer::runtime
