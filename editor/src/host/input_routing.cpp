#include <varkel_editor/host/input_routing.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_editor/host/picking.hpp>
#include <varkel_editor/host/render_host.hpp>
#include <varkel_editor/host/selection_frame.hpp>

namespace varkel_editor::host {

namespace board_input = varkel_core::input;
namespace tool_input = varkel_core::tools::tool_input;
using varkel_core::hovered::HoveredEntity;
using varkel_core::preview::SelectionBox;

namespace {

bool shortcut_allowed(const board_input::Modifiers& modifiers) {
  // Ctrl, Cmd and Alt combinations belong to the application (find, bold, ...).
  return !modifiers.ctrl && !modifiers.meta && !modifiers.alt;
}

// The selection frame for the camera as it now stands.
void rebuild_selection_frame(RenderHost& host) {
  auto& preview = host.preview();
  const auto is_frame = [](const auto& primitive) { return std::holds_alternative<SelectionBox>(primitive); };
  const auto first = std::ranges::find_if(preview.overlays, is_frame);
  const std::optional<SelectionBox> previous =
      first == preview.overlays.end() ? std::nullopt : std::optional(std::get<SelectionBox>(*first));

  std::optional<SelectionBox> frame;
  if (preview.selection.size() == 1) {
    frame = selection_frame::single_selection_box(host.world, *host.bounds_providers, preview,
                                                  preview.selection.front());
  } else if (previous) {
    if (const auto box = selection_frame::compute_selection_frame_bounds(host.world, *host.bounds_providers,
                                                                         preview, preview.selection)) {
      frame = *previous;
      frame->x0 = box->min.x;
      frame->y0 = box->min.y;
      frame->x1 = box->max.x;
      frame->y1 = box->max.y;
    }
  }
  std::erase_if(preview.overlays, is_frame);
  if (frame) preview.overlays.push_back(*frame);
  if (frame != previous) preview.dirty = true;
}

}  // namespace

namespace input_routing {

std::optional<varkel_core::entity::EntityId> pick_entity_read_only(
    varkel_core::world::VoskWorld& world, const varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds,
    const tool_input::InputState& input) {
  using namespace varkel_core::components;
  std::vector<EntityId> candidates;
  world.each<BoundingBox, Transform>([&](EntityId entity, BoundingBox&, Transform&) { candidates.push_back(entity); });

  std::optional<EntityId> best;
  picking::PickKey best_rank;
  for (const EntityId entity : candidates) {
    if (world.get<Parent>(entity) || world.get<NonSelectable>(entity)) continue;
    if (!bounds.hit_test(world, entity, input.world_position, input.zoom)) continue;
    const picking::PickKey rank = picking::pick_key(world, entity);
    if (!best || rank > best_rank) {
      best = entity;
      best_rank = rank;
    }
  }
  if (!best) return std::nullopt;
  if (const auto* member = world.get<GroupMember>(*best)) return member->group;
  return best;
}

}  // namespace input_routing

void RenderHost::input(board_input::InputEvent event) {
  const double now = clock_.now_ms();
  const bool was_panning = camera_rig.panning;

  // 1. The camera moves itself for the panning buttons and the wheel.
  const bool camera_changed = camera_rig.apply_input(event, now);

  // 2. What a camera move made by input brings with it.
  if (camera_changed) {
    emit_viewport(true);
    if (!preview().selection.empty()) rebuild_selection_frame(*this);
    if (!preview().interactive_stack.empty()) {
      camera_rig.last_viewport_changed_update_ms = now;
      emit_selection_update_for_current("viewport_changed");
    }
    if (!toolbar_hidden) {
      toolbar_hidden = true;
      request_render_with_delay(input_routing::kToolbarHideRenderDelayMs);
      emit_selection_event_for_current("toolbar_hide");
    }
    if (auto* hovered = world.resource_mut<HoveredEntity>()) hovered->zoom = camera_rig.camera.zoom;
    // Badges keep their screen size: the view change places them anew. The flush below
    // delivers what this queued.
    presence.emit_remote_cursor_overlays(now, 0.0);
    presence.emit_remote_lock_overlays();
  }

  // 3. The tools' picture of the input.
  const std::optional<tool_input::RawInputEvent> raw = tool_input::to_raw_event(event);
  if (raw) input_state.update(*raw, camera_rig.view());
  if (auto* hovered = world.resource_mut<HoveredEntity>()) {
    hovered->world_position = input_state.world_position;
    hovered->zoom = input_state.zoom;
    // 4. What lies under the pointer changes with the camera.
    if (camera_changed) hovered->entity = input_routing::pick_entity_read_only(world, *bounds_providers, input_state);
  }

  // 5. The tools learn whether an interaction is under way; a pan that this event ended
  // still counts as panning.
  input_state.interactive = !preview().interactive_stack.empty();
  const bool counts_as_panning = was_panning || camera_rig.panning;

  // 6. Events the tool does not see.
  const auto* pointer = std::get_if<board_input::Pointer>(&event);
  const bool pan_press_or_release =
      pointer && (pointer->kind == board_input::PointerKind::Down || pointer->kind == board_input::PointerKind::Up) &&
      board_input::pans_view(pointer->button);
  const bool pan_button_held = pointer &&
                               (pointer->kind == board_input::PointerKind::Down ||
                                pointer->kind == board_input::PointerKind::Move) &&
                               (pointer->buttons & board_input::kPanningButtons) != 0;
  const bool wheel_moved_selection =
      std::holds_alternative<board_input::Wheel>(event) && camera_changed && !preview().selection.empty();
  if (counts_as_panning || pan_press_or_release || pan_button_held || wheel_moved_selection || !raw) {
    flush_ui_events();
    if (camera_changed) request_render();
    return;
  }

  // 7. The event goes to the tools: a shortcut key switches to its tool, anything else
  // reaches the active tool (Escape then returns to select); a plain hover move is passed
  // on at most once per throttle interval.
  bool dispatch = true;
  if (pointer && pointer->kind == board_input::PointerKind::Move && pointer->buttons == 0 && !input_state.interactive) {
    dispatch = now - last_hover_dispatch_ms >= input_routing::kHoverThrottleMs;
    if (dispatch) {
      request_render();
      last_hover_dispatch_ms = now;
    }
  }
  if (dispatch) {
    const auto* key_down = std::get_if<tool_input::KeyDown>(&*raw);
    const varkel_core::tools::Tool* shortcut_tool = nullptr;
    if (key_down && !input_state.interactive && shortcut_allowed(key_down->modifiers)) {
      for (const auto& tool : tools.tools()) {
        if (tool->shortcut() == key_down->code && tool->name() != tools.active()) {
          shortcut_tool = tool.get();
          break;
        }
      }
    }
    varkel_core::tools::ToolResponse response;
    if (shortcut_tool) {
      tools.set_active_with_components(shortcut_tool->name(), world, input_state, *bounds_providers,
                                       component_registry.get(), &descriptors);
    } else if (varkel_core::tools::Tool* tool = tools.active_tool()) {
      varkel_core::tools::ToolContext context{world, input_state, *bounds_providers, preview(),
                                              component_registry.get(), &descriptors};
      response = tool->on_input(*raw, context);
      if (key_down && key_down->code == "Escape" && tools.active() != varkel_core::tools::kSelectTool &&
          !response.switch_tool) {
        response.switch_tool = std::string(varkel_core::tools::kSelectTool);
      }
    }
    handle_tool_response(std::move(response));

    // 8. The toolbar comes back after a click that leaves a selection.
    if (pointer && pointer->kind == board_input::PointerKind::Up && pointer->button == 0 &&
        !preview().selection.empty() && preview().interactive_stack.empty() && !toolbar_hidden &&
        !selection.selection_contains_layout_entities()) {
      emit_selection_event_for_current("toolbar_show");
    }
  }

  // 9. A cursor the tools changed is announced, then the queued events go out.
  if (preview().cursor != cursor) {
    cursor = preview().cursor;
    emit_ui_event(UIEvent{"cursor", Json{{"cursor", std::string(cursor.to_css())}}});
  }
  flush_ui_events();
  if (camera_changed) request_render();
}

}  // namespace varkel_editor::host
