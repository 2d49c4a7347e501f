/*
 * Moves the link component between its JSON record and the world. Adding, removing and outside
 * updates all finish in mark_changed, which flags the component as dirty and refreshes the
 * same-board index for that entity. A new way of changing a link has to do the same, or the index
 * and the renderer keep working from the old one.
 */
#include <varkel_plugin_link/factory.hpp>

#include <fmt/format.h>

#include <varkel_core/components/entity_link.hpp>

namespace varkel_plugin_link::factory {
namespace {

using varkel_core::component_registry::ComponentError;
using varkel_core::components::EntityLink;
namespace entity_link = varkel_core::components::entity_link;

// Lenient by design of its checks: a url or faviconUrl that is missing or not a string is skipped
// and the field keeps its default.
EntityLink read_link(const Json& record) {
  EntityLink link;
  if (const auto url = record.find("url"); url != record.end() && url->is_string()) {
    link.link_url = url->get<std::string>();
  }
  if (const auto favicon = record.find("faviconUrl"); favicon != record.end() && favicon->is_string()) {
    // An empty favicon counts as none, so to_value leaves the key out again.
    if (auto text = favicon->get<std::string>(); !text.empty()) link.favicon_url = std::move(text);
  }
  return link;
}

void mark_changed(VoskWorld& world, EntityId entity) {
  world.dirty.mark_component_changed<EntityLink>(entity);
  entity_link::refresh_same_board_link_index_for_entity(world, entity);
}

}  // namespace

ComponentResult LinkFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  EntityLink link = record.is_object() ? read_link(record) : EntityLink{};
  // On failure the function returns before mark_changed, so nothing is flagged for a link that was
  // not stored.
  if (auto inserted = world.insert(entity, std::move(link)); !inserted) {
    return std::unexpected(ComponentError::parse_error(
        fmt::format("Failed to insert EntityLink: {}", varkel_core::world::to_string(inserted.error()))));
  }
  mark_changed(world, entity);
  return {};
}

ComponentResult LinkFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  if (world.get<EntityLink>(entity) != nullptr) (void)world.remove<EntityLink>(entity);
  mark_changed(world, entity);
  return {};
}

// The old link goes away whole before the record is read. A record without a faviconUrl therefore
// does not inherit the earlier favicon.
ComponentResult LinkFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  (void)remove_from_entity(world, entity);
  return add_to_entity(world, entity, record);
}

std::optional<Json> LinkFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* link = world.get<EntityLink>(entity);
  if (link == nullptr) return std::nullopt;
  // Uses the same keys that read_link looks for, so a written record reads back to the same url
  // and favicon.
  Json value = {{"type", kLinkType}, {"url", link->link_url}};
  if (link->favicon_url) value["faviconUrl"] = *link->favicon_url;
  return value;
}

void LinkFactory::on_external_update(VoskWorld& world, EntityId entity) const { mark_changed(world, entity); }

}  // namespace varkel_plugin_link::factory
