#pragma once
// The button's render plugin. It draws nothing itself (the shape-element, icon and text
// kinds draw a button's parts); each frame it folds a resize's scale into the button's
// size, shows the hover colour on the button under the pointer and its own colour on the
// others, and keeps the icon and label centred.
#include <span>
#include <string_view>
#include <vector>

#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_button::plugin {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr std::string_view kPluginId = "button";

class ButtonPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // The hover state the select tool keeps, so that the update can always read one.
  void init_world(VoskWorld& world) override;
  // The first update visits every button; later ones the given entities that are buttons.
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& /*world*/, std::span<const EntityId> /*entities*/,
               varkel_renderer::runtime::PrepareContext& /*context*/,
               std::vector<varkel_renderer::runtime::RenderItem>& /*out*/) override {}

  [[nodiscard]] bool full_update_pending() const { return full_update_pending_; }

 private:
  bool full_update_pending_ = true;
};

}  // namespace varkel_plugin_button::plugin
