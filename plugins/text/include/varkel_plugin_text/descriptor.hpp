#pragma once
// How the text kind presents itself to the board's registrar: the "text.content" record
// factory, the entities it owns (those with a text box), their bounds provider, the text
// options of a selected box and the toolbar's formatting of the selected boxes.
#include <varkel_base/clock.hpp>
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_text {

class TextPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  // The clock restarts the caret blink when the text is edited.
  explicit TextPluginDescriptor(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] std::string_view id() const override { return "text"; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  // {"text": options}, with "rotation" for a turned box; none for an inline text a shape hides.
  [[nodiscard]] std::optional<varkel_core::plugin_registry::Json> get_options(
      varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // {"format": command, "value": argument} on every selected box that is not locked; a
  // changed box is laid out at once when the board has its fonts.
  void update_selection(varkel_core::world::VoskWorld& world, Entities entities,
                        const varkel_core::plugin_registry::Json& update) const override;
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;

 private:
  const varkel_base::clock::Clock& clock_;
};

}  // namespace varkel_plugin_text
