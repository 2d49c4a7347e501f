/*
 * Settles what a press of the select tool turned into once the button is released.
 * handle_pointer_up tests the kinds of press held in SelectState in a fixed order and hands the
 * longer endings to finish_handle_edit, finish_selection or finish_transform. Those write results
 * into the world, refresh the selection and append events to the ToolResponse; a commit event
 * carries forward and inverse commands made by comparing snapshots from the start of the gesture
 * with the world at its end. Each path also resets the state fields it used, since the next press
 * starts from that same state.
 */
#include <algorithm>
#include <map>
#include <vector>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/click_action.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_editor/host/commits.hpp>
#include <varkel_editor/host/picking.hpp>
#include <varkel_editor/host/selection_frame.hpp>
#include <varkel_editor/tools/select/select_tool.hpp>
#include <varkel_editor/tools/select/transform_update.hpp>

namespace varkel_editor::tools::select {

namespace {

using namespace varkel_core::components;
using varkel_core::click_action::ClickAction;
using varkel_core::preview::CursorStyle;
using varkel_core::world::VoskWorld;
using varkel_core::components::bounds_provider::TransformGesture;
namespace world_command = varkel_core::world_command;
namespace picking = host::picking;
using Kind = TransformMode::Kind;

// Where an element of the board takes part in a marquee or lasso: its group when the
// group exists, else itself; top-level selectable elements only.
struct Candidate {
  EntityId entity;
  // These are the bounds of the element itself even when entity names its group, so one member
  // caught by the drag is enough to bring in the whole group.
  BoundingBox bounds;
};

// Gathers the ids first and asks about parents, groups and bounds afterwards, outside the world's
// iteration. A group turns up once for each of its members that qualifies, so callers add the
// results through append_once.
std::vector<Candidate> drag_select_candidates(ToolContext& ctx) {
  auto& world = ctx.world;
  std::vector<EntityId> entities;
  world.each<BoundingBox, Transform>([&](EntityId entity, BoundingBox&, Transform&) { entities.push_back(entity); });
  std::vector<Candidate> out;
  for (const EntityId entity : entities) {
    if (world.get<Parent>(entity) != nullptr || world.get<NonSelectable>(entity) != nullptr) continue;
    const auto bounds = ctx.bounds.world_bounds(world, entity);
    if (!bounds) continue;
    EntityId candidate = entity;
    // A member whose group no longer exists in the world stands for itself.
    if (const auto* member = world.get<GroupMember>(entity); member && world.contains(member->group)) {
      candidate = member->group;
    }
    out.push_back({candidate, *bounds});
  }
  return out;
}

void append_once(std::vector<EntityId>& list, EntityId entity) {
  if (std::ranges::find(list, entity) == list.end()) list.push_back(entity);
}

// Even-odd test: each polygon edge crossed to the right of the point flips the answer. For the
// square (0,0) (4,0) (4,4) (0,4) and the point (1,1), only the edge at x = 4 counts, so one flip
// gives inside. The last point joins back to the first, and an empty list gives false because the
// loop body never runs.
bool lasso_contains(std::span<const Vec2> points, Vec2 p) {
  bool inside = false;
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const Vec2 a = points[i], b = points[j];
    // The first half asks whether the edge's ends lie on different sides of the point's height,
    // which a horizontal edge never meets; the second compares the point with the edge's x at that
    // height.
    if ((p.y < a.y) != (p.y < b.y) && p.x < (p.y - a.y) * (b.x - a.x) / (b.y - a.y + 0.000001f) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

}  // namespace

// The order of the checks matters: a torn-off element, a pending click and a pending pick are
// settled before text editing, and only then do handle edits, marquees and transforms get their
// turn. A branch that takes its value with std::exchange empties that field at once, so the same
// press cannot be settled twice.
ToolResponse SelectTool::handle_pointer_up(ToolContext& ctx, SelectState& state, std::uint16_t button,
                                           Modifiers modifiers) {
  if (button != 0) return {};
  auto& preview = ctx.preview;
  auto& world = ctx.world;
  ToolResponse response = ToolResponse::handled();

  if (auto detach = std::exchange(state.detach_drag, std::nullopt)) {
    state.drag_select_started = false;
    state.gesture = 0;
    state.press_in_progress = false;
    preview.set_cursor(CursorStyle::Default);
    // A torn-off element that moved ends its move as any moved selection does: committed.
    if (detach->spawned && state.transform_mode.kind != Kind::None) return finish_transform(ctx, state);
    // Reached when the element was spawned but no move of it had begun: it is just selected, and
    // the toolbar event goes out only if that changed the selection.
    if (detach->spawned && apply_selection(ctx, std::span(&*detach->spawned, 1))) {
      response.events.push_back(selection_event(ctx, std::span(&*detach->spawned, 1), "toolbar_show"));
    }
    return response;
  }
  if (auto click = std::exchange(state.pending_click, std::nullopt)) {
    state.drag_select_started = false;
    state.press_on_selection = false;
    state.gesture = 0;
    state.press_in_progress = false;
    // The click's event is sent on only when apply_text_scroll_event did not take it.
    if (click->event && !apply_text_scroll_event(world, *click->event)) response.events.push_back(*click->event);
    return response;
  }
  // The press put off its selection until now, because pointer movement would have turned it into
  // a drag of the current selection and dropped the pick.
  if (const auto pick = std::exchange(state.pending_pick, std::nullopt)) {
    state.drag_select_started = false;
    state.press_on_selection = false;
    state.gesture = 0;
    state.press_in_progress = false;
    state.last_picked = *pick;
    apply_selection(ctx, std::span(&*pick, 1));
    preview.set_cursor(CursorStyle::Default);
    response.events.push_back(selection_event(ctx, std::span(&*pick, 1), "toolbar_show"));
    return response;
  }
  // While an element is being edited inside, a release ends its text drag. A running transform or
  // handle edit takes precedence, hence the two extra conditions.
  if (!preview.interactive_stack.empty() && state.transform_mode.kind == Kind::None && !state.handle_edit) {
    const EntityId top = preview.interactive_stack.back();
    if (const auto* text = ctx.bounds.inline_text_for(world, top)) text->end_drag_selection(world, top);
    state.drag_select_started = false;
    state.gesture = 0;
    state.press_in_progress = false;
    if (!preview.selection.empty() && !picking::child_has_nonselectable_parent(world, top)) {
      response.events.push_back(selection_event(ctx, preview.selection, "toolbar_show"));
    }
    return response;
  }
  if (state.transform_mode.kind == Kind::None && state.handle_edit) return finish_handle_edit(ctx, state);
  if (state.transform_mode.kind == Kind::None) return finish_selection(ctx, state, modifiers);

  // The press set up a transform but the pointer never travelled far enough to begin it. All that
  // was prepared is dropped, plugin drag previews included, and nothing is committed.
  if (!state.transform_moved) {
    state.transform_mode = TransformMode::none();
    state.followers.clear();
    state.dimension_start_sizes.clear();
    state.frame_rotation = 0.0f;
    preview.clear_transforms();
    preview.dragging = false;
    if (ctx.plugins != nullptr) {
      for (const auto& descriptor : ctx.plugins->descriptors()) descriptor->select_clear_drag_preview(ctx);
    }
    state.press_in_progress = false;
    preview.set_cursor(CursorStyle::Default);
    if (!preview.selection.empty()) response.events.push_back(selection_event(ctx, preview.selection, "toolbar_show"));
    return response;
  }
  return finish_transform(ctx, state);
}

// Ends the drag of a single handle. The edit is moved out of the state first, so each return
// leaves no handle edit behind. A press that never started, or an edit the provider turns down,
// restores the children and commits nothing.
ToolResponse SelectTool::finish_handle_edit(ToolContext& ctx, SelectState& state) {
  auto& preview = ctx.preview;
  auto& world = ctx.world;
  HandleEditState edit = std::move(*std::exchange(state.handle_edit, std::nullopt));
  ToolResponse response = ToolResponse::handled();
  const auto close = [&] {
    state.press_in_progress = false;
    preview.set_cursor(CursorStyle::Default);
  };
  // The children the drag moved are stored as it went: a release that commits nothing
  // puts them back, as a cancel does. A child another user deleted meanwhile has nothing to
  // put back, so its insert's failure is dropped.
  const auto restore_children = [&] {
    for (const auto& [child, placement] : edit.child_start_transforms) (void)world.insert(child, placement);
  };
  if (!edit.started) {
    preview.remove_custom(varkel_core::preview::kHandleEditPreviewKey);
    ctx.bounds.clear_handle_edit_preview(world, edit.entity, preview);
    preview.clear_transforms();
    restore_children();
    close();
    return response;
  }
  const Vec2 pointer = ctx.input.world_position;
  // The handle moves by the pointer's travel, not to the pointer itself, which keeps the offset at
  // which it was grabbed. A handle at x = 100 pressed at 97 and released at 117 goes to 120.
  Vec2 target{edit.handle_start.x + pointer.x - state.transform_start_pointer.x,
              edit.handle_start.y + pointer.y - state.transform_start_pointer.y};
  using varkel_core::components::handles::HandleEditPreview;
  // The point last shown for this same handle wins over the raw pointer position, so the release
  // applies what the user saw. The entity and handle checks keep out a preview that belongs to
  // another edit.
  if (const auto* shown = preview.get_custom<HandleEditPreview>(varkel_core::preview::kHandleEditPreviewKey);
      shown && shown->entity == edit.entity && shown->handle == edit.handle_id) {
    target = shown->point;
  }
  const auto* provider = ctx.bounds.provider_for(world, edit.entity);
  const bool applied =
      provider != nullptr && provider->apply_handle_edit(edit.handle_id, world, edit.entity, preview, target);
  preview.remove_custom(varkel_core::preview::kHandleEditPreviewKey);
  ctx.bounds.clear_handle_edit_preview(world, edit.entity, preview);
  preview.clear_transforms();
  if (!applied) {
    restore_children();
    close();
    return response;
  }
  if (provider == nullptr || provider->handle_edit_marks_entity_changed(edit.handle_id)) {
    world.dirty.changed.insert(edit.entity);
  }
  // Passed as a copy, because apply_selection works on the same preview that owns the list.
  const std::vector<EntityId> selection = preview.selection;
  apply_selection(ctx, selection);
  std::vector<world_command::WorldCommand> forward, inverse;
  // Both directions are compared for each entity. With records A and B before and B and C after, A
  // is passed with no new value, B with both values, and C, found by the second loop, with no old
  // value.
  for (const auto& [entity, before] : edit.snapshots) {
    const ComponentSnapshot after = capture_snapshot_components(ctx, entity);
    const auto find = [](const ComponentSnapshot& list, const std::string& type) -> std::optional<Json> {
      const auto it = std::ranges::find_if(list, [&](const auto& entry) { return entry.first == type; });
      return it == list.end() ? std::nullopt : std::optional(it->second);
    };
    for (const auto& [type, record] : before) {
      host::commits::append_component_delta_commands(forward, inverse, entity, record, find(after, type));
    }
    for (const auto& [type, record] : after) {
      if (!find(before, type)) host::commits::append_component_delta_commands(forward, inverse, entity, std::nullopt, record);
    }
  }
  if (!forward.empty()) response.events.push_back(world_commit_event(forward, inverse));
  response.events.push_back(selection_event(ctx, preview.selection, "toolbar_show"));
  close();
  return response;
}

// Works out the new selection from a marquee, a lasso or a plain click. Shift starts from the
// current selection and only adds to it; otherwise the list starts empty.
ToolResponse SelectTool::finish_selection(ToolContext& ctx, SelectState& state, Modifiers modifiers) {
  auto& preview = ctx.preview;
  auto& world = ctx.world;
  ToolResponse response = ToolResponse::handled();
  std::vector<EntityId> list = modifiers.shift ? preview.selection : std::vector<EntityId>{};
  if (!modifiers.shift && state.press_on_selection) {
    // An unshifted release on an already selected press, over an element with a ClickAction,
    // leaves the selection as it is and sends no toolbar event.
    if (const auto picked = picking::pick_entity(ctx); picked && world.get<ClickAction>(*picked) != nullptr) {
      state.drag_select_started = false;
      state.press_on_selection = false;
      state.press_in_progress = false;
      state.gesture = 0;
      return response;
    }
  }
  if (state.drag_select_started && state.gesture == 1) {
    const Vec2 a = state.transform_start_pointer, b = ctx.input.world_position;
    // The drag may run in any direction, so the corners are sorted into min and max first.
    const BoundingBox rect{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    for (const Candidate& c : drag_select_candidates(ctx)) {
      const float ow = std::min(c.bounds.max.x, rect.max.x) - std::max(c.bounds.min.x, rect.min.x);
      const float oh = std::min(c.bounds.max.y, rect.max.y) - std::max(c.bounds.min.y, rect.min.y);
      // Written as negated comparisons so that NaN is turned away along with zero and negative
      // overlaps.
      if (!(ow > 0.0f) || !(oh > 0.0f)) continue;
      const float area =
          std::max(c.bounds.max.x - c.bounds.min.x, 0.0f) * std::max(c.bounds.max.y - c.bounds.min.y, 0.0f);
      if (!(area > 0.0f)) continue;
      // At least half of the element must be covered. For a 100 by 100 element, an overlap of 50
      // by 100 gives 0.5 and selects it, while 49 by 100 gives 0.49 and does not.
      if (ow * oh / area >= 0.5f) append_once(list, c.entity);
    }
  } else if (state.drag_select_started && state.gesture == 2) {
    if (state.lasso_world_points.size() >= 3) {
      for (const Candidate& c : drag_select_candidates(ctx)) {
        // The lasso goes by the centre of the bounds alone, however much of the element it
        // encloses.
        if (lasso_contains(state.lasso_world_points, c.bounds.center())) append_once(list, c.entity);
      }
    }
  } else if (modifiers.shift || !state.press_on_selection) {
    if (const auto target = picking::pick_selection_target(ctx)) {
      // Clicking an element that has a ClickAction keeps the current selection instead of
      // replacing it.
      if (world.get<ClickAction>(*target) != nullptr) {
        list = preview.selection;
      } else {
        append_once(list, *target);
      }
    }
  } else {
    list = preview.selection;
  }
  const bool changed = apply_selection(ctx, list);
  state.drag_select_started = false;
  state.press_on_selection = false;
  state.press_in_progress = false;
  state.transform_moved = false;
  state.gesture = 0;
  state.transform_mode = TransformMode::none();
  state.lasso_screen_points.clear();
  state.lasso_world_points.clear();
  preview.remove_custom(varkel_core::preview::kSelectDragTextureReadyKey);
  if (!list.empty()) {
    response.events.push_back(selection_event(ctx, list, "toolbar_show"));
  } else if (changed) {
    response.events.push_back(selection_event(ctx, {}, "toolbar_hide"));
  }
  return response;
}

// Ends a move, resize or rotation. Preview placements are first written to the world, then the
// providers finish, then the previews are cleared, and the commit is built last from what the
// world holds by then.
ToolResponse SelectTool::finish_transform(ToolContext& ctx, SelectState& state) {
  auto& preview = ctx.preview;
  auto& world = ctx.world;
  ToolResponse response = ToolResponse::handled();
  const TransformMode mode = state.transform_mode;
  // A release before the drag cache let the last move through would lose the drag.
  if (mode.kind == Kind::Move && state.move_held_back) {
    update_transform(ctx, state, now_ms());
    state.move_held_back = false;
  }
  const auto end_state = [&] {
    state.transform_mode = TransformMode::none();
    state.transform_moved = false;
    state.press_in_progress = false;
    state.dimension_start_sizes.clear();
    state.frame_rotation = 0.0f;
    preview.set_cursor(CursorStyle::Default);
  };
  // The first plugin that returns a payload takes over the ending: its payload becomes the commit,
  // and neither the settling nor the command building below runs.
  if (ctx.plugins != nullptr) {
    for (const auto& descriptor : ctx.plugins->descriptors()) {
      auto payload = descriptor->select_finish_drag(ctx);
      if (!payload) continue;
      state.followers.clear();
      end_state();
      const std::vector<EntityId> selection = preview.selection;
      apply_selection(ctx, selection);
      response.events.push_back({"world_commit", std::move(*payload)});
      return response;
    }
  }
  // Stores the previewed placement where it differs from the stored one. Without a preview there
  // is nothing to write, so the Transform is only marked as changed.
  const auto settle = [&](EntityId entity) {
    if (const auto shown = preview.get_transform(entity)) {
      if (const auto* stored = world.get<Transform>(entity); stored == nullptr || *stored != *shown) {
        // Dropped for an element another user deleted during the drag: nothing to settle.
        (void)world.insert(entity, *shown);
      }
    } else {
      world.dirty.mark_component_changed<Transform>(entity);
    }
  };
  for (const StartTransform& start : state.start_transforms) settle(start.entity);
  if (mode.kind == Kind::Move) {
    for (const FollowerStart& follower : state.followers) settle(follower.entity);
  }
  const TransformGesture gesture =
      mode.kind == Kind::Resize ? TransformGesture::Resize : TransformGesture::MoveOrRotate;
  const auto finish = [&](EntityId entity) {
    if (const auto* provider = ctx.bounds.provider_for(world, entity))
      provider->finish_transform(world, entity, gesture);
  };
  // Runs after the settling loops, so a provider that looks at other elements of the drag finds
  // their final placements already stored.
  for (const StartTransform& start : state.start_transforms) finish(start.entity);
  for (const FollowerStart& follower : state.followers) finish(follower.entity);
  preview.clear_transforms();
  preview.dragging = false;
  preview.remove_custom(varkel_core::preview::kSelectDragTextureReadyKey);

  if (preview.selection.size() > 1) {
    std::vector<EntityId> ids = preview.selection;
    // Sorted by id bits so that the comparison with the cached list does not depend on the order
    // of selection.
    std::ranges::sort(ids, {}, [](EntityId e) { return e.to_bits(); });
    float rotation = state.frame_rotation;
    if (mode.kind != Kind::Rotate) {
      const auto* cache =
          preview.get_custom<varkel_core::preview::SelectionFrameCache>(varkel_core::preview::kSelectFrameCacheKey);
      // A move or resize keeps the rotation of the cached frame if it covers the same elements.
      // This must happen before end_state, which sets frame_rotation to zero.
      if (cache != nullptr && cache->entities == ids) rotation = cache->rotation;
    }
    if (const auto box = host::selection_frame::compute_frame_bounds(ctx, ids, rotation)) {
      preview.set_custom(varkel_core::preview::kSelectFrameCacheKey,
                         varkel_core::preview::SelectionFrameCache{ids, *box, rotation});
    }
  }
  const std::vector<FollowerStart> followers = std::move(state.followers);
  state.followers.clear();
  end_state();
  const std::vector<EntityId> selection = preview.selection;
  apply_selection(ctx, selection);
  response.events.push_back(selection_event(ctx, preview.selection, "toolbar_show"));

  std::vector<std::pair<EntityId, Transform>> starts;
  // Keeps one start per entity. Selected elements replace an earlier entry and followers do not,
  // so for an entity in both lists the start recorded for the selection stands.
  const auto put = [&](EntityId entity, const Transform& start, bool replace) {
    const auto it = std::ranges::find_if(starts, [&](const auto& entry) { return entry.first == entity; });
    if (it == starts.end()) {
      starts.emplace_back(entity, start);
    } else if (replace) {
      it->second = start;
    }
  };
  for (const StartTransform& start : state.start_transforms) put(start.entity, start.transform, true);
  for (const FollowerStart& follower : followers) put(follower.entity, follower.transform, false);
  std::vector<world_command::WorldCommand> forward, inverse;
  for (const auto& [entity, start] : starts) {
    const auto* now = world.get<Transform>(entity);
    // An element that was deleted or ended where it began adds no command.
    if (now == nullptr || *now == start) continue;
    forward.push_back(set_transform_command(entity, *now));
    inverse.push_back(set_transform_command(entity, start));
  }
  append_record_changes(ctx, state.component_snapshots, forward, inverse);
  if (!forward.empty()) {
    // Undo must run backwards: changes made as A, B, C are taken back as C, B, A.
    std::ranges::reverse(inverse);
    response.events.push_back(world_commit_event(forward, inverse));
  }
  if (!preview.selection.empty()) response.events.push_back(selection_event(ctx, preview.selection, "toolbar_show"));
  return response;
}

ToolResponse SelectTool::commit_structured_selection(ToolContext& ctx, SelectState& state,
                                                     std::vector<EntityId> members) {
  ToolResponse response = ToolResponse::handled();
  const bool changed = apply_selection(ctx, members);
  state.pending_pick.reset();
  state.drag_select_started = false;
  // Marks the press as made on the selection, so an unshifted release that drew no marquee or
  // lasso keeps these members instead of picking again.
  state.press_on_selection = true;
  state.gesture = 0;
  ctx.preview.set_cursor(CursorStyle::Default);
  if (changed) response.events.push_back(selection_event(ctx, members, "toolbar_show"));
  return response;
}

}  // namespace varkel_editor::tools::select
