/*
 * Keeps a two-way index between connectors and the elements they are bound to, so that a changed
 * element leads to its connectors without a walk over all bindings. Refreshing applies the world's
 * dirty sets, or marks the index stale after a full change; the next lookup then rebuilds it.
 * Lookups rely on the index having been refreshed for the current changes.
 */
#include <varkel_plugin_line/binding_index.hpp>

#include <algorithm>

#include <varkel_plugin_line_element/binding.hpp>

namespace varkel_plugin_line::binding_index {
namespace {

using varkel_plugin_line_element::binding::LineBinding;
namespace key = varkel_core::component_type;

Targets targets_of(const LineBinding& binding) {
  return Targets{binding.start ? std::optional(binding.start->target) : std::nullopt,
                 binding.end ? std::optional(binding.end->target) : std::nullopt};
}

}  // namespace

// Expects the connector to be dropped first: the old targets are overwritten here, and with them
// the only way to find its old lists.
void BindingIndex::add(EntityId line, const Targets& targets) {
  targets_.insert_or_assign(line, targets);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // A connector bound twice to one element is listed there once.
    if (!targets[i] || (i == 1 && targets[0] == targets[1])) continue;
    lines_[*targets[i]].push_back(line);
  }
}

void BindingIndex::drop(EntityId line) {
  const auto found = targets_.find(line);
  if (found == targets_.end()) return;
  for (const auto& target : found->second) {
    if (!target) continue;
    const auto listed = lines_.find(*target);
    // The list may already be gone when both ends name one target and the first pass emptied it.
    if (listed == lines_.end()) continue;
    std::erase(listed->second, line);
    if (listed->second.empty()) lines_.erase(listed);
  }
  targets_.erase(found);
}

void BindingIndex::refresh(const VoskWorld& world) {
  const auto& dirty = world.dirty;
  // Gathered again when next asked: a full refresh does not ask.
  if (dirty.all_changed) stale_ = true;
  if (stale_ || dirty.is_empty()) return;
  for (const EntityId e : dirty.despawned) drop(e);
  for (const EntityId e : dirty.entities_for_components({key::key_of<LineBinding>()})) {
    // Dropping first also covers a removed binding, which is then not added back.
    drop(e);
    if (const auto* binding = world.get<LineBinding>(e)) add(e, targets_of(*binding));
  }
}

void BindingIndex::add_bound_to(const VoskWorld& world, const EntitySet& targets, EntitySet& into) {
  if (stale_) {
    targets_.clear();
    lines_.clear();
    world.each<LineBinding>([&](EntityId line, const LineBinding& binding) { add(line, targets_of(binding)); });
    stale_ = false;
  }
  for (const EntityId target : targets) {
    const auto found = lines_.find(target);
    if (found != lines_.end()) into.insert(found->second.begin(), found->second.end());
  }
}

std::vector<EntityId> in_query_order(const VoskWorld& world, const EntitySet& lines) {
  std::vector<EntityId> ordered;
  // One id needs no ordering, so it is passed on unchecked; the longer path leaves out ids that
  // have no binding.
  if (lines.size() < 2) {
    ordered.assign(lines.begin(), lines.end());
    return ordered;
  }
  ordered.reserve(lines.size());
  world.each<LineBinding>([&](EntityId e, const LineBinding&) {
    if (lines.contains(e)) ordered.push_back(e);
  });
  return ordered;
}

}  // namespace varkel_plugin_line::binding_index
