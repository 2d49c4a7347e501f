/*
 * Works out the stacking level of elements from their layer, their z value and what they overlap.
 * update reads the dirty tracker and picks no work, a refresh of the marked layers, or a full
 * rebuild. A rebuild settles layers first, splits the world boxes into back, normal and overlay,
 * and numbers each group by itself from 1 upwards. Children and owned group members stay out of
 * that numbering and afterwards copy the level of the element they follow. Components are marked
 * as changed only when their value differs.
 */
#include <varkel_core/systems/z_order.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>

namespace varkel_core::systems::z_order {

using components::BackLayer;
using components::GroupMember;
using components::OverlayLayer;
using components::OwnedGroupMember;
using components::Parent;
using components::Transform;
using components::ZIndex;
using components::ZOrder;
using components::z_index::kBackLayer;
using components::z_index::kNormalLayer;
using components::z_index::kOverlayLayer;

namespace {

// A type may have an entry whose set is empty, so finding it is not enough.
bool any_changed(const dirty::DirtyTracker& dirty, std::initializer_list<component_type::Key> types) {
  return std::any_of(types.begin(), types.end(), [&](component_type::Key type) {
    const auto it = dirty.changed_by_type.find(type);
    return it != dirty.changed_by_type.end() && !it->second.empty();
  });
}

// The element a child or owned member takes its level from; the follower itself when the
// walk goes nowhere.
EntityId follow(const VoskWorld& world, EntityId follower) {
  EntityId current = follower;
  // The step limit ends the walk if parents or groups form a loop.
  for (int step = 0; step < kMaxFollowSteps; ++step) {
    // A live parent takes precedence over the group; a parent that is gone is passed over and the
    // group is tried.
    if (const Parent* parent = world.get<Parent>(current); parent && world.contains(parent->entity)) {
      current = parent->entity;
    } else if (is_owned_group_member(world, current)) {
      current = world.get<GroupMember>(current)->group;
    } else {
      break;
    }
  }
  return current;
}

}  // namespace

void apply_layer_for_entity(VoskWorld& world, EntityId entity) {
  // An entity with both markers counts as overlay.
  const std::uint8_t layer = world.get<OverlayLayer>(entity) ? kOverlayLayer
                             : world.get<BackLayer>(entity) ? kBackLayer
                                                            : kNormalLayer;
  ZIndex* z = world.get_mut<ZIndex>(entity);
  if (!z) {
    // Fails only for an entity that is gone, which has nothing to layer.
    (void)world.insert(entity, ZIndex{0, layer});
    return;
  }
  // Returning before the mark matters, because a changed ZIndex makes update choose a full
  // rebuild.
  if (z->layer == layer) return;
  z->layer = layer;
  world.dirty.mark_component_changed<ZIndex>(entity);
}

void set_z_order(VoskWorld& world, EntityId entity, std::uint32_t value) {
  if (ZOrder* order = world.get_mut<ZOrder>(entity)) {
    if (order->value == value) return;
    order->value = value;
    world.dirty.mark_component_changed<ZOrder>(entity);
    return;
  }
  (void)world.insert(entity, ZOrder{value});  // does nothing for an entity that is gone
}

// Needs the marker and a group that still exists; a plain GroupMember keeps a level of its own.
bool is_owned_group_member(const VoskWorld& world, EntityId entity) {
  if (!world.contains(entity) || !world.get<OwnedGroupMember>(entity)) return false;
  const GroupMember* member = world.get<GroupMember>(entity);
  return member && world.contains(member->group);
}

ZOrderPass ZOrderSystem::update(VoskWorld& world) {
  const dirty::DirtyTracker& dirty = world.dirty;
  // These changes can alter which boxes overlap or the order they are sorted in, so every level is
  // computed again.
  if (dirty.all_changed || !dirty.created.empty() || !dirty.despawned.empty() ||
      any_changed(dirty, {component_type::key_of<Transform>(), component_type::key_of<BoundingBox>(),
                          component_type::key_of<ZIndex>()})) {
    rebuild(world);
    return ZOrderPass::Full;
  }
  if (!any_changed(dirty, {component_type::key_of<BackLayer>(), component_type::key_of<OverlayLayer>()})) {
    return ZOrderPass::None;
  }
  // A copy: re-layering marks ZIndex in the same tracker.
  const dirty::EntitySet marked =
      dirty.entities_for_components({component_type::key_of<BackLayer>(), component_type::key_of<OverlayLayer>()});
  // Refreshes only the layer in ZIndex; ZOrder levels are not touched on this path.
  for (const EntityId entity : marked) apply_layer_for_entity(world, entity);
  return ZOrderPass::LayersOnly;
}

void ZOrderSystem::rebuild(VoskWorld& world) {
  // Layers first, so that the partition below reads them.
  layered_.clear();
  // Entities that have just a ZIndex are included so that one whose layer marker was removed
  // returns to the normal layer. They are collected before being changed, because applying a layer
  // can insert a component.
  world.each<ZIndex>([&](EntityId entity, ZIndex&) { layered_.push_back(entity); });
  world.each<BackLayer>([&](EntityId entity, BackLayer&) { layered_.push_back(entity); });
  world.each<OverlayLayer>([&](EntityId entity, OverlayLayer&) { layered_.push_back(entity); });
  std::sort(layered_.begin(), layered_.end());
  // An entity with several of these components is listed once for each, and unique drops only
  // neighbours, hence the sort before it.
  layered_.erase(std::unique(layered_.begin(), layered_.end()), layered_.end());
  for (const EntityId entity : layered_) apply_layer_for_entity(world, entity);

  back_.clear();
  normal_.clear();
  overlay_.clear();
  followers_.clear();
  world.each<BoundingBox>([&](EntityId entity, BoundingBox& box) {
    if (world.get<Parent>(entity) || is_owned_group_member(world, entity)) {
      followers_.push_back(entity);
      return;
    }
    const Transform* transform = world.get<Transform>(entity);
    // Without a Transform the box is taken as already being in world coordinates.
    const LayerEntry entry{
        entity, transform ? box.to_world_rotated(transform->position, transform->scale, transform->rotation) : box};
    const ZIndex* z = world.get<ZIndex>(entity);
    const std::uint8_t layer = z ? z->layer : kNormalLayer;
    (layer == kBackLayer ? back_ : layer == kNormalLayer ? normal_ : overlay_).push_back(entry);
  });

  rebuild_layer(world, back_);
  rebuild_layer(world, normal_);
  rebuild_layer(world, overlay_);

  // Must come after the three layers, so that the copied levels are from this pass. follow climbs
  // the chain itself, up to its step limit, so the followers need no order among themselves.
  for (const EntityId follower : followers_) {
    const EntityId reached = follow(world, follower);
    if (reached == follower) continue;
    if (const ZOrder* order = world.get<ZOrder>(reached)) set_z_order(world, follower, order->value);
  }
}

// Each element gets one more than the highest level among the earlier elements it overlaps. If A
// and B overlap and C touches neither, they get 1, 2 and 1.
void ZOrderSystem::rebuild_layer(VoskWorld& world, std::span<const LayerEntry> entries) {
  sorted_.clear();
  for (const LayerEntry& entry : entries) {
    const ZIndex* z = world.get<ZIndex>(entry.entity);
    sorted_.push_back({z ? z->value : 0, entry.entity, entry.world_box});
  }
  // Ties in z are settled by entity, so the result does not depend on the order in which the world
  // lists them.
  std::stable_sort(sorted_.begin(), sorted_.end(), [](const SortedEntry& a, const SortedEntry& b) {
    return a.z != b.z ? a.z < b.z : a.entity < b.entity;
  });

  // Cells about as large as a typical element: half of them are larger.
  sides_.clear();
  for (const SortedEntry& entry : sorted_) {
    const Vec2 size = entry.world_box.size();
    // fmax ignores a NaN side when the other is a number, so the result is NaN only if both are.
    sides_.push_back(std::fmax(size.x, size.y));
  }
  float cell = spatial::level_grid::kMinCellSize;
  if (!sides_.empty()) {
    const auto middle = sides_.begin() + static_cast<std::ptrdiff_t>(sides_.size() / 2);
    // NaN sizes last.
    std::nth_element(sides_.begin(), middle, sides_.end(),
                     [](float a, float b) { return a < b || (std::isnan(b) && !std::isnan(a)); });
    cell = *middle;
  }
  grid_.clear(cell);

  // The highest stack so far: a new element on top of it needs no search.
  BoundingBox highest_box{};
  std::uint32_t highest = 0;
  for (const SortedEntry& entry : sorted_) {
    // No level so far exceeds highest, so overlapping its box settles the answer without a search.
    // While highest is 0 the box is only a default and must not be tested.
    const std::uint32_t level =
        1 + (highest > 0 && spatial::level_grid::overlaps(entry.world_box, highest_box)
                 ? highest
                 : grid_.highest_overlapping_level(entry.world_box));
    // Inserted after its own query, or the element would find itself.
    grid_.insert(entry.world_box, level);
    if (level > highest) {
      highest = level;
      highest_box = entry.world_box;
    }
    set_z_order(world, entry.entity, level);
  }
}

}  // namespace varkel_core::systems::z_order
