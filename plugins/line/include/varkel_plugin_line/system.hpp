#pragma once
// The connectors' per-frame world system: scale and rotation baked into connector points, bound
// connectors kept on their elements, elbows that an element now blocks rerouted, a bound
// connector one z step above its elements, a finished drag turned into one undoable change per
// connector, and the labels' life (double-clicks become labels, blank ones are removed).
#include <cstddef>
#include <optional>
#include <unordered_map>

#include <varkel_base/json.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/dirty.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/systems/world_system.hpp>
#include <varkel_plugin_line/binding_index.hpp>
#include <varkel_plugin_line/ortho_upkeep.hpp>
#include <varkel_plugin_line/reroute.hpp>
#include <varkel_plugin_line/reroute_triggers.hpp>

namespace varkel_plugin_line::system {

// A connector's records when its target first moved in a drag.
struct DragCommitBaseline {
  std::optional<varkel_base::json::Json> line;
  std::optional<varkel_base::json::Json> binding;
};

// Scale or rotation beyond 0.0001.
[[nodiscard]] bool needs_bake(const varkel_core::components::Transform& transform);

class LineSystem final : public varkel_core::systems::WorldSystem {
 public:
  LineSystem() : LineSystem(reroute::default_router()) {}
  explicit LineSystem(reroute::Router router) : router_(std::move(router)) {}
  void update(varkel_core::world::VoskWorld& world, varkel_core::preview::PreviewState& preview) override;
  // Frames that ran the main pass (the bake, binding upkeep, reroutes and z); idle frames do not.
  [[nodiscard]] std::size_t main_passes() const { return main_passes_; }

 private:
  void update_z(varkel_core::world::VoskWorld& world);

  reroute::Router router_;
  ortho_upkeep::DragRouteCache drag_route_cache_;
  std::unordered_map<varkel_core::entity::EntityId, DragCommitBaseline> drag_baselines_;
  reroute_triggers::RerouteTriggers reroute_triggers_;
  binding_index::BindingIndex binding_index_;
  // Connectors left at their z because they lie on a cycle of connectors bound to each other.
  varkel_core::dirty::EntitySet z_held_;
  std::size_t main_passes_ = 0;
};

}  // namespace varkel_plugin_line::system
