#pragma once
// Which connectors are bound to which element, kept from frame to frame and brought up to date
// from the bindings each frame marks changed: a frame that moved one element visits that
// element's connectors, not every bound connector of the board.
#include <array>
#include <optional>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/dirty.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_line::binding_index {

using varkel_core::dirty::EntitySet;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A connector's start and end targets.
using Targets = std::array<std::optional<EntityId>, 2>;

class BindingIndex {
 public:
  // Takes in the frame's marks; after a full refresh everything is gathered again when next
  // asked.
  void refresh(const VoskWorld& world);
  // The connectors bound at either end to any of `targets`, added to `into`.
  void add_bound_to(const VoskWorld& world, const EntitySet& targets, EntitySet& into);

 private:
  void add(EntityId line, const Targets& targets);
  void drop(EntityId line);

  bool stale_ = true;
  boost::unordered_flat_map<EntityId, Targets, std::hash<EntityId>> targets_;
  boost::unordered_flat_map<EntityId, std::vector<EntityId>, std::hash<EntityId>> lines_;
};

// The connectors among `lines` in query order (storage order of the bound connectors): one pass
// over the connectors only when there is an order to find.
[[nodiscard]] std::vector<EntityId> in_query_order(const VoskWorld& world, const EntitySet& lines);

}  // namespace varkel_plugin_line::binding_index
