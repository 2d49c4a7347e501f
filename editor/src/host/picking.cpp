/*
 * Finds what lies under the pointer and decides which entity a selection should act on.
 * pick_entity tests elements without a Parent, pick_interactive_child tests selectable parts of
 * other elements, and pick_selection_target tries them in that order before
 * resolve_selection_target climbs from the hit to its parent or group. Both picks gather entities
 * in a world walk, run the exact hit tests afterwards and keep the hit with the greatest pick_key.
 * No state is kept here between calls.
 */
#include <varkel_editor/host/picking.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/preview.hpp>

namespace varkel_editor::host::picking {

using varkel_core::click_action::ClickAction;
using varkel_core::components::BoundingBox;
using varkel_core::components::GroupMember;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::PreviewParentOnly;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::ZOrder;

namespace {

// The best candidate so far; a later one replaces it only with a strictly greater key.
struct Best {
  std::optional<EntityId> entity;
  PickKey key;

  void offer(EntityId candidate, const PickKey& candidate_key) {
    if (!entity || candidate_key > key) {
      entity = candidate;
      key = candidate_key;
    }
  }
};

}  // namespace

// A missing component leaves PickKey's defaults in place, so entities without ZIndex or ZOrder
// still compete.
PickKey pick_key(const VoskWorld& world, EntityId entity) {
  PickKey key;
  if (const auto* z = world.get<ZIndex>(entity)) {
    key.layer = z->layer;
    key.z = z->value;
  }
  if (const auto* order = world.get<ZOrder>(entity)) key.order = order->value;
  return key;
}

std::optional<EntityId> pick_entity(ToolContext& context) {
  VoskWorld& world = context.world;
  const varkel_core::Vec2 pointer = context.input.world_position;
  const float zoom = context.input.zoom;
  // The margin is in screen pixels, so dividing by the zoom turns it into world units: at zoom 2
  // it covers half as many units as at zoom 1. The lower bound keeps a zoom of zero from dividing
  // by zero.
  const float margin = kPickMarginPx / std::fmax(std::fabs(zoom), kMinPickZoom);

  // The exact hit tests run after the walk: providers may read the world freely then.
  std::vector<EntityId> near;
  world.each<BoundingBox, Transform>([&](EntityId entity, BoundingBox& local, Transform& transform) {
    const BoundingBox box = local.to_world_rotated(transform.position, transform.scale, transform.rotation);
    // The box test first: it is cheaper than the component lookup and rejects nearly all.
    if (box.min.x - margin <= pointer.x && pointer.x <= box.max.x + margin && box.min.y - margin <= pointer.y &&
        pointer.y <= box.max.y + margin && !world.get<Parent>(entity)) {
      near.push_back(entity);
    }
  });

  Best clickable;
  Best selectable;
  for (const EntityId entity : near) {
    const bool non_selectable = world.get<NonSelectable>(entity) != nullptr;
    // A click action keeps a non-selectable element pickable; on a selectable one it makes no
    // difference here.
    const bool clicks = non_selectable && world.get<ClickAction>(entity) != nullptr;
    // A non-selectable element without a click action is never a candidate: spare its test.
    if (non_selectable && !clicks) continue;
    if (!context.bounds.hit_test(world, entity, pointer, zoom)) continue;
    (clicks ? clickable : selectable).offer(entity, pick_key(world, entity));
  }
  // A clickable hit wins even when a selectable one has the greater key; keys compete only within
  // their own group.
  return clickable.entity ? clickable.entity : selectable.entity;
}

// Unlike pick_entity there is no box test first; supports_interactive narrows the children before
// the hit test.
std::optional<EntityId> pick_interactive_child(ToolContext& context) {
  VoskWorld& world = context.world;
  std::vector<EntityId> children;
  world.each<BoundingBox, Transform>([&](EntityId entity, BoundingBox&, Transform&) {
    if (world.get<Parent>(entity) && !world.get<NonSelectable>(entity)) children.push_back(entity);
  });
  Best best;
  for (const EntityId entity : children) {
    if (!context.bounds.supports_interactive(world, entity)) continue;
    if (!context.bounds.hit_test(world, entity, context.input.world_position, context.input.zoom)) continue;
    best.offer(entity, pick_key(world, entity));
  }
  return best.entity;
}

std::optional<EntityId> pick_selection_target(ToolContext& context) {
  if (const auto picked = pick_entity(context)) return resolve_selection_target(context, *picked);
  if (const auto child = pick_interactive_child(context)) return resolve_selection_target(context, *child);
  return std::nullopt;
}

// A group member normally stands for its group. Inside a structured container, once the group or
// one of its members is selected, a further pick reaches the member itself.
EntityId resolve_selection_target(ToolContext& context, EntityId entity) {
  const VoskWorld& world = context.world;
  if (world.get<Parent>(entity)) return selection_target_for_child(world, entity);
  const auto* member = world.get<GroupMember>(entity);
  if (!member) return entity;
  const EntityId group = member->group;
  // Membership can outlive the group entity; the member then stands for itself.
  if (!world.contains(group)) return entity;
  if (structured_selection_container(world, context.bounds, entity)) {
    const auto& selection = context.preview.selection;
    const bool group_selected = std::ranges::find(selection, group) != selection.end();
    const bool sibling_selected = std::ranges::any_of(selection, [&](EntityId selected) {
      return structured_selection_container(world, context.bounds, selected) == group;
    });
    if (group_selected || sibling_selected) return entity;
  }
  return group;
}

EntityId selection_target_for_child(const VoskWorld& world, EntityId entity) {
  const auto* parent = world.get<Parent>(entity);
  if (!parent) return entity;
  // A child of a non-selectable parent is selected itself, unless PreviewParentOnly sends the pick
  // to the parent anyway.
  if (!world.get<PreviewParentOnly>(entity) && world.get<NonSelectable>(parent->entity)) return entity;
  if (const auto* member = world.get<GroupMember>(parent->entity)) return member->group;
  return parent->entity;
}

std::optional<EntityId> structured_selection_container(const VoskWorld& world, const BoundsProviderRegistry& bounds,
                                                       EntityId entity) {
  const auto* provider = bounds.provider_for(world, entity);
  if (!provider) return std::nullopt;
  return provider->structured_selection_container(world, entity);
}

// Looks at the direct parent only and ignores PreviewParentOnly, which selection_target_for_child
// does take into account.
bool child_has_nonselectable_parent(const VoskWorld& world, EntityId entity) {
  const auto* parent = world.get<Parent>(entity);
  return parent && world.get<NonSelectable>(parent->entity);
}

}  // namespace varkel_editor::host::picking
