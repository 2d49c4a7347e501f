#pragma once
// Keeps every shape's border outline in step with its geometry, transform and stroke, once per
// frame for the whole board: outlines follow a resize preview without storing it and come back
// exactly when the preview is cancelled; database cylinders get lost rings back; auto-layout
// containers have a stray scale folded into their size. An unchanged board costs three queries
// and no outline.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/systems/world_system.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_shape::stroke_system {

using varkel_core::Vec2;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::components::PolylineGeometry;

// Rebuilds one entity's outline at its own scale at once, whatever its size, and keeps its
// database rings in step: for callers that change a shape outside the frame loop. Nothing
// without a Geometry and a PolylineGeometry; an empty outline changes nothing.
void sync_shape_stroke_geometry(VoskWorld& world, EntityId entity);

class ShapeStrokeSystem final : public varkel_core::systems::WorldSystem {
 public:
  void update(VoskWorld& world, PreviewState& preview) override;

  // How many outlines the frame passes generated so far.
  [[nodiscard]] std::size_t outlines_generated() const { return outlines_generated_; }

 private:
  // A cylinder of the current pass with the ring children counted for it so far.
  struct RingTally {
    EntityId cylinder;
    std::uint32_t pass = 0;
    std::uint32_t rings = 0;
  };
  // New, pasted or restored cylinders get their rings on the next pass.
  void restore_db_rings(VoskWorld& world, const PreviewState& preview);

  struct Saved {
    PolylineGeometry stroke;
    Vec2 scale;
  };
  // The stroke of each previewed shape as it was before the preview, with the scale it had.
  boost::unordered_flat_map<EntityId, Saved, std::hash<EntityId>> saved_;
  std::size_t outlines_generated_ = 0;
  std::vector<EntityId> cylinders_;
  // By entity index; an entry counts only when it carries this pass's number and the cylinder.
  std::vector<RingTally> ring_tallies_;
  std::uint32_t pass_ = 0;
};

}  // namespace varkel_plugin_shape::stroke_system
