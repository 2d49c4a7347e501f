#pragma once
// How the shape element presents itself to the board: which entities are shapes, what they
// offer the selection, and the two record factories it brings.
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_shape {

// The descriptor's id, also the kind's bundle name in the plugins manifest.
inline constexpr std::string_view kPluginId = "shape";

class ShapePluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // Every entity with a Geometry, stickers included.
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  // ["shape"] for a shape, then "text" while it shows inline text; nothing for other kinds
  // that carry a Geometry.
  [[nodiscard]] std::vector<std::string> get_capabilities(varkel_core::world::VoskWorld& world,
                                                          varkel_core::entity::EntityId entity) const override;
  // "disable-shape-text" first, then "shape".
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
};

}  // namespace varkel_plugin_shape
