#pragma once
// Keeps every shape's border outline in step with its geometry, transform and stroke, once per
// frame for the whole board: outlines follow a resize preview without storing it and come back
// exactly when the preview is cancelled; database cylinders get lost rings back; auto-layout
// containers have a stray scale folded into their size. An unchanged board costs three queries
// and no outline.
#include <cstddef>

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

  struct Saved {
    PolylineGeometry stroke;
    Vec2 scale;
  };
  // The stroke of each previewed shape as it was before the preview, with the scale it had.
  boost::unordered_flat_map<EntityId, Saved, std::hash<EntityId>> saved_;
  std::size_t outlines_generated_ = 0;
};

}  // namespace varkel_plugin_shape::stroke_system
