/*
 * Ties the TestRect component to the registries by supplying its type id, an ownership check, the
 * factory that parses it and the provider of its bounds.
 */
#include <varkel_renderer/testing_plugins/test_rect_descriptor.hpp>

#include <varkel_renderer/testing_plugins/test_rect.hpp>

namespace varkel_renderer::testing_plugins {

std::string_view TestRectDescriptor::id() const { return kTestRectType; }

// Carrying a TestRect is the whole test, so ownership changes as the component is added or
// removed.
bool TestRectDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<TestRect>(entity) != nullptr;
}

void TestRectDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<TestRectFactory>());
}

void TestRectDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  bounds.register_for_component<TestRect>(bounds_);
}

}  // namespace varkel_renderer::testing_plugins
