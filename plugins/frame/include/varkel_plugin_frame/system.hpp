#pragma once
// Keeps frames in step once per drawn frame: each changed frame's border and title (placed 40
// screen pixels above it at any zoom, styled from the frame, its committed edit turned into an
// undoable change of the record), and which frame every element belongs to. Membership is
// judged again only for elements that moved, were resized or rebound, and for elements that a
// moved or resized frame covered or covers; a full pass runs when the world asks for one or a
// frame went away, and both give the same memberships.
#include <optional>
#include <span>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/spatial/index.hpp>
#include <varkel_core/systems/world_system.hpp>
#include <varkel_plugin_frame/components.hpp>

namespace varkel_plugin_frame::system {

using components::LineElementPattern;
using components::Rgba;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;

// A frame and its world rectangle.
struct FrameRect {
  EntityId frame;
  BoundingBox rect;
  friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

// The share of the element's own box that lies inside the frame; 0 for an empty box.
[[nodiscard]] float overlap_ratio(const BoundingBox& element, const BoundingBox& frame);
// The current frame while it covers more than half of the element; else the first frame that
// covers more than half and more than any before it; none when none does.
[[nodiscard]] std::optional<EntityId> best_frame_for_entity(const BoundingBox& local, const Transform& transform,
                                                            std::span<const FrameRect> frames,
                                                            std::optional<EntityId> current);
// best_frame_for_entity with the entity's own box, placement and current frame.
[[nodiscard]] std::optional<EntityId> frame_for_entity(const VoskWorld& world, EntityId entity,
                                                       std::span<const FrameRect> frames);
// The border as a closed w × h rectangle in the frame's colour, pattern and width, inserted
// with its markers when the frame has none.
void update_frame_stroke(VoskWorld& world, EntityId frame, const Rgba& color, LineElementPattern pattern, float width,
                         float height, float stroke_width);

class FrameSystem final : public varkel_core::systems::WorldSystem {
 public:
  void update(VoskWorld& world, PreviewState& preview) override;

 private:
  using EntitySet = boost::unordered_flat_set<EntityId, std::hash<EntityId>>;

  void refresh_frame(VoskWorld& world, EntityId frame, float zoom) const;
  void update_membership(VoskWorld& world);
  // Which elements to judge: all of them on a full pass, else those touched since the last.
  [[nodiscard]] bool needs_full_pass(const VoskWorld& world) const;
  void judged_since_last_pass(VoskWorld& world, std::span<const FrameRect> frames, EntitySet& judged);
  // Every element's rectangle indexed anew, the elements listed when asked.
  void index_all(VoskWorld& world, std::vector<EntityId>* judged);
  // The rectangles of the elements touched since the index was last asked.
  void refresh_index(VoskWorld& world);

  EntitySet known_frames_;
  float last_zoom_ = 1.0f;
  // The world rectangles of the elements as last judged, and of the frames.
  varkel_core::spatial::index::SpatialIndex elements_;
  EntitySet stale_;
  boost::unordered_flat_map<EntityId, BoundingBox, std::hash<EntityId>> frame_rects_;
  bool judged_once_ = false;
};

}  // namespace varkel_plugin_frame::system
