#pragma once
// A component registry as a board sets it up before any plugin: the core factories alone.
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core_factories.hpp>

namespace varkel_core::fixtures {

inline component_registry::ComponentRegistry core_registry() {
  component_registry::ComponentRegistry registry;
  components::register_core_factories(registry);
  return registry;
}

}  // namespace varkel_core::fixtures
