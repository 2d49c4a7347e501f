#pragma once
// How the task card presents itself to the board: which entities are cards and the record
// factory they are read with.
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_task_card {

// The descriptor's id, also the kind's bundle name in the plugins manifest.
inline constexpr std::string_view kPluginId = "task-card";

class TaskCardPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // The entity has a TaskCard.
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
};

}  // namespace varkel_plugin_task_card
