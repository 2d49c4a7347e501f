/*
 * Holds the render plugins and decides which one handles an entity. Descriptors live in a list in
 * registration order, and `by_id_` maps each id to its position there, so both must change
 * together. The registrar lets a plugin add its component and bounds entries before handing it to
 * the registry.
 */
#include <varkel_core/plugin_registry.hpp>

#include <algorithm>
#include <utility>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>

namespace varkel_core::plugin_registry {

void RenderPluginRegistry::insert(std::unique_ptr<RenderPluginDescriptor> descriptor) {
  // The current list size is the slot a new descriptor will take. A repeated id keeps its old
  // slot, so the replacement inherits its place in the search order.
  const auto [it, added] = by_id_.try_emplace(std::string(descriptor->id()), descriptors_.size());
  if (added) {
    descriptors_.push_back(std::move(descriptor));
  } else {
    descriptors_[it->second] = std::move(descriptor);
  }
}

const RenderPluginDescriptor* RenderPluginRegistry::get(std::string_view id) const {
  const auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : descriptors_[it->second].get();
}

const RenderPluginDescriptor* RenderPluginRegistry::find_for_entity(VoskWorld& world, EntityId entity) const {
  if (const auto* type = world.get<components::EntityType>(entity)) {
    // The plugin named by the entity's type goes first but must still claim the entity; otherwise
    // the earliest registered one that does wins.
    if (const RenderPluginDescriptor* named = get(type->kind); named && named->owns_entity(world, entity)) {
      return named;
    }
  }
  for (const auto& descriptor : descriptors_) {
    if (descriptor->owns_entity(world, entity)) return descriptor.get();
  }
  return nullptr;
}

Capabilities RenderPluginRegistry::get_capabilities_for_entity(VoskWorld& world, EntityId entity) const {
  Capabilities capabilities;
  for (const auto& descriptor : descriptors_) capabilities |= descriptor->get_capabilities(world, entity);
  return capabilities;
}

PluginRegistrar::PluginRegistrar() { varkel_core::components::register_core_factories(components); }

void PluginRegistrar::register_plugin(std::unique_ptr<RenderPluginDescriptor> descriptor) {
  // Both calls must precede the move below, which leaves `descriptor` null.
  descriptor->register_components(components);
  descriptor->register_bounds(bounds);
  plugins.insert(std::move(descriptor));
}

void PluginRegistrar::register_late_world_system(std::unique_ptr<systems::WorldSystem> system) {
  late_world_systems.push_back(std::move(system));
}

}  // namespace varkel_core::plugin_registry
