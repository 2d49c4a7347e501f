#pragma once
// The two reroute triggers of the line system's frame: elbows that a moved element now crosses,
// and, when a shape changed, every bound elbow that some obstacle blocks. What a frame needs is
// kept from frame to frame and brought up to date from the changes each frame marks: the
// obstacles' and the bound elbows' world boxes in spatial indexes, and which elbows were found
// blocked; an elbow is tested again only when it or an obstacle near it changed.
#include <unordered_map>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/dirty.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/spatial/index.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line/ortho_upkeep.hpp>
#include <varkel_plugin_line/reroute.hpp>

namespace varkel_plugin_line::reroute_triggers {

class RerouteTriggers {
 public:
  // Reroutes, in query order, the bound elbows that a moved element crosses (the skip set
  // excepted), then, when a shape changed, every bound elbow an obstacle blocks.
  void reroute_blocked(varkel_core::world::VoskWorld& world, const ortho_upkeep::DragRouteCache& skip,
                       const reroute::Router& router);
  // Takes in what the world marked changed; called once a frame after the system's own writes.
  void note_changes(const varkel_core::world::VoskWorld& world);

 private:
  using EntityId = varkel_core::entity::EntityId;
  using BoundingBox = varkel_core::components::BoundingBox;
  using Boxes = std::unordered_map<EntityId, BoundingBox>;

  void rebuild(const varkel_core::world::VoskWorld& world);
  void refresh(const varkel_core::world::VoskWorld& world, EntityId e);
  void track_ancestors(const varkel_core::world::VoskWorld& world, EntityId e);
  void untest_near(const BoundingBox& box);

  // Set when the boxes may no longer hold: everything is gathered and tested again.
  bool stale_ = true;
  varkel_core::spatial::index::SpatialIndex obstacles_;
  Boxes obstacle_boxes_;
  varkel_core::spatial::index::SpatialIndex elbows_;
  Boxes elbow_boxes_;
  // Parents of what is tracked: their move moves those boxes without marking them.
  varkel_core::dirty::EntitySet ancestors_;
  varkel_core::dirty::EntitySet untested_;
  varkel_core::dirty::EntitySet blocked_;
};

}  // namespace varkel_plugin_line::reroute_triggers
