/*
 * Gives the editor its view of an entity's link: reading and changing the url, the capability it
 * grants, the factory for the component and the host's board context. The same-board link index is
 * derived from the links and that context, so an edit refreshes it for one entity and a new host
 * config rebuilds it whole. is_openable_link stands apart and decides from the url text and the
 * context alone.
 */
#include <varkel_plugin_link/descriptor.hpp>

#include <memory>

#include <varkel_plugin_link/factory.hpp>

namespace varkel_plugin_link::plugin {
namespace {

using varkel_core::components::EntityLink;
using varkel_core::components::LinkBoardContext;
namespace entity_link = varkel_core::components::entity_link;

// A missing key, a value of another type and a config that is no object all end as an empty
// string, so callers need no error path.
std::string string_or_empty(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<Json> LinkPluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  const auto* link = world.get<EntityLink>(entity);
  if (link == nullptr) return std::nullopt;
  return Json{{"link", {{"url", link->link_url}}}};
}

Capabilities LinkPluginDescriptor::get_capabilities(VoskWorld& world, EntityId entity) const {
  if (world.get<EntityLink>(entity) == nullptr) return {};
  return {Capability::Link};
}

void LinkPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::LinkFactory>());
}

void LinkPluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  if (!update.is_object()) return;
  const auto url = update.find("url");
  // An update without a string url leaves the whole selection untouched and marks nothing as
  // changed.
  if (url == update.end() || !url->is_string()) return;
  for (const EntityId entity : entities) {
    if (auto* link = world.get_mut<EntityLink>(entity)) link->link_url = url->get<std::string>();
    world.dirty.mark_component_changed<EntityLink>(entity);
    entity_link::refresh_same_board_link_index_for_entity(world, entity);
  }
}

void LinkPluginDescriptor::apply_host_config(VoskWorld& world, const Json& config) const {
  world.insert_resource(LinkBoardContext{string_or_empty(config, "currentOrigin"), string_or_empty(config, "currentBoardId")});
  // Must follow the insert above, because the index depends on the context just stored.
  entity_link::rebuild_same_board_link_index(world);
}

bool is_openable_link(std::string_view url, const LinkBoardContext& context) {
  if (entity_link::parse_same_board_link(context, url)) return true;
  for (const std::string_view scheme : {"https://", "http://"}) {
    if (!url.starts_with(scheme)) continue;
    std::string_view authority = url.substr(scheme.size());
    // When none of the three characters occurs, find_first_of gives npos and the whole rest is the
    // authority.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // "user:password@" before the host is no host of its own.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // "u:p@host:80/x" has been cut to "host:80" by now, which leaves "host". A bracketed host
    // contains colons itself, so it runs to its "]" instead. With no "]" the sum npos + 1 wraps to
    // 0 and the host comes out empty, which refuses the link.
    const std::string_view host =
        authority.starts_with('[') ? authority.substr(0, authority.find(']') + 1) : authority.substr(0, authority.find(':'));
    return !host.empty();
  }
  return false;
}

}  // namespace varkel_plugin_link::plugin
