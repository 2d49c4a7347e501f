/*
 * Stores render items by entity and plugin, beside a second map from each entity to the plugins
 * that have items for it, so one entity's items are found without a scan. The removals keep both
 * maps in step. A separate cache of entity sets per plugin answers which of a plugin's entities
 * are visible.
 */
#include <varkel_renderer/runtime/render_cache.hpp>

#include <algorithm>

#include <boost/container_hash/hash.hpp>

namespace varkel_renderer::runtime {

// Hashes the id's text, not its address, so equal ids stored in different places match. The key
// only views that text, which has to outlive the entry.
std::size_t EntityPluginHash::operator()(const std::pair<EntityId, std::string_view>& key) const noexcept {
  std::size_t seed = std::hash<EntityId>{}(key.first);
  boost::hash_combine(seed, std::hash<std::string_view>{}(key.second));
  return seed;
}

// Items come out grouped by entity in the set's own order, which is not drawing order.
std::vector<RenderItem> RenderCache::iter_items(const EntitySet& entities) const {
  std::vector<RenderItem> out;
  for (const EntityId entity : entities) {
    const auto plugins = plugins_by_entity.find(entity);
    if (plugins == plugins_by_entity.end()) continue;
    for (const std::string_view plugin : plugins->second) {
      const auto entry = items.find({entity, plugin});
      if (entry != items.end()) out.insert(out.end(), entry->second.begin(), entry->second.end());
    }
  }
  return out;
}

void RenderCache::remove_plugin(std::string_view plugin_id) {
  const std::size_t removed = boost::unordered::erase_if(items, [&](const auto& entry) {
    if (entry.first.second != plugin_id) return false;
    // Each entity that loses items is noted before its entry goes.
    changed.insert(entry.first.first);
    return true;
  });
  // A plugin with no entries (the overlay, cleared on every camera move while nothing is
  // selected) leaves the item list as it is: rebuilding it cost a full sort a frame.
  if (removed == 0) return;
  boost::unordered::erase_if(plugins_by_entity, [&](auto& entry) {
    std::erase(entry.second, plugin_id);
    return entry.second.empty();
  });
  list_stale = true;
}

// Touches the two maps only; changed and list_stale stay as they are.
void RenderCache::remove_entry(EntityId entity, std::string_view plugin_id) {
  items.erase({entity, plugin_id});
  const auto plugins = plugins_by_entity.find(entity);
  if (plugins == plugins_by_entity.end()) return;
  std::erase(plugins->second, plugin_id);
  if (plugins->second.empty()) plugins_by_entity.erase(plugins);
}

void RenderCache::remove_entity(EntityId entity) {
  const auto plugins = plugins_by_entity.find(entity);
  if (plugins == plugins_by_entity.end()) return;
  for (const std::string_view plugin : plugins->second) items.erase({entity, plugin});
  plugins_by_entity.erase(plugins);
}

void RenderCache::clear() {
  items.clear();
  plugins_by_entity.clear();
}

// An unknown plugin gives an empty list. With 5 owned and 2000 visible entities, five lookups are
// enough. The order follows whichever set was walked.
std::vector<EntityId> PluginEntityCache::intersection_visible(std::string_view plugin_id,
                                                              const EntitySet& visible) const {
  std::vector<EntityId> out;
  const auto set = sets.find(plugin_id);
  if (set == sets.end()) return out;
  // Walk the smaller of the two sets.
  if (set->second.size() <= visible.size()) {
    for (const EntityId entity : set->second)
      if (visible.contains(entity)) out.push_back(entity);
  } else {
    for (const EntityId entity : visible)
      if (set->second.contains(entity)) out.push_back(entity);
  }
  return out;
}

}  // namespace varkel_renderer::runtime
