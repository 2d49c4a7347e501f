#pragma once
// How the text kind presents itself to the board's registrar: the "text.content" record
// factory and the entities it owns, those with a text box.
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_text {

class TextPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "text"; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
};

}  // namespace varkel_plugin_text
