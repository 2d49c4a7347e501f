/*
 * Turns a transaction's changed types into events for the deep observers. Each change is gathered
 * under its own type and the types above it. Then, one reached type at a time, the observers of
 * that type are collected, the events are built with paths relative to it, and each observer gets
 * the same batch.
 */
#include "types/event.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "structs/block.hpp"
#include "types/branch.hpp"
#include "utils/doc_state.hpp"

namespace crdt::detail {

namespace {

// The type's parent, none for a root.
Branch* parent_of(const Branch* type) { return type->item_id() && type->item != nullptr ? static_cast<Branch*>(type->item->parent) : nullptr; }

// Climbs from the type to the ancestor, then reverses the segments. A type under a map key adds
// the key; one in a list, after a live countable item of length 3 and a deleted one of length 2,
// adds index 3.
std::vector<PathSegment> path_to(const Branch* ancestor, const Branch* type) {
  std::vector<PathSegment> path;
  for (; type != ancestor && type->item != nullptr; type = type->item->parent) {
    const Item* item = type->item;
    if (item->parent_sub()) {
      path.emplace_back(*item->parent_sub());
      continue;
    }
    std::uint64_t index = 0;
    for (const Item* n = item->parent->start; n != nullptr && n != item; n = n->right) {
      if (!n->deleted && n->countable()) index += n->length;
    }
    path.emplace_back(index);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace

void call_deep_observers(const Transaction& txn, const TransactionState& state) {
  const auto& observers = state.doc->observers->deep;
  // Each changed type's event goes to it and every type above it, types in the order first
  // reached.
  std::vector<std::pair<Branch*, std::vector<const ChangedType*>>> reached;
  std::unordered_map<const Branch*, std::size_t> index;
  for (const auto& changed : state.changed) {
    // A deleted type sends no event, not even to the living types above it.
    if (changed.type->is_deleted()) continue;
    for (Branch* type = changed.type; type != nullptr; type = parent_of(type)) {
      // Holds a position in reached rather than a pointer, which would dangle when reached grows.
      const auto [it, fresh] = index.try_emplace(type, reached.size());
      if (fresh) reached.emplace_back(type, std::vector<const ChangedType*>{});
      reached[it->second].second.push_back(&changed);
    }
  }
  for (const auto& [type, changes] : reached) {
    // A copy: observers may subscribe or unsubscribe while they run.
    std::vector<std::shared_ptr<DeepObserver>> callbacks;
    for (const auto& entry : observers) {
      if (entry.type == type) callbacks.push_back(entry.callback);
    }
    if (callbacks.empty()) continue;
    std::vector<Event> events;
    for (const ChangedType* changed : changes) {
      Event event{SharedType(changed->type), path_to(type, changed->type), {}};
      // Comparing addresses is enough, as equal keys share one copy in the document.
      std::unordered_set<const std::string*> seen;
      for (const std::string* key : changed->keys) {
        if (seen.insert(key).second) event.keys_changed.push_back(*key);
      }
      events.push_back(std::move(event));
    }
    // A change to the observed type itself has an empty path and comes first; changes at the same
    // depth keep their order in state.changed.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.path.size() < b.path.size(); });
    for (const auto& callback : callbacks) (*callback)(events, txn);
  }
}

}  // namespace crdt::detail
