#pragma once
// How links present themselves to the board's registrar: the "link" factory, the link's
// options and capability, URL edits sent for the selection, and the host configuration
// naming the open board, from which the index of same-board links is rebuilt.
#include <string_view>

#include <varkel_core/components/entity_link.hpp>
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_link::plugin {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;

using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class LinkPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "link"; }
  // A link never makes its element this plugin's.
  [[nodiscard]] bool owns_entity(VoskWorld& /*world*/, EntityId /*entity*/) const override { return false; }
  // {"link": {"url"}} for a linked entity.
  [[nodiscard]] std::optional<Json> get_options(VoskWorld& world, EntityId entity) const override;
  // ["link"] for a linked entity.
  [[nodiscard]] Capabilities get_capabilities(VoskWorld& world, EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // A "url" string replaces the URL of every selected link, keeping its favicon; an element
  // without a link gets none.
  void update_selection(VoskWorld& world, Entities entities, const Json& update) const override;
  // {"currentOrigin", "currentBoardId"}: a missing or non-string value reads as empty.
  void apply_host_config(VoskWorld& world, const Json& config) const override;
};

// Whether the desktop may open the link for the user: an http(s) URL naming a host, or a link
// into the open board. Other users write these records, so "javascript:", "file:" and other
// schemes are never opened.
[[nodiscard]] bool is_openable_link(std::string_view url, const varkel_core::components::LinkBoardContext& context);

}  // namespace varkel_plugin_link::plugin
