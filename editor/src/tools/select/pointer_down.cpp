/*
 * Turns a press of button 0 into one action by trying targets in a fixed order: double click, the
 * selection's rotation and resize handles, the content being edited, an entity's own handles,
 * plugin hit areas, the picked entity, the selection frame and last the empty board. The first
 * branch that takes the press returns, so this order decides which of two overlapping targets
 * wins. A press mostly sets things up: SelectState records the start positions and the pending
 * gesture, click or pick, while the preview holds the selection, the cursor and the stack of
 * entities being edited.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/click_action.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/entity_link.hpp>
#include <varkel_core/components/exited_interactive.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_editor/host/groups.hpp>
#include <varkel_editor/host/handles.hpp>
#include <varkel_editor/host/picking.hpp>
#include <varkel_editor/host/selection_frame.hpp>
#include <varkel_editor/host/selection_payload.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_editor/tools/select/select_tool.hpp>
#include <varkel_editor/tools/select/transform_start.hpp>

namespace varkel_editor::tools::select {

namespace {

using namespace varkel_core::components;
using varkel_core::click_action::ClickAction;
using varkel_core::preview::CursorStyle;
using varkel_core::world::VoskWorld;
namespace picking = host::picking;
namespace handles = host::handles;

bool contains(std::span<const EntityId> list, EntityId entity) { return std::ranges::find(list, entity) != list.end(); }

bool is_remote_locked(VoskWorld& world, EntityId entity) {
  return host::selection_state::entity_is_remote_locked(world, entity);
}

// A control drawn over elements (a card's flip button, a table's add buttons) acts on a press
// as itself: neither a double click nor the element edited beneath it takes the press.
bool is_button(const VoskWorld& world, std::optional<EntityId> picked) {
  return picked && world.get<NonSelectable>(*picked) != nullptr && world.get<ClickAction>(*picked) != nullptr;
}

}  // namespace

ToolResponse SelectTool::handle_pointer_down(ToolContext& ctx, SelectState& state, std::uint16_t button,
                                             Modifiers modifiers, Vec2 position, std::uint8_t click_count) {
  // Other buttons return the default response, not a handled one, and leave the state untouched.
  if (button != 0) return {};
  auto& world = ctx.world;
  auto& preview = ctx.preview;
  const Vec2 pointer = ctx.input.world_position;

  // Counts above two also land here. The entity is picked just for such repeated presses, because
  // the count is tested first.
  if (click_count >= 2 && !is_button(world, picking::pick_entity(ctx))) return handle_double_click(ctx, state);

  // A copy, because later steps may change preview.selection. The locked flag describes this same
  // list, and both are used again by the frame test near the end.
  const std::vector<EntityId> selection = preview.selection;
  const bool locked = selection_has_locked(world, selection);
  if (!selection.empty()) {
    const auto frame = host::selection_frame::selection_frame(ctx, selection);
    // Rotation is tested before resize and so wins where the two handles overlap. A locked
    // selection still consumes the press, which keeps it from reaching an element under the
    // handle.
    if (frame && frame->rotatable && handles::hit_test_rotation_handle(ctx, pointer)) {
      if (locked) {
        preview.set_cursor(CursorStyle::Default);
      } else {
        init_transform(ctx, state, TransformMode::rotate(), position);
        preview.set_cursor(CursorStyle::Grabbing);
      }
      return ToolResponse::handled();
    }
    if (const auto handle = handles::hit_test_resize_handle(ctx, pointer)) {
      if (locked) {
        preview.set_cursor(CursorStyle::Default);
      } else {
        init_transform(ctx, state, TransformMode::resize(*handle), position);
        preview.set_cursor(handles::cursor(*handle));
      }
      return ToolResponse::handled();
    }
  }

  // While something is being edited, the press is offered to the members of an edited group, then
  // to an interactive child, then to the edited entity itself. If none takes it, editing ends and
  // the press carries on below as an ordinary one.
  if (!preview.interactive_stack.empty()) {
    const EntityId top = preview.interactive_stack.back();
    // A press on a button ends the editing as a press beside the element does, and then works
    // the button.
    const bool on_button = is_button(world, picking::pick_entity(ctx));
    if (!on_button && world.get<Group>(top) != nullptr && world.get<GroupMembers>(top) != nullptr) {
      // Two candidates are tracked so that a selectable member beats a NonSelectable one whatever
      // their keys: if a NonSelectable member has the higher key, the selectable one under the
      // pointer is still chosen.
      std::optional<EntityId> best_plain, best_other;
      picking::PickKey plain_key, other_key;
      for (const EntityId member : host::groups::listed_members(world, top)) {
        if (!ctx.bounds.hit_test(world, member, pointer, ctx.input.zoom)) continue;
        const picking::PickKey key = picking::pick_key(world, member);
        const bool plain = world.get<NonSelectable>(member) == nullptr;
        auto& best = plain ? best_plain : best_other;
        auto& best_key = plain ? plain_key : other_key;
        // Both assignments belong to the if, joined by the comma operator. A member with an equal
        // key does not replace the earlier one, so ties go to listing order.
        if (!best || key > best_key) best = member, best_key = key;
      }
      if (const auto member = best_plain ? best_plain : best_other) {
        return handle_entity_pick(ctx, state, modifiers, *member, position);
      }
    }
    if (!on_button) {
      // The child is tried before the entity that holds it, whose own hit test could otherwise
      // claim the press first.
      if (const auto child = picking::pick_interactive_child(ctx)) return enter_pressed(ctx, state, *child);
      if (ctx.bounds.hit_test(world, top, pointer, ctx.input.zoom)) return enter_pressed(ctx, state, top);
    }
    // This leaves one level of the stack, not the whole of it.
    exit_interactive_mode(ctx, state);
  }

  if (const auto hit = handles::pick_handle(ctx, pointer)) {
    const EntityId owner = hit->first;
    // A handle is refused when its owner is locked, locally or remotely, or when the owner is a
    // group with at least one Locked member. The press is still consumed.
    bool refused = world.get<Locked>(owner) != nullptr || is_remote_locked(world, owner);
    if (!refused && world.get<Group>(owner) != nullptr) {
      for (const EntityId member : host::groups::group_members(world, owner).value_or(std::vector<EntityId>{})) {
        refused = refused || world.get<Locked>(member) != nullptr;
      }
    }
    if (refused) {
      preview.set_cursor(CursorStyle::Default);
      return ToolResponse::handled();
    }
    ToolResponse response = ToolResponse::handled();
    const auto* member = world.get<GroupMember>(owner);
    // An owner whose group is selected counts as selected, so grabbing its handle does not narrow
    // the selection from the group to that member.
    if (!contains(preview.selection, owner) && !(member && contains(preview.selection, member->group))) {
      if (apply_selection(ctx, std::span(&owner, 1))) {
        response.events.push_back(selection_event(ctx, std::span(&owner, 1), "toolbar_show"));
      }
    }
    // Gesture 0 rules out a drag selection, which the empty-board branch marks with 1 or 2.
    state.gesture = 0;
    state.drag_select_started = false;
    state.press_in_progress = true;
    state.press_position = position;
    state.transform_start_pointer = pointer;
    std::vector<EntityId> related;
    if (const auto* provider = ctx.bounds.provider_for(world, owner)) {
      related = provider->handle_edit_related_entities(world, owner);
    }
    // Without a provider, or when it names no related entities, the owner alone is captured, so
    // the edit has at least one snapshot to start from.
    if (related.empty()) related = {owner};
    HandleEditState edit;
    for (const EntityId entity : related) edit.snapshots.emplace_back(entity, capture_snapshot_components(ctx, entity));
    // The provider's call serves just to name the affected children. What is kept is each child's
    // stored Transform, not the suggested placement, and a child without one is skipped.
    for (const auto& [child, placement] :
         ctx.bounds.get_child_preview_transforms(world, owner, hit->second.handle_id, hit->second.position)) {
      if (const auto* stored = world.get<Transform>(child)) edit.child_start_transforms.emplace_back(child, *stored);
    }
    edit.entity = owner;
    edit.handle_start = hit->second.position;
    edit.handle_id = hit->second.handle_id;
    state.handle_edit = std::move(edit);
    preview.set_cursor(axis_cursor(hit->second.handle_id, hit->second.flags).value_or(CursorStyle::Move));
    preview.dirty = true;
    return response;
  }

  if (auto badge = hit_area_press(ctx)) {
    // The release only ends the target's click: it must not select what lies under it.
    state.press_position = position;
    state.pending_click = PendingClickAction{};
    return std::move(*badge);
  }

  const auto picked = picking::pick_entity(ctx);
  if (picked && ctx.plugins != nullptr) {
    // Plugins are asked before the entity's own click action or selection is considered, and the
    // first one that returns a detach takes the press.
    for (const auto& descriptor : ctx.plugins->descriptors()) {
      auto detach = descriptor->select_begin_detach_drag(ctx, *picked, author_user_id_, author_display_name_);
      if (!detach) continue;
      state.gesture = 0;
      state.drag_select_started = false;
      state.press_on_selection = false;
      state.press_in_progress = true;
      state.press_position = position;
      state.transform_start_pointer = pointer;
      // Just the components are moved out of detach; its cursor is still read on the next line.
      state.detach_drag = DetachDragState{std::move(detach->components), std::nullopt};
      preview.set_cursor(detach->cursor);
      return ToolResponse::handled();
    }
  }
  if (picked) {
    if (const auto* action = world.get<ClickAction>(*picked)) {
      // The event is built at press time, so it carries the pointer, screen position and zoom of
      // the press even though it may wait in pending_click.
      UIEvent event = varkel_core::click_action::read_only_click_event(world, *picked, *action, pointer,
                                                                       ctx.input.screen_position, ctx.input.zoom);
      state.drag_select_started = false;
      state.gesture = 0;
      state.press_position = position;
      state.transform_start_pointer = pointer;
      // A scroll event takes effect at once, so the pending click is cleared and nothing remains
      // to be fired later.
      if (apply_text_scroll_event(world, event)) {
        state.press_on_selection = false;
        state.pending_click.reset();
        return ToolResponse::handled();
      }
      state.press_on_selection = true;
      ToolResponse response = ToolResponse::handled();
      // A NonSelectable target queues its click and leaves the selection as it is.
      if (world.get<NonSelectable>(*picked) != nullptr) {
        state.pending_click = PendingClickAction{std::move(event)};
        return response;
      }
      const EntityId target = picking::resolve_selection_target(ctx, *picked);
      // This has to be read before apply_selection, after which the target would normally count as
      // selected.
      const bool was_selected = contains(preview.selection, target);
      if (apply_selection(ctx, std::span(&target, 1))) {
        response.events.push_back(selection_event(ctx, preview.selection, "toolbar_show"));
      }
      // The event is queued just when the target was selected before this press. A first press on
      // an unselected card selects it and stores an empty action; a second press stores the event.
      state.pending_click = PendingClickAction{was_selected ? std::optional(std::move(event)) : std::nullopt};
      return response;
    }
    return handle_entity_pick(ctx, state, modifiers, *picked, position);
  }

  // Nothing was picked, but the press may still fall in a gap inside the selection's frame, from
  // where the whole selection can be dragged.
  if (!selection.empty()) {
    if (const auto frame = host::selection_frame::selection_frame(ctx, selection)) {
      Vec2 p = pointer;
      // The pointer is turned back into the frame's unrotated axes so that a plain min/max test
      // works. For a 20 by 4 frame centred on the origin and rotated 90 degrees, the pointer (0,
      // 8) becomes a point 8 along x and is inside, though the unrotated box would miss it.
      if (std::fabs(frame->rotation) >= host::selection_frame::kSameRotation) {
        p = host::selection_frame::rotate_point(pointer, frame->pivot.value_or(frame->bounds.center()),
                                                -frame->rotation);
      }
      const auto& b = frame->bounds;
      if (b.min.x <= p.x && p.x <= b.max.x && b.min.y <= p.y && p.y <= b.max.y) {
        if (locked || !selection_allows_translate(ctx)) {
          preview.set_cursor(CursorStyle::Default);
          return ToolResponse::handled();
        }
        init_transform(ctx, state, TransformMode::move(), position);
        preview.set_cursor(CursorStyle::Grabbing);
        ToolResponse response = ToolResponse::handled();
        response.events.push_back(selection_event(ctx, selection, "toolbar_hide"));
        return response;
      }
    }
  }

  // An empty-board press prepares a drag selection and returns no event.
  preview.clear_overlays();
  preview.set_cursor(CursorStyle::Default);
  preview.dirty = true;
  state.press_on_selection = false;
  state.drag_select_started = false;
  state.press_in_progress = true;
  // The expression groups as (lasso_mode_ || modifiers.alt) ? 2 : 1, so Alt asks for gesture 2
  // even when lasso mode is off.
  state.gesture = lasso_mode_ || modifiers.alt ? 2 : 1;
  state.press_position = position;
  state.transform_start_pointer = pointer;
  // Points left from an earlier lasso would otherwise become part of the new outline.
  state.lasso_screen_points.clear();
  state.lasso_world_points.clear();
  return ToolResponse::handled();
}

// Areas are asked in the order the registry lists them, and the first to return an event ends the
// search. An empty result means no area claimed the press, and the caller goes on to picking.
std::optional<ToolResponse> SelectTool::hit_area_press(ToolContext& ctx) {
  if (ctx.plugins == nullptr) return std::nullopt;
  for (const auto& area : ctx.plugins->hit_areas()) {
    auto event = area(ctx.world, ctx.input, ctx.preview);
    if (!event) continue;
    ToolResponse response = ToolResponse::handled();
    response.events.push_back(std::move(*event));
    return response;
  }
  return std::nullopt;
}

// Continues a press inside content that is being edited: it enters the entity at the local
// position and, if there is one, starts a drag selection there. Without a local position the
// entity is still entered.
ToolResponse SelectTool::enter_pressed(ToolContext& ctx, SelectState& state, EntityId entity) {
  auto& preview = ctx.preview;
  const auto local = local_pos_for_interactive(ctx, entity);
  ctx.bounds.enter_interactive(ctx.world, entity, local);
  if (local) ctx.bounds.start_drag_selection(ctx.world, entity, *local);
  state.drag_select_started = false;
  // The two start positions are in different spaces: press_position takes screen coordinates and
  // transform_start_pointer world coordinates.
  state.press_position = ctx.input.screen_position;
  state.transform_start_pointer = ctx.input.world_position;
  std::vector<EntityId> reported = preview.selection;
  // With nothing selected, the entity's selection target is selected and reported, even if
  // apply_selection says nothing changed.
  if (preview.selection.empty()) {
    const EntityId target = picking::selection_target_for_child(ctx.world, entity);
    apply_selection(ctx, std::span(&target, 1));
    reported = {target};
  }
  ToolResponse response = ToolResponse::handled();
  response.events.push_back(selection_event(
      ctx, reported, picking::child_has_nonselectable_parent(ctx.world, entity) ? "toolbar_hide" : "interactive_changed"));
  return response;
}

// Applies a press to the element under the pointer. Members of a structured container are handled
// first, then a member of a selected group, and the rest follows the usual rules for plain, Shift
// and Ctrl or Meta presses.
ToolResponse SelectTool::handle_entity_pick(ToolContext& ctx, SelectState& state, Modifiers modifiers,
                                            EntityId entity, Vec2 position) {
  auto& world = ctx.world;
  auto& preview = ctx.preview;
  const Vec2 pointer = ctx.input.world_position;
  // The entity is what was hit and resolved is what would be selected for it. A remote lock on
  // either one refuses the press.
  const EntityId resolved = picking::resolve_selection_target(ctx, entity);
  if (is_remote_locked(world, entity) || is_remote_locked(world, resolved)) {
    preview.set_cursor(CursorStyle::NotAllowed);
    return ToolResponse::handled();
  }
  const bool toggle = modifiers.ctrl || modifiers.meta;
  const auto container = picking::structured_selection_container(world, ctx.bounds, entity);
  if (container) {
    // A container is in play when it, or a member of it, is selected. Toggle is tested before
    // range, so Ctrl with Shift toggles.
    const bool in_play =
        contains(preview.selection, *container) || std::ranges::any_of(preview.selection, [&](EntityId selected) {
          return picking::structured_selection_container(world, ctx.bounds, selected) == container;
        });
    if (in_play && toggle) return structured_toggle(ctx, state, entity, *container);
    if (in_play && modifiers.shift) return structured_range(ctx, state, entity, *container);
    // A plain press on a member that is already the sole selection opens it for editing without
    // waiting for a double click.
    if (!modifiers.shift && !toggle && preview.selection.size() == 1 && preview.selection.front() == entity) {
      state.last_picked.reset();
      return handle_double_click(ctx, state);
    }
  }
  if (!modifiers.shift) {
    const auto* member = world.get<GroupMember>(entity);
    // The selected group stays selected on the press, and the member is merely noted in
    // pending_pick. An entity without a container never matches here, since an empty optional does
    // not equal a group.
    if (member && container == member->group && contains(preview.selection, member->group) &&
        !contains(preview.selection, entity)) {
      state.pending_pick = entity;
      state.drag_select_started = false;
      state.press_on_selection = false;
      state.gesture = 0;
      state.press_position = position;
      state.transform_start_pointer = pointer;
      state.press_in_progress = true;
      preview.set_cursor(CursorStyle::Default);
      return ToolResponse::handled();
    }
  }

  const EntityId target = resolved;
  const bool selected = !preview.selection.empty() && contains(preview.selection, target);
  ToolResponse response = ToolResponse::handled();
  // A plain press on an unselected element selects it and starts the move in the same press, so no
  // separate click is needed before dragging.
  if (!toggle && !modifiers.shift && !selected) {
    const bool changed = apply_selection(ctx, std::span(&target, 1));
    // The target is remembered as the anchor for structured_range if it belongs to a container;
    // otherwise an old anchor is dropped.
    state.last_picked = picking::structured_selection_container(world, ctx.bounds, target)
                            ? std::optional(target)
                            : std::nullopt;
    state.press_on_selection = true;
    state.pending_pick.reset();
    if (!selection_has_locked(world, preview.selection) && ctx.bounds.allow_translate(world, target)) {
      init_transform(ctx, state, TransformMode::move(), position);
      preview.set_cursor(CursorStyle::Grabbing);
      response.events.push_back(selection_event(ctx, preview.selection, "toolbar_hide"));
    } else {
      preview.set_cursor(CursorStyle::Default);
      state.gesture = 0;
    }
    if (changed) response.events.push_back(selection_event(ctx, std::span(&target, 1), "toolbar_show"));
    return response;
  }
  // Pressing a selected element without toggling keeps the whole selection and moves it together.
  if (selected && (modifiers.shift || !toggle)) {
    if (selection_has_locked(world, preview.selection) || !selection_allows_translate(ctx)) {
      preview.set_cursor(CursorStyle::Default);
      return response;
    }
    init_transform(ctx, state, TransformMode::move(), position);
    state.press_on_selection = true;
    state.pending_pick.reset();
    preview.set_cursor(CursorStyle::Grabbing);
    response.events.push_back(selection_event(ctx, preview.selection, "toolbar_hide"));
    return response;
  }
  if (modifiers.shift) {
    std::vector<EntityId> list = preview.selection;
    // No duplicate can arise here: a selected target pressed with Shift has already returned
    // above.
    list.push_back(target);
    if (apply_selection(ctx, list)) response.events.push_back(selection_event(ctx, list, "toolbar_show"));
    state.press_on_selection = true;
    state.pending_pick.reset();
    preview.set_cursor(CursorStyle::Default);
    return response;
  }
  // Just Ctrl or Meta without Shift gets this far, so the target is added or removed according to
  // whether it is in the list.
  std::vector<EntityId> list = preview.selection;
  if (const auto it = std::ranges::find(list, target); it != list.end()) {
    list.erase(it);
  } else {
    list.push_back(target);
  }
  const bool changed = apply_selection(ctx, list);
  state.drag_select_started = false;
  state.gesture = 0;
  state.press_on_selection = true;
  state.press_position = position;
  state.transform_start_pointer = pointer;
  if (changed) response.events.push_back(selection_event(ctx, list, list.empty() ? "toolbar_hide" : "toolbar_show"));
  return response;
}

// Rebuilds the selection from members of this container, dropping the container itself and
// anything outside it. With the container selected, pressing A gives {A}; pressing A again empties
// the list, which falls back to the container.
ToolResponse SelectTool::structured_toggle(ToolContext& ctx, SelectState& state, EntityId member, EntityId container) {
  std::vector<EntityId> list;
  for (const EntityId selected : ctx.preview.selection) {
    if (selected != container &&
        picking::structured_selection_container(ctx.world, ctx.bounds, selected) == container) {
      list.push_back(selected);
    }
  }
  if (const auto it = std::ranges::find(list, member); it != list.end()) {
    list.erase(it);
  } else {
    list.push_back(member);
  }
  // The pressed member becomes the range anchor even when this press removed it.
  state.last_picked = member;
  if (list.empty()) list = {container};
  return commit_structured_selection(ctx, state, std::move(list));
}

// Selects the members lying in the rectangle spanned by the centres of the anchor and the pressed
// member. Centres (50, 20) and (10, 80) give a rectangle from (10, 20) to (50, 80).
ToolResponse SelectTool::structured_range(ToolContext& ctx, SelectState& state, EntityId member, EntityId container) {
  auto& world = ctx.world;
  const auto in_container = [&](EntityId e) {
    return picking::structured_selection_container(world, ctx.bounds, e) == container;
  };
  std::optional<EntityId> anchor;
  // The last picked member is the anchor while it belongs to this container; otherwise the first
  // selected entity in the container takes that role.
  if (state.last_picked && in_container(*state.last_picked)) {
    anchor = state.last_picked;
  } else if (const auto it = std::ranges::find_if(ctx.preview.selection, in_container);
             it != ctx.preview.selection.end()) {
    anchor = *it;
  }
  const auto anchor_centre = anchor ? structured_member_world_center(world, *anchor) : std::nullopt;
  // The pressed member alone is the result unless the provider returns a non-empty list below.
  std::vector<EntityId> list{member};
  if (!anchor_centre) {
    // The anchor moves just when there was none to measure from. After a successful range it is
    // left alone here, so another Shift press can span from the same start.
    state.last_picked = member;
  } else if (const auto centre = structured_member_world_center(world, member)) {
    const BoundingBox rect{{std::min(anchor_centre->x, centre->x), std::min(anchor_centre->y, centre->y)},
                           {std::max(anchor_centre->x, centre->x), std::max(anchor_centre->y, centre->y)}};
    if (const auto* provider = ctx.bounds.provider_for(world, member)) {
      auto members = provider->structured_selection_members_in_rect(world, container, rect);
      if (!members.empty()) list = std::move(members);
    }
  }
  return commit_structured_selection(ctx, state, std::move(list));
}

// Opens an entity for editing, or passes the double click on if one is already open. The candidate
// is found in the same order as the branches below, so the remote lock check covers the entity
// they would act on.
ToolResponse SelectTool::handle_double_click(ToolContext& ctx, SelectState& /*state*/) {
  auto& world = ctx.world;
  auto& preview = ctx.preview;
  const Vec2 pointer = ctx.input.world_position;
  std::optional<EntityId> candidate;
  if (!preview.interactive_stack.empty()) {
    candidate = preview.interactive_stack.back();
  } else if (const auto child = picking::pick_interactive_child(ctx)) {
    candidate = child;
  } else {
    candidate = picking::pick_entity(ctx);
  }
  if (candidate && (is_remote_locked(world, *candidate) ||
                    is_remote_locked(world, picking::resolve_selection_target(ctx, *candidate)))) {
    return ToolResponse::handled();
  }
  // The entity is entered before the double click is passed on, so the provider handles the click
  // with editing already begun.
  const auto edit = [&](EntityId entity, std::optional<Vec2> local) {
    ctx.bounds.enter_interactive(world, entity, local);
    ctx.bounds.handle_double_click(world, entity, local, pointer);
  };
  ToolResponse response = ToolResponse::handled();
  // The entity on top of the stack receives the click; nothing is pushed, so the stack keeps its
  // depth.
  if (!preview.interactive_stack.empty()) {
    const EntityId inner = preview.interactive_stack.back();
    edit(inner, local_pos_for_interactive(ctx, inner));
    response.events.push_back(selection_event(ctx, preview.selection, "toolbar_show"));
    return response;
  }
  // A target that is already selected keeps the whole selection and merely has its overlays
  // refreshed. The result is true just when apply_selection reports a change.
  const auto refresh_or_select = [&](EntityId target) {
    if (contains(preview.selection, target)) {
      const std::vector<EntityId> selection = preview.selection;
      host::selection_frame::update_selection_overlays(ctx, selection, false, std::nullopt, 0.0f);
      return false;
    }
    return apply_selection(ctx, std::span(&target, 1));
  };
  if (const auto child = picking::pick_interactive_child(ctx)) {
    const auto local = local_pos_for_interactive(ctx, *child);
    const EntityId target = picking::selection_target_for_child(world, *child);
    preview.push_interactive(*child);
    // Overlays are cleared before refresh_or_select runs, so that those it sets up are not wiped
    // again.
    preview.clear_overlays();
    preview.dirty = true;
    edit(*child, local);
    (void)refresh_or_select(target);
    response.events.push_back(selection_event(
        ctx, preview.selection,
        picking::child_has_nonselectable_parent(world, *child) ? "toolbar_hide" : "interactive_changed"));
    return response;
  }
  const auto picked = picking::pick_entity(ctx);
  // With nothing picked, or an entity that cannot be edited, the response is the default one
  // rather than a handled one.
  if (!picked || !ctx.bounds.supports_interactive(world, *picked)) return {};
  const auto local = local_pos_for_interactive(ctx, *picked);
  preview.push_interactive(*picked);
  if (refresh_or_select(*picked)) response.events.push_back(selection_event(ctx, std::span(&*picked, 1), "toolbar_show"));
  edit(*picked, local);
  response.events.push_back(selection_event(ctx, preview.selection, "interactive_changed"));
  return response;
}

// Ends editing of the top entity; an empty stack makes this a no-op. Interactive children are
// closed before the entity that holds them.
void SelectTool::exit_interactive_mode(ToolContext& ctx, SelectState& /*state*/) {
  const auto popped = ctx.preview.pop_interactive();
  if (!popped) return;
  auto& world = ctx.world;
  // Children are gathered first and closed afterwards, so the world is not changed while each is
  // iterating over it.
  std::vector<EntityId> children;
  world.each<Parent>([&](EntityId child, Parent& parent) {
    if (parent.entity == *popped) children.push_back(child);
  });
  for (const EntityId child : children) {
    if (ctx.bounds.supports_interactive(world, child)) ctx.bounds.exit_interactive(world, child);
  }
  ctx.bounds.exit_interactive(world, *popped);
  using varkel_core::components::exited_interactive::ExitedInteractive;
  // Entities accumulate in this resource: a second exit before it is emptied appends to the list
  // rather than replacing it.
  if (auto* exited = world.resource_mut<ExitedInteractive>()) {
    exited->entities.push_back(*popped);
  } else {
    world.insert_resource(ExitedInteractive{{*popped}});
  }
}

}  // namespace varkel_editor::tools::select
