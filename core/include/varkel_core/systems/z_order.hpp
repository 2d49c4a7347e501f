#pragma once
// The draw order within each layer: an element is drawn above every element before it
// (by z index, then id) that it overlaps. Levels are recomputed from scratch only when
// something that can change them changed; children and owned group members take the level
// of the element they belong to.
#include <cstdint>
#include <span>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/spatial/level_grid.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::systems::z_order {

using components::BoundingBox;
using entity::EntityId;
using world::VoskWorld;

// How far a child or owned member looks up for the element whose level it takes; a cycle
// of parents or groups ends there.
inline constexpr int kMaxFollowSteps = 16;

struct LayerEntry {
  EntityId entity;
  BoundingBox world_box;
};

// What one frame's run did.
enum class ZOrderPass : std::uint8_t {
  None,
  // Only layer markers changed: layers re-applied, levels left for the next full rebuild.
  LayersOnly,
  Full,
};

// Makes the layer of the entity's ZIndex agree with its markers (overlay wins over back),
// inserting a ZIndex when it has none.
void apply_layer_for_entity(VoskWorld& world, EntityId entity);
// Marks ZOrder changed only when the level differs; nothing for an entity that is gone.
void set_z_order(VoskWorld& world, EntityId entity, std::uint32_t value);
// Live, marked as owned, and its GroupMember names a live group.
[[nodiscard]] bool is_owned_group_member(const VoskWorld& world, EntityId entity);

class ZOrderSystem {
 public:
  // One frame, reading the world's dirty tracker.
  ZOrderPass update(VoskWorld& world);
  // Every layer and every follower from scratch.
  void rebuild(VoskWorld& world);
  // Levels one layer's elements, starting again at level 1.
  void rebuild_layer(VoskWorld& world, std::span<const LayerEntry> entries);

 private:
  struct SortedEntry {
    std::int32_t z;
    EntityId entity;
    BoundingBox world_box;
  };

  // Scratch reused from frame to frame; nothing in it survives a layer.
  spatial::level_grid::MaxLevelGrid grid_;
  std::vector<SortedEntry> sorted_;
  std::vector<float> sides_;
  std::vector<EntityId> layered_;
  std::vector<LayerEntry> back_, normal_, overlay_;
  std::vector<EntityId> followers_;
};

}  // namespace varkel_core::systems::z_order
