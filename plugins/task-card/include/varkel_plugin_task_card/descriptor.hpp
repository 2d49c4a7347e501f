#pragma once
// How the task card presents itself to the board: which entities are cards, their record
// factory and bounds (ahead of every other kind's: a card also carries a text box), the options
// the task-card panel shows, and the panel's commands applied to the selected cards.
#include <varkel_base/clock.hpp>
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_task_card {

using varkel_core::entity::EntityId;
using varkel_core::plugin_registry::Json;
using varkel_core::world::VoskWorld;

// The descriptor's id, also the kind's bundle name in the plugins manifest.
inline constexpr std::string_view kPluginId = "task-card";

class TaskCardPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  // The clock restarts the caret blink while a title is edited.
  explicit TaskCardPluginDescriptor(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // The entity has a TaskCard.
  [[nodiscard]] bool owns_entity(VoskWorld& world, EntityId entity) const override;
  // The card's fields by their record keys, and "text": the title box's options with
  // "editingLayout" and the box's place on the board ("textWorldBounds"); none for other
  // entities.
  [[nodiscard]] std::optional<Json> get_options(VoskWorld& world, EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // One entry at the front of the list.
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
  // The panel's command on every selected card: "title", "color", the optional texts ("" or a
  // non-text clears them), "tagIds", "tags" (whose ids replace "tagIds"), the dates. A card a
  // command changed anything of is marked and its bounds recomputed; a command naming no key of
  // these changes nothing.
  void update_selection(VoskWorld& world, Entities entities, const Json& update) const override;
  // After a "text" command on the cards' titles: the title, its layout and the card's size.
  void reconcile_after_selection_update(VoskWorld& world, Entities entities, std::string_view key) const override;
  // A selected card's Transform, BoundingBox or TaskCard changed.
  [[nodiscard]] bool select_selection_needs_refresh(varkel_core::tools::ToolContext& ctx, Entities entities) const override;

 private:
  const varkel_base::clock::Clock& clock_;
};

}  // namespace varkel_plugin_task_card
