#pragma once
// What the frame build keeps between frames so that a frame prepares only what changed:
// each plugin's items per entity, and the entities each plugin was found to own.
#include <string_view>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_renderer/runtime/render_item.hpp>

namespace varkel_renderer::runtime {

struct EntityPluginHash {
  std::size_t operator()(const std::pair<EntityId, std::string_view>& key) const noexcept;
};

// The items of the last prepare of each (entity, plugin).
struct RenderCache {
  // An empty list records that the entity was prepared and has nothing to draw.
  boost::unordered_flat_map<std::pair<EntityId, std::string_view>, std::vector<RenderItem>, EntityPluginHash>
      items;
  // The plugins with an entry for the entity, in registration order: the order a full
  // build makes the entries in, so that an entity's tied items keep one order however its
  // entries came about.
  boost::unordered_flat_map<EntityId, std::vector<std::string_view>, std::hash<EntityId>> plugins_by_entity;
  // Entities whose entries changed since the item list was last assembled.
  EntitySet changed;
  // The next item list is assembled from scratch.
  bool list_stale = false;

  // For each entity of the set, the items of each of its plugins in entry order.
  [[nodiscard]] std::vector<RenderItem> iter_items(const EntitySet& entities) const;
  // Every entity that loses an entry counts as changed.
  void remove_plugin(std::string_view plugin_id);
  // Drops the (entity, plugin) entry and the plugin from the entity's list.
  void remove_entry(EntityId entity, std::string_view plugin_id);
  // Drops every entry of the entity.
  void remove_entity(EntityId entity);
  void clear();
};

// The entities each plugin owns, as far as the frame build has examined them, by plugin id.
struct PluginEntityCache {
  boost::unordered_flat_map<std::string_view, EntitySet> sets;

  // The plugin's entities that are visible; empty when the plugin has no set.
  [[nodiscard]] std::vector<EntityId> intersection_visible(std::string_view plugin_id,
                                                           const EntitySet& visible) const;
};

}  // namespace varkel_renderer::runtime
