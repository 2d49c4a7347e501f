#include <varkel_plugin_task_card/descriptor.hpp>

#include <memory>

#include <varkel_plugin_task_card/components.hpp>
#include <varkel_plugin_task_card/factory.hpp>

namespace varkel_plugin_task_card {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

bool TaskCardPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<components::TaskCard>(entity) != nullptr;
}

void TaskCardPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::TaskCardFactory>());
}

}  // namespace varkel_plugin_task_card
