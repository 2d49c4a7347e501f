#pragma once
// How the text-element kind presents itself to the board's registrar: the run record and the
// bounds of every entity with a run. It owns no element kind: runs belong to their creators.
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_text_element {

class TextElementPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "text-element"; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& /*world*/,
                                 varkel_core::entity::EntityId /*entity*/) const override {
    return false;
  }
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // Runs that keep a non-uniform scale are matched first: their box follows both scales.
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
};

}  // namespace varkel_plugin_text_element
