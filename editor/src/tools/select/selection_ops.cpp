/*
 * Applies selection changes to the preview state and supplies helpers for editing what is
 * selected. apply_selection swaps the stored selection, rebuilds its overlays and marks the
 * affected transforms as changed. Other functions answer whether a selection is locked or may be
 * moved, and capture component values for a snapshot. The two position helpers run the scale,
 * rotate and translate chain in opposite directions, one from local to world and the other from
 * the pointer back to local space.
 */
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/click_action.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_editor/host/groups.hpp>
#include <varkel_editor/host/selection_frame.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_editor/tools/select/select_tool.hpp>
#include <varkel_editor/tools/select/selection_event.hpp>
#include <varkel_editor/tools/select/transform_start.hpp>

namespace varkel_editor::tools::select {

namespace {

using namespace varkel_core::components;
using varkel_core::world::VoskWorld;

// A scale component smaller than this is not divided by (2^-23).
constexpr float kScaleFloor = 1.1920929e-07f;

// Flags Transform as changed without altering its value, so entities that enter or leave the
// selection show up in the world's dirty tracking.
void mark_transforms_changed(VoskWorld& world, std::span<const EntityId> entities) {
  for (const EntityId entity : entities) world.dirty.mark_component_changed<Transform>(entity);
}

}  // namespace

// Returns whether the list differs from the previous one. Order counts, so going from {1, 2} to
// {2, 1} is a change. Overlays are rebuilt even when the result is false. The span must not view
// preview.selection, which is emptied before entities is read again.
bool apply_selection(ToolContext& ctx, std::span<const EntityId> entities) {
  auto& preview = ctx.preview;
  // A copy, because the stored selection is cleared below while the old entities still have to be
  // marked.
  const std::vector<EntityId> previous = preview.selection;
  const bool changed = !std::ranges::equal(previous, entities);
  preview.clear_overlays();
  preview.selection.clear();
  if (entities.empty()) {
    mark_transforms_changed(ctx.world, previous);
    preview.dirty = true;
    return changed;
  }
  // For a lone group the cached frame is dropped before selection_frame is called below.
  if (entities.size() == 1 && ctx.world.get<Group>(entities.front()) != nullptr) {
    preview.remove_custom(varkel_core::preview::kSelectFrameCacheKey);
  }
  preview.selection.assign(entities.begin(), entities.end());
  // Without a frame the new selection is still stored, but no overlays are added.
  if (!host::selection_frame::selection_frame(ctx, entities)) {
    preview.dirty = true;
    return changed;
  }
  host::selection_frame::update_selection_overlays(ctx, entities, false, std::nullopt, 0.0f);
  // With several entities each one also gets its own rotated rectangle, in addition to the
  // overlays for the whole selection.
  if (entities.size() >= 2) {
    for (const EntityId entity : entities) {
      if (const auto box = ctx.bounds.selection_bounds(ctx.world, entity)) {
        preview.add_overlay(varkel_core::preview::RotatedRect{box->rotation, box->bounds.min.x, box->bounds.min.y,
                                                              box->bounds.max.x, box->bounds.max.y});
      }
    }
  }
  mark_transforms_changed(ctx.world, previous);
  mark_transforms_changed(ctx.world, entities);
  preview.dirty = true;
  return changed;
}

// One hit is enough: a Locked component or remote lock on a selected entity, or a Locked component
// on a member of a selected group. An empty selection gives false.
bool selection_has_locked(VoskWorld& world, std::span<const EntityId> entities) {
  for (const EntityId entity : entities) {
    if (world.get<Locked>(entity) != nullptr) return true;
    if (host::selection_state::entity_is_remote_locked(world, entity)) return true;
    if (world.get<Group>(entity) == nullptr) continue;
    if (const auto members = host::groups::group_members(world, entity)) {
      for (const EntityId member : *members) {
        if (world.get<Locked>(member) != nullptr) return true;
      }
    }
  }
  return false;
}

// One movable entity suffices, so a selection of three with two fixed ones still returns true. An
// empty selection returns false.
bool selection_allows_translate(ToolContext& ctx) {
  return std::ranges::any_of(ctx.preview.selection,
                             [&](EntityId entity) { return ctx.bounds.allow_translate(ctx.world, entity); });
}

// Collects the current values of the components that the entity's bounds provider names for handle
// edits, in the provider's order. Without a provider or component registry the result is empty.
ComponentSnapshot capture_snapshot_components(ToolContext& ctx, EntityId entity) {
  ComponentSnapshot records;
  const auto* provider = ctx.bounds.provider_for(ctx.world, entity);
  if (provider == nullptr || ctx.components == nullptr) return records;
  const auto* factory = ctx.world.get<EntityType>(entity) ? ctx.components->factory_for_entity(ctx.world, entity)
                                                          : nullptr;
  std::unordered_set<std::string> taken;
  for (const auto& name : provider->handle_edit_snapshot_components()) {
    std::string type = factory ? std::string(factory->canonical_snapshot_component(name)) : std::string(name);
    // Different names can map to the same canonical type. Only the first is recorded, so a
    // snapshot holds no type twice.
    if (!taken.insert(type).second) continue;
    if (auto record = ctx.components->component_value_for_sync(ctx.world, entity, type)) {
      records.emplace_back(std::move(type), std::move(*record));
    }
  }
  return records;
}

// Scales the box centre, rotates it, then adds the position. With centre (10, 0), scale 2, a
// quarter turn and position (5, 5), the scaled point (20, 0) turns to (0, 20) and ends at (5, 25).
// The order matters, since uneven scale applies along the local axes.
std::optional<Vec2> structured_member_world_center(const VoskWorld& world, EntityId entity) {
  const auto* box = world.get<BoundingBox>(entity);
  const auto* transform = world.get<Transform>(entity);
  if (box == nullptr || transform == nullptr) return std::nullopt;
  const Vec2 c = box->center();
  const Vec2 scaled{c.x * transform->scale.x, c.y * transform->scale.y};
  const float cos_r = std::cos(transform->rotation), sin_r = std::sin(transform->rotation);
  return Vec2{transform->position.x + scaled.x * cos_r - scaled.y * sin_r,
              transform->position.y + scaled.x * sin_r + scaled.y * cos_r};
}

// Undoes position, rotation and scale in that order, then measures from the box's minimum corner.
// With position (5, 5), a quarter turn, scale 2 and the pointer at (5, 25), the offset (0, 20)
// turns back to (20, 0) and shrinks to (10, 0). A box minimum of (0, -5) then gives (10, 5).
std::optional<Vec2> local_pos_for_interactive(ToolContext& ctx, EntityId entity) {
  const auto transform = resolve_transform_for_edit(ctx.world, ctx.preview, entity);
  if (!transform) return std::nullopt;
  Vec2 d{ctx.input.world_position.x - transform->position.x, ctx.input.world_position.y - transform->position.y};
  const float r = transform->rotation;
  if (std::fabs(r) > host::selection_frame::kSameRotation) {
    const float c = std::cos(r), s = std::sin(r);
    d = {d.x * c + d.y * s, d.y * c - d.x * s};
  }
  // Each axis is checked by magnitude, so mirrored negative scales are still divided out, while an
  // axis scaled to almost nothing keeps its undivided offset.
  if (std::fabs(transform->scale.x) > kScaleFloor) d.x /= transform->scale.x;
  if (std::fabs(transform->scale.y) > kScaleFloor) d.y /= transform->scale.y;
  // Without a BoundingBox the result stays relative to the transform's origin.
  if (const auto* box = ctx.world.get<BoundingBox>(entity)) d = {d.x - box->min.x, d.y - box->min.y};
  return d;
}

// True means the event was a text scroll, not that the scroll had an effect, because the result of
// applying it is discarded.
bool apply_text_scroll_event(VoskWorld& world, const UIEvent& event) {
  if (event.name != varkel_core::click_action::kind::kTextScroll) return false;
  (void)varkel_core::click_action::apply_text_scroll(world, event);
  return true;
}

varkel_core::world_command::WorldCommand set_transform_command(EntityId entity, const Transform& transform) {
  varkel_core::world_command::WorldCommand command{varkel_core::world_command::SetComponent{entity, {}}};
  // std::get matches the alternative constructed just above; a different command type there would
  // make it throw.
  std::get<varkel_core::world_command::SetComponent>(command.value).component = transform_to_value(transform);
  return command;
}

UIEvent selection_event(ToolContext& ctx, std::span<const EntityId> entities, std::string_view reason) {
  return build_selection_event(ctx.world, ctx.preview, ctx.bounds, ctx.plugins, entities, reason);
}

}  // namespace varkel_editor::tools::select
