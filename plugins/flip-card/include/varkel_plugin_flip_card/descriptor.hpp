#pragma once
// How the flip card presents itself to the board: which entities are cards, their record
// factory and bounds (ahead of every other kind's), the options the toolbar shows for a card,
// and the commands of the toolbar, the flip button and a finished picture upload.
#include <varkel_base/clock.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_plugin_flip_card/components.hpp>
#include <varkel_plugin_text/descriptor.hpp>

namespace varkel_plugin_flip_card {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;

using varkel_core::entity::EntityId;
using varkel_core::plugin_registry::Json;
using varkel_core::world::VoskWorld;

// The descriptor's id, also the kind's bundle name in the plugins manifest.
inline constexpr std::string_view kPluginId = "flip-card";

// The keys of a command object applied to the card in their fixed order ("flip", "activeSide",
// "orientation", "backgroundColor", "fontSize", "textColor", "image", "imageMode"); keys of
// the wrong type are ignored.
void apply_command(components::FlipCard& card, const Json& update);

class FlipCardPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  // The clock restarts the caret blink while a face is edited.
  explicit FlipCardPluginDescriptor(const varkel_base::clock::Clock& clock) : clock_(clock), text_(clock) {}

  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  [[nodiscard]] bool owns_entity(VoskWorld& world, EntityId entity) const override;
  // The card's look by the toolbar's keys and, while its text child stands, "text": that box's
  // options with its id and place on the board.
  [[nodiscard]] std::optional<Json> get_options(VoskWorld& world, EntityId entity) const override;
  // ["text"] while the card's text child stands.
  [[nodiscard]] Capabilities get_capabilities(VoskWorld& world, EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // One entry at the front of the list: a card's own provider answers before its children's.
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
  // A command on every selected card, after the text typed so far is taken in; a change of
  // side ends the editing of the old face. A command that changes nothing writes nothing.
  void update_selection(VoskWorld& world, Entities entities, const Json& update) const override;
  // After a "text" command on a card's text box: its text taken into the card.
  void reconcile_after_selection_update(VoskWorld& world, Entities entities, std::string_view key) const override;
  [[nodiscard]] bool select_selection_needs_refresh(varkel_core::tools::ToolContext& ctx, Entities entities) const override;

 private:
  const varkel_base::clock::Clock& clock_;
  varkel_plugin_text::TextPluginDescriptor text_;
};

}  // namespace varkel_plugin_flip_card
