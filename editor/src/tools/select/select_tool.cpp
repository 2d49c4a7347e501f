/*
 * Turns raw input into selection, dragging, hovering, key handling and nudging for the select
 * tool. on_input loads SelectState from the preview, lets one handler change that copy and return
 * a ToolResponse, and then saves it, so a gesture lives on between events only through this state.
 * During a drag, placements are mostly shown through the preview and reach the world on release,
 * while pointer_cancel puts back what was already written. Spawns and deletions leave as commands
 * in the response, and finished edits as world_commit events with forward and inverse lists.
 * update works apart from input and keeps the overlays of the selection and of an opened group
 * current.
 */
#include <varkel_editor/tools/select/select_tool.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <ranges>
#include <unordered_set>
#include <variant>

#include <varkel_base/utf8.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_editor/host/commits.hpp>
#include <varkel_editor/host/groups.hpp>
#include <varkel_editor/host/handles.hpp>
#include <varkel_editor/host/picking.hpp>
#include <varkel_editor/host/selection_frame.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_editor/tools/select/live_preview.hpp>
#include <varkel_editor/tools/select/transform_start.hpp>
#include <varkel_editor/tools/select/transform_update.hpp>

namespace varkel_editor::tools::select {

namespace {

namespace tool_input = varkel_core::tools::tool_input;
namespace world_command = varkel_core::world_command;
using namespace varkel_core::components;
using varkel_core::preview::CursorStyle;
using varkel_core::world::VoskWorld;
using Kind = TransformMode::Kind;

bool is_arrow(std::string_view code) {
  return code == "ArrowLeft" || code == "ArrowRight" || code == "ArrowUp" || code == "ArrowDown";
}

// One character that prints: a code point from 0x20 outside the C1 controls and DEL.
bool is_printable(std::string_view key) {
  if (key.empty() || !varkel_base::utf8::is_valid(key)) return false;
  const auto lead = static_cast<unsigned char>(key.front());
  // The lead byte gives the length of the first character, and a key of any other size is refused.
  // That drops named keys: "Enter" starts with a one-byte character but has five bytes.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (key.size() != length) return false;
  // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four. For the bytes C3 A9, 0xC3 gives 3, and (3 << 6) | 0x29 makes 0xE9.
  char32_t c = length == 1 ? lead : lead & (0xFFu >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(key[i]) & 0x3Fu);
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

bool any_modifier(const Modifiers& m) { return m.shift || m.ctrl || m.alt || m.meta; }

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The flags of a handle are not kept with the edit: the id alone tells the axis.
CursorStyle handle_drag_cursor(std::uint32_t handle_id) {
  return axis_cursor(handle_id, kHandleAxisCursor).value_or(CursorStyle::Move);
}

Json commands_json(std::span<const world_command::WorldCommand> commands) {
  Json list = Json::array();
  for (const auto& command : commands) list.push_back(world_command::to_json(command));
  return list;
}

// A cancelled gesture puts back elements another user may have deleted meanwhile: their
// insert's failure is dropped, as there is nothing to put back.
void write_transform(VoskWorld& world, EntityId entity, const Transform& transform) {
  (void)world.insert(entity, transform);
}

}  // namespace

// The top byte of the handle id names the axis, so 0x01000003 gives the east-west cursor. Without
// the flag, or with another top byte, there is no axis cursor and callers fall back to their own.
std::optional<CursorStyle> axis_cursor(std::uint32_t handle_id, std::uint32_t flags) {
  if ((flags & kHandleAxisCursor) == 0) return std::nullopt;
  switch (handle_id >> 24) {
    case 1: return CursorStyle::EwResize;
    case 2: return CursorStyle::NsResize;
    default: return std::nullopt;
  }
}

// Packs both lists as a single action, so the whole gesture travels as one entry with its own
// inverse.
UIEvent world_commit_event(std::span<const world_command::WorldCommand> forward,
                           std::span<const world_command::WorldCommand> inverse) {
  Json action = Json::object();
  action["forward"] = commands_json(forward);
  action["inverse"] = commands_json(inverse);
  Json payload = Json::object();
  payload["actions"] = Json::array({std::move(action)});
  return {"world_commit", std::move(payload)};
}

// Compares each snapshot record with the component's present value and adds commands for those
// that differ. A component that has gone is passed on with no new value. Without a component
// registry nothing can be compared, so nothing is added.
void append_record_changes(ToolContext& ctx, const std::map<EntityId, ComponentSnapshot>& snapshots,
                           std::vector<world_command::WorldCommand>& forward,
                           std::vector<world_command::WorldCommand>& inverse) {
  if (ctx.components == nullptr) return;
  for (const auto& [entity, records] : snapshots) {
    for (const auto& [type, record] : records) {
      const auto now = ctx.components->component_value_for_sync(ctx.world, entity, type);
      if (now && varkel_base::json::strict_equal(*now, record)) continue;
      host::commits::append_component_delta_commands(forward, inverse, entity, record, now);
    }
  }
}

std::string_view SelectTool::name() const { return varkel_core::tools::kSelectTool; }
std::string_view SelectTool::icon() const { return ""; }
std::optional<std::string_view> SelectTool::shortcut() const { return "KeyV"; }

// Options that are absent or of the wrong type leave their setting untouched. Any selectionMode
// string other than "lasso" switches the lasso off.
void SelectTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  if (const auto mode = options.find("selectionMode"); mode != options.end() && mode->is_string()) {
    lasso_mode_ = mode->get<std::string>() == "lasso";
  }
  if (const auto user = options.find("authorUserId"); user != options.end() && user->is_string()) {
    author_user_id_ = user->get<std::string>();
  }
  if (const auto shown = options.find("authorDisplayName"); shown != options.end() && shown->is_string()) {
    const std::string text = shown->get<std::string>();
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kSpace);
    // Cuts blanks at both ends: in "  Ann " the first kept index is 2 and the last 4, so three
    // characters remain. A name made only of blanks becomes empty.
    author_display_name_ = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  }
}

// Handlers work on a local copy of the state, so their early returns are harmless to it: the save
// at the end stores their changes whichever way they left. Events of a kind not handled here
// return before that save.
ToolResponse SelectTool::on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) {
  SelectState state = load_select_state(ctx.preview);
  ToolResponse response;
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    response = handle_pointer_down(ctx, state, down->button, down->modifiers, {down->x, down->y}, down->click_count);
    append_preview_event(ctx, state, response, now_ms());
  } else if (const auto* up = std::get_if<tool_input::PointerUp>(&event)) {
    // Read before the release is handled, because handling it clears both fields.
    const bool was_dragging = state.transform_mode.kind != Kind::None || state.handle_edit.has_value();
    response = handle_pointer_up(ctx, state, up->button, up->modifiers);
    state.last_preview_ms = 0.0;
    append_preview_event(ctx, state, response, now_ms());
    if (was_dragging) {
      // Searches from the back so that the newest preview event, the one for the release, gets the
      // drag_end mark. With no such event there is nothing to mark.
      const auto last = std::ranges::find_if(response.events | std::views::reverse,
                                             [](const UIEvent& e) { return e.name == "preview"; });
      if (last != response.events.rend() && last->payload && last->payload->is_object()) {
        (*last->payload)["drag_end"] = true;
      }
    }
  } else if (const auto* move = std::get_if<tool_input::PointerMove>(&event)) {
    response = pointer_move(ctx, state, *move);
  } else if (std::holds_alternative<tool_input::PointerCancel>(event)) {
    response = pointer_cancel(ctx, state);
  } else if (const auto* key = std::get_if<tool_input::KeyDown>(&event)) {
    response = key_down(ctx, state, *key);
  } else {
    return {};
  }
  save_select_state(ctx.preview, std::move(state));
  return response;
}

// Turns a press that was waiting as a click or a pick into a move. The caller has already seen the
// pointer travel far enough, so transform_moved is set at once and the first update is applied
// without waiting for the drag texture.
void SelectTool::start_move(ToolContext& ctx, SelectState& state, ToolResponse& response) {
  const std::vector<EntityId> selection = ctx.preview.selection;
  init_transform(ctx, state, TransformMode::move(), state.press_position);
  state.press_in_progress = true;
  state.transform_moved = true;
  ctx.preview.dragging = true;
  ctx.preview.set_cursor(CursorStyle::Grabbing);
  init_plugin_drag_preview(ctx, selection);
  update_transform(ctx, state, now_ms());
  state.move_held_back = false;
  response.events.push_back(selection_event(ctx, selection, "toolbar_hide"));
}

// Branches run from the most specific press to plain hovering, and the first that applies ends the
// call. Pending clicks and picks come first because they have to become a move, or be dropped,
// before the transform branch can look at them.
ToolResponse SelectTool::pointer_move(ToolContext& ctx, SelectState& state, const tool_input::PointerMove& move) {
  auto& preview = ctx.preview;
  const Vec2 position{move.x, move.y};
  const bool pressed = ctx.input.is_left_pressed();
  // Measured from the press at each event, so a pointer that wanders back counts as not moved
  // again. Gestures under way therefore rely on their own flags, transform_moved and started, and
  // do not stop when this turns false.
  const bool moved = distance(position, state.press_position) >= kClickDistancePx;
  ToolResponse response = ToolResponse::handled();
  // Early exits leave through here so that they too get their preview event; the end of the method
  // appends it itself.
  const auto consume = [&] {
    append_preview_event(ctx, state, response, now_ms());
    return response;
  };
  const auto may_move = [&] {
    return !preview.selection.empty() && !selection_has_locked(ctx.world, preview.selection) &&
           selection_allows_translate(ctx);
  };

  // With the button up, no press can still be waiting, whether or not its release came through
  // this tool.
  if (!pressed) {
    state.drag_select_started = false;
    state.gesture = 0;
    state.pending_pick.reset();
    state.pending_click.reset();
  }
  // Small movement keeps the click alive for the release. Once the pointer has really moved the
  // click is given up, even if the selection may not be moved.
  if (pressed && state.pending_click) {
    if (!moved) return consume();
    state.pending_click.reset();
    if (may_move()) start_move(ctx, state, response);
    return consume();
  }
  if (pressed && state.pending_pick) {
    if (!moved) return consume();
    state.pending_pick.reset();
    if (may_move()) start_move(ctx, state, response);
    return consume();
  }
  if (state.detach_drag) {
    auto& detach = *state.detach_drag;
    if (!detach.spawned) {
      // The button came up before anything was torn off, so the detach is dropped and no element
      // is spawned.
      if (!pressed) {
        state.detach_drag.reset();
        state.press_in_progress = false;
        preview.set_cursor(CursorStyle::Default);
        return consume();
      }
      if (!moved) return consume();
      // The id is reserved now and the spawn goes out as a command. The tool can thus remember the
      // element before it exists, and later moves wait until the world contains it.
      const EntityId spawned = ctx.world.reserve_entity();
      response.commands.push_back({world_command::Spawn{spawned, detach.components}});
      detach.spawned = spawned;
      return consume();
    }
    if (ctx.world.contains(*detach.spawned) && state.transform_mode.kind == Kind::None) {
      const EntityId spawned = *detach.spawned;
      apply_selection(ctx, std::span(&spawned, 1));
      // The element was placed for the press: it moves by the pointer's way since the press.
      const Vec2 pressed_at = state.transform_start_pointer;
      init_transform(ctx, state, TransformMode::move(), state.press_position);
      state.transform_start_pointer = pressed_at;
      state.transform_moved = true;
      init_plugin_drag_preview(ctx, std::span(&spawned, 1));
      preview.set_cursor(CursorStyle::Grabbing);
      update_transform(ctx, state, now_ms());
      response.events.push_back(selection_event(ctx, preview.selection, "toolbar_hide"));
      return consume();
    }
    // Once it moves, the torn-off element follows the pointer as any moved selection does.
    if (state.transform_mode.kind == Kind::None) return consume();
  }
  // Continues a text drag: drag_select_started with gesture 0 while an element is open. If no
  // local position can be worked out, the world position is used.
  if (!preview.interactive_stack.empty() && state.drag_select_started && state.gesture == 0) {
    const EntityId top = preview.interactive_stack.back();
    const Vec2 local = local_pos_for_interactive(ctx, top).value_or(ctx.input.world_position);
    if (const auto* text = ctx.bounds.inline_text_for(ctx.world, top))
      text->update_drag_selection(ctx.world, top, local);
    return consume();
  }
  if (pressed && state.transform_mode.kind != Kind::None) {
    const bool is_move = state.transform_mode.kind == Kind::Move;
    // The first event past the click distance only starts a move: the plugins' drag preview is set
    // up and the texture-ready flag removed. Resizes and rotations do not wait for that texture,
    // so they are applied straight away.
    if (!state.transform_moved) {
      if (moved) {
        state.transform_moved = true;
        preview.dragging = true;
        if (is_move) {
          init_plugin_drag_preview(ctx, preview.selection);
          preview.remove_custom(varkel_core::preview::kSelectDragTextureReadyKey);
        }
        if (!preview.selection.empty()) {
          response.events.push_back(selection_event(ctx, preview.selection, "toolbar_hide"));
        }
        if (!is_move) update_transform(ctx, state, now_ms());
      }
      return consume();
    }
    const bool* ready = preview.get_custom<bool>(varkel_core::preview::kSelectDragTextureReadyKey);
    // A move is shown only once the ready flag is present and true. Until then it is noted as held
    // back, and finish_transform applies it if the release comes first.
    if (!is_move || (ready != nullptr && *ready)) {
      update_transform(ctx, state, now_ms());
      state.move_held_back = false;
    } else {
      state.move_held_back = true;
    }
    return consume();
  }
  if (pressed && state.handle_edit) {
    auto& edit = *state.handle_edit;
    if (!edit.started && !moved) {
      preview.set_cursor(CursorStyle::Move);
      return consume();
    }
    const bool first = !edit.started;
    if (first) {
      edit.started = true;
      response.events.push_back(selection_event(ctx, preview.selection, "toolbar_hide"));
    }
    const Vec2 pointer = ctx.input.world_position;
    // Adds the pointer's travel since the press to the handle's start. With the handle at (100,
    // 50), a press at (10, 10) and the pointer at (25, 10), the target is (115, 50).
    const Vec2 target{pointer.x - state.transform_start_pointer.x + edit.handle_start.x,
                      pointer.y - state.transform_start_pointer.y + edit.handle_start.y};
    const Vec2 shown =
        ctx.bounds.preview_handle_edit(ctx.world, edit.entity, edit.handle_id, target, ctx.input.zoom, preview);
    // Stores the point the preview returned, which may not be the target asked for; the release
    // reads it back and applies that point.
    preview.set_custom_silent(varkel_core::preview::kHandleEditPreviewKey,
                              varkel_core::components::handles::HandleEditPreview{edit.entity, edit.handle_id, shown});
    apply_child_handle_preview_transforms(
        ctx.world, preview, ctx.bounds.get_child_preview_transforms(ctx.world, edit.entity, edit.handle_id, shown));
    const std::vector<EntityId> selection = preview.selection;
    host::selection_frame::update_selection_overlays(ctx, selection, false, std::nullopt, 0.0f);
    response.events.push_back(selection_event(ctx, selection, "selection_update"));
    preview.set_cursor(first ? CursorStyle::Move : handle_drag_cursor(edit.handle_id));
    preview.dirty = true;
    return consume();
  }
  // A press with no gesture starts a text drag once it has moved (step 5 continues it).
  if (pressed && moved) state.drag_select_started = true;
  // Draws the marquee or lasso in screen coordinates. The lasso also keeps its world points, which
  // are the ones tested on release; the two lists grow together and only after the press has moved
  // far enough.
  if (pressed && state.gesture != 0) {
    if (state.drag_select_started) {
      preview.clear_overlays();
      if (state.gesture == 2) {
        state.lasso_screen_points.push_back(position);
        state.lasso_world_points.push_back(ctx.input.world_position);
        preview.add_overlay(varkel_core::preview::ScreenPolyline{state.lasso_screen_points});
      } else {
        const Vec2 a = state.press_position;
        preview.add_overlay(varkel_core::preview::ScreenRect{std::min(a.x, position.x), std::min(a.y, position.y),
                                                             std::max(a.x, position.x), std::max(a.y, position.y)});
      }
    }
    preview.dirty = true;
  } else if (!state.drag_select_started) {
    hover(ctx, state);
  }
  // The marquee and hover paths report the move as consumed only while a modifier is held.
  response.consumed = any_modifier(move.modifiers);
  append_preview_event(ctx, state, response, now_ms());
  return response;
}

// With nothing selected, the pick under the pointer is repeated only at intervals. With a
// selection, resize handles are tried first, then element handles, then selectable targets, and a
// handle hit returns without touching the stored hover target.
void SelectTool::hover(ToolContext& ctx, SelectState& state) {
  auto& preview = ctx.preview;
  auto& world = ctx.world;
  const auto write_hovered = [&](std::optional<EntityId> target, bool always_changed) {
    // All bits set stands for no entity, so that two absent targets compare as equal.
    constexpr std::uint64_t kNone = ~std::uint64_t{0};
    const auto* hovered = world.resource<varkel_core::hovered::HoveredEntity>();
    const std::uint64_t before = hovered && hovered->entity ? hovered->entity->to_bits() : kNone;
    const std::uint64_t after = target ? target->to_bits() : kNone;
    world.insert_resource(varkel_core::hovered::HoveredEntity{target, ctx.input.world_position, ctx.input.zoom});
    // With always_changed, a redraw is asked for whenever there was or is a target, even the same
    // one; otherwise only when the target changes. The empty-selection path needs the first form,
    // as it has just cleared the overlays.
    if (always_changed ? (before != kNone || after != kNone) : before != after) preview.dirty = true;
  };
  if (preview.selection.empty()) {
    if (state.press_in_progress) return;
    preview.clear_overlays();
    const double now = now_ms();
    // Between picks the remembered cursor is set again, so it does not flicker back while the
    // pointer moves.
    if (now - state.last_hover_pick_ms >= kHoverRepickMs) {
      state.last_hover_pick_ms = now;
      const auto target = host::picking::pick_selection_target(ctx);
      state.hover_cursor = !target                                                        ? CursorStyle::Default
                           : host::selection_state::entity_is_remote_locked(world, *target) ? CursorStyle::NotAllowed
                                                                                         : CursorStyle::Pointer;
      write_hovered(target, true);
    }
    preview.set_cursor(state.hover_cursor);
    return;
  }
  const Vec2 pointer = ctx.input.world_position;
  // A selection with a locked element offers no resize handles, so the hit test is left out.
  if (!selection_has_locked(world, preview.selection)) {
    if (const auto handle = host::handles::hit_test_resize_handle(ctx, pointer)) {
      preview.set_cursor(host::handles::cursor(*handle));
      return;
    }
  }
  if (const auto hit = host::handles::pick_handle(ctx, pointer)) {
    preview.set_cursor(axis_cursor(hit->second.handle_id, hit->second.flags).value_or(CursorStyle::Move));
    return;
  }
  auto target = host::picking::pick_selection_target(ctx);
  if (target && ctx.plugins != nullptr) {
    // The first plugin with an opinion decides: false drops the target, true keeps it, and no
    // answer passes the question to the next plugin.
    for (const auto& descriptor : ctx.plugins->descriptors()) {
      if (const auto allow = descriptor->select_allows_hover_target(ctx, *target)) {
        if (!*allow) target.reset();
        break;
      }
    }
  }
  preview.set_cursor(target && host::selection_state::entity_is_remote_locked(world, *target) ? CursorStyle::NotAllowed
                                                                                             : CursorStyle::Default);
  write_hovered(target, false);
}

// Gives up a running transform or handle edit without a commit. Clearing the preview is enough for
// placements that were only shown, while values written during the gesture are put back from their
// starts.
ToolResponse SelectTool::pointer_cancel(ToolContext& ctx, SelectState& state) {
  auto& preview = ctx.preview;
  if (state.transform_mode.kind != Kind::None) {
    preview.clear_transforms();
    preview.dragging = false;
    // A resize by size writes the stored records as it goes: they go back to the start.
    if (!state.dimension_start_sizes.empty()) {
      // Sizes go back first, then placements, then the recorded components. The records come last
      // so that they correct whatever the first two steps left different from the start.
      for (const auto& [entity, size] : state.dimension_start_sizes) {
        ctx.bounds.apply_dimension_resize(ctx.world, entity, size.first, size.second);
      }
      for (const StartTransform& start : state.start_transforms) {
        // Only elements resized by size are put back here, and children of other elements are
        // passed over.
        if (!state.dimension_start_sizes.contains(start.entity) || ctx.world.get<Parent>(start.entity)) continue;
        if (const auto* stored = ctx.world.get<Transform>(start.entity); stored && *stored != start.transform) {
          write_transform(ctx.world, start.entity, start.transform);
        }
      }
      if (ctx.components != nullptr) {
        for (const auto& [entity, records] : state.component_snapshots) {
          for (const auto& [type, record] : records) {
            const auto now = ctx.components->component_value_for_sync(ctx.world, entity, type);
            // Records that already match are left alone, which avoids needless writes.
            if (now && varkel_base::json::strict_equal(*now, record)) continue;
            (void)world_command::apply_command(ctx.world, *ctx.components,
                                               {world_command::SetComponent{entity, record}});
          }
        }
      }
      state.dimension_start_sizes.clear();
    }
    state.transform_mode = TransformMode::none();
    state.transform_moved = false;
  }
  if (auto edit = std::exchange(state.handle_edit, std::nullopt)) {
    for (const auto& [entity, transform] : edit->child_start_transforms) write_transform(ctx.world, entity, transform);
    preview.remove_custom(varkel_core::preview::kHandleEditPreviewKey);
    ctx.bounds.clear_handle_edit_preview(ctx.world, edit->entity, preview);
    preview.set_cursor(CursorStyle::Default);
    preview.dirty = true;
  }
  return ToolResponse::handled();
}

// An open element gets the keys first, and whatever it does not take ends there, so Delete while
// editing never removes the selected element. Without one, the order is typing into a structured
// cell, deletion, then arrows.
ToolResponse SelectTool::key_down(ToolContext& ctx, SelectState& state, const tool_input::KeyDown& key) {
  auto& preview = ctx.preview;
  auto& world = ctx.world;
  const Modifiers& mods = key.modifiers;
  const std::string_view code = key.code;
  if (code == "Escape" && !preview.interactive_stack.empty()) {
    exit_interactive_mode(ctx, state);
    return ToolResponse::handled();
  }
  if (!preview.interactive_stack.empty()) {
    const EntityId top = preview.interactive_stack.back();
    if (is_arrow(code) && !mods.shift && !mods.ctrl && !mods.meta) {
      const auto* text = ctx.bounds.inline_text_for(world, top);
      // An arrow leaves the open element only when its caret is at the text's edge and a neighbour
      // exists in that direction. Otherwise the key goes on to the element like any other.
      if (text != nullptr && text->caret_at_text_boundary(world, top, code)) {
        if (const auto next = ctx.bounds.neighbor_entity(world, top, code)) {
          exit_interactive_mode(ctx, state);
          state.last_picked = *next;
          apply_selection(ctx, std::span(&*next, 1));
          ToolResponse response = ToolResponse::handled();
          response.events.push_back(selection_event(ctx, std::span(&*next, 1), "toolbar_show"));
          return response;
        }
      }
    }
    // Limits the before-and-after comparison to keys that can change text. With ctrl or meta held
    // no value is captured, so this path records no commit for such keys.
    const bool edits_text = !mods.ctrl && !mods.meta &&
                            (code == "Backspace" || code == "Delete" || code == "Enter" || is_printable(key.key));
    const auto capture = [&](EntityId entity) -> std::optional<Json> {
      if (!edits_text || ctx.components == nullptr) return std::nullopt;
      const auto type = ctx.bounds.interactive_commit_component(world, entity);
      return type ? ctx.components->component_value_for_sync(world, entity, *type) : std::nullopt;
    };
    const varkel_core::components::bounds_provider::KeyInput input{key.key, key.code, mods.shift, mods.ctrl,
                                                                    mods.alt,  mods.meta};
    std::optional<EntityId> accepted;
    // Must be read before the key is handled, since handling it may change the very value being
    // compared.
    std::optional<Json> before = capture(top);
    if (ctx.bounds.handle_key_input(world, top, input)) {
      accepted = top;
    } else {
      std::vector<EntityId> children;
      // The children are collected before any of them gets the key, so the world is not changed
      // while it is being iterated.
      world.each<Parent>([&](EntityId child, Parent& parent) {
        if (parent.entity == top) children.push_back(child);
      });
      for (const EntityId child : children) {
        if (!ctx.bounds.supports_interactive(world, child)) continue;
        // Replaces the value taken from the parent, so that the comparison below is with the child
        // that accepts the key.
        before = capture(child);
        if (ctx.bounds.handle_key_input(world, child, input)) {
          accepted = child;
          break;
        }
      }
    }
    if (accepted) {
      if (before) {
        const auto type = ctx.bounds.interactive_commit_component(world, *accepted);
        // ctx.components needs no null check here, because capture returns a value only when the
        // registry exists.
        auto after = type ? ctx.components->component_value_for_sync(world, *accepted, *type) : std::nullopt;
        // A key that was accepted but changed nothing, such as Backspace at the start of a text,
        // records no commit.
        if (after && !varkel_base::json::strict_equal(*after, *before)) {
          varkel_core::world_commit::record_debounced_commit(world, *accepted, std::move(*before), std::move(*after));
        }
      }
      return ToolResponse::handled();
    }
    if (code == "Enter") {
      exit_interactive_mode(ctx, state);
      return ToolResponse::handled();
    }
    return {};
  }
  const auto structured = [&]() -> bool {
    return preview.selection.size() == 1 &&
           host::picking::structured_selection_container(world, ctx.bounds, preview.selection.front()).has_value();
  };
  // Enter opens the cell with no seed; a printable key opens it with that character as the seed.
  // If the cell refuses to begin, the key falls through to the checks below.
  if (!mods.ctrl && !mods.meta && !mods.alt && structured() && (code == "Enter" || is_printable(key.key))) {
    const EntityId cell = preview.selection.front();
    const std::optional<std::string> seed = code == "Enter" ? std::nullopt : std::optional(key.key);
    if (ctx.bounds.begin_edit_seeded(world, cell, seed)) {
      preview.push_interactive(cell);
      preview.dirty = true;
      return ToolResponse::handled();
    }
  }
  if (code == "Delete" || code == "Backspace") {
    // With nothing selected the key is returned as not handled.
    if (preview.selection.empty()) return {};
    ToolResponse response = ToolResponse::handled();
    for (const EntityId entity : preview.selection) {
      // Locked elements and those another user holds stay, as do parts of other elements.
      if (world.get<Parent>(entity) != nullptr || selection_has_locked(world, std::span(&entity, 1))) continue;
      response.commands.push_back({world_command::Despawn{entity}});
    }
    preview.selection.clear();
    preview.clear_overlays();
    preview.dirty = true;
    response.events.push_back(selection_event(ctx, {}, "toolbar_hide"));
    return response;
  }
  if (!is_arrow(code) || mods.ctrl || mods.meta) return {};
  // Arrows move from cell to cell here and never nudge. At the edge, with no neighbour, the key is
  // still taken and the selection stays.
  if (structured()) {
    const EntityId cell = preview.selection.front();
    ToolResponse response = ToolResponse::handled();
    if (const auto next = ctx.bounds.neighbor_entity(world, cell, code)) {
      state.last_picked = *next;
      apply_selection(ctx, std::span(&*next, 1));
      response.events.push_back(selection_event(ctx, std::span(&*next, 1), "toolbar_show"));
    }
    return response;
  }
  if (preview.selection.empty()) return {};
  // Divides by the zoom so that a step looks the same at any scale: at zoom 2 an arrow moves 0.5
  // world units, or 5 with shift. The floor of 0.01 keeps a zero zoom from dividing by zero.
  const float step = (mods.shift ? 10.0f : 1.0f) / std::max(ctx.input.zoom, 0.01f);
  const Vec2 delta = code == "ArrowLeft"    ? Vec2{-step, 0.0f}
                     : code == "ArrowRight" ? Vec2{step, 0.0f}
                     : code == "ArrowUp"    ? Vec2{0.0f, -step}
                                            : Vec2{0.0f, step};
  // The arrow is still reported as handled, although a locked or immovable selection stays where
  // it is.
  if (selection_has_locked(world, preview.selection) || !selection_allows_translate(ctx)) {
    return ToolResponse::handled();
  }
  return nudge(ctx, state, delta);
}

// Moves the selection by a fixed step and commits it at once. The targets move first, then the
// elements that follow them; old placements and records are kept along the way to build the
// inverse.
ToolResponse SelectTool::nudge(ToolContext& ctx, SelectState& /*state*/, Vec2 delta) {
  auto& world = ctx.world;
  const std::vector<EntityId> selection = ctx.preview.selection;
  std::vector<EntityId> targets = selection;
  // A single selected group is moved through its members. If it has none, the group itself stays
  // the target.
  if (selection.size() == 1 && world.get<Group>(selection.front()) != nullptr) {
    if (auto members = host::groups::group_members(world, selection.front()); members && !members->empty()) {
      targets = std::move(*members);
    }
  }
  std::vector<std::pair<EntityId, Transform>> moved;  // entity, old
  // Records that hold an element's placement besides its Transform move with it, as in a
  // drag: left behind, another user's change of one of their fields would put it back.
  std::map<EntityId, ComponentSnapshot> records;
  std::unordered_set<EntityId, std::hash<EntityId>> taken;
  const auto shift = [&](EntityId entity, const Transform& old) {
    Transform next = old;
    next.position = {old.position.x + delta.x, old.position.y + delta.y};
    // A step too small to change the stored floats moves nothing. The set lets each entity shift
    // only once, even if it is both selected and a follower, or follows along two paths.
    if (next == old || !taken.insert(entity).second) return;
    moved.emplace_back(entity, old);
    if (ctx.components != nullptr) {
      // The snapshot has to be taken before the write below, or it would already hold the new
      // placement.
      auto before = transform_snapshot(ctx, entity, false);
      if (!before.empty()) records.emplace(entity, std::move(before));
    }
    // The stored placement only: a preview placement left behind would hide an undo or a
    // peer's move of the element.
    write_transform(world, entity, next);
  };
  for (const EntityId entity : targets) {
    if (!ctx.bounds.allow_translate(world, entity)) continue;
    if (const auto old = resolve_transform_for_edit(world, ctx.preview, entity)) shift(entity, *old);
  }
  std::vector<EntityId> roots;
  // Only elements that really moved carry followers along, so one that refuses translation leaves
  // its followers in place too.
  for (const auto& [entity, old] : moved) roots.push_back(entity);
  const FollowerDepths depths = transitive_follower_depths(world, roots);
  std::vector<EntityId> followers;
  for (const auto& [entity, depth] : depths) followers.push_back(entity);
  // Nearer followers come first, and equal depths are ordered by id bits, which gives the commands
  // the same order each time.
  std::ranges::sort(followers, {}, [&](EntityId e) { return std::pair{depths.at(e), e.to_bits()}; });
  for (const EntityId follower : followers) {
    if (taken.contains(follower)) continue;
    if (const auto* stored = world.get<Transform>(follower)) shift(follower, *stored);
    // A follower that is a group takes its members with it, apart from those already moved.
    if (world.get<Group>(follower) == nullptr) continue;
    for (const EntityId member : host::groups::group_members(world, follower).value_or(std::vector<EntityId>{})) {
      if (taken.contains(member)) continue;
      if (const auto* stored = world.get<Transform>(member)) shift(member, *stored);
    }
  }
  std::vector<world_command::WorldCommand> forward, inverse;
  for (const auto& [entity, old] : moved) {
    const Transform* now = world.get<Transform>(entity);
    forward.push_back(set_transform_command(entity, *now));
    inverse.push_back(set_transform_command(entity, old));
  }
  append_record_changes(ctx, records, forward, inverse);
  // Reversed after the record changes are added, so an undo takes back the records first and then
  // the placements, last moved first.
  std::ranges::reverse(inverse);
  apply_selection(ctx, selection);
  ToolResponse response = ToolResponse::handled();
  if (!forward.empty()) response.events.push_back(world_commit_event(forward, inverse));
  response.events.push_back(selection_event(ctx, ctx.preview.selection, "toolbar_show"));
  return response;
}

// Rebuilds overlays that something else has cleared, and redraws the outline of an opened group.
// It leaves the overlays alone when nothing calls for a refresh.
ToolResponse SelectTool::update(ToolContext& ctx) {
  auto& preview = ctx.preview;
  auto& world = ctx.world;
  const std::optional<EntityId> top =
      preview.interactive_stack.empty() ? std::nullopt : std::optional(preview.interactive_stack.back());
  // A part opened inside a non-selectable parent shows no overlays at all.
  if (top && host::picking::child_has_nonselectable_parent(world, *top)) {
    if (!preview.overlays.empty()) {
      preview.clear_overlays();
      preview.dirty = true;
    }
  } else if (!preview.selection.empty()) {
    const std::vector<EntityId> selection = preview.selection;
    // The tool draws a frame if at least one selected element does not handle its own selection
    // display.
    const bool drawn_by_tool = std::ranges::any_of(
        selection, [&](EntityId e) { return !ctx.bounds.handles_own_selection(world, e); });
    bool refresh = preview.overlays.empty();
    // Plugins are asked only while overlays exist and no element is open; missing overlays already
    // mean a refresh.
    if (!refresh && !top && ctx.plugins != nullptr) {
      refresh = std::ranges::any_of(ctx.plugins->descriptors(), [&](const auto& d) {
        return d->select_selection_needs_refresh(ctx, selection);
      });
    }
    if (drawn_by_tool && refresh) {
      host::selection_frame::update_selection_overlays(ctx, selection, false, std::nullopt, 0.0f);
    }
  }
  if (top && world.get<Group>(*top) != nullptr) {
    const auto members = host::groups::group_members(world, *top);
    std::optional<varkel_core::preview::DashedRotatedRect> outline;
    // The outline fits the members where there are any; a group without members falls back to its
    // own selection bounds.
    if (members && !members->empty()) {
      if (const auto frame = host::selection_frame::selection_frame(ctx, *members)) {
        outline = {frame->rotation, frame->bounds.min.x, frame->bounds.min.y, frame->bounds.max.x,
                   frame->bounds.max.y};
      }
    } else if (const auto box = ctx.bounds.selection_bounds(world, *top)) {
      outline = {box->rotation, box->bounds.min.x, box->bounds.min.y, box->bounds.max.x, box->bounds.max.y};
    }
    // One outline: the overlays the tool leaves stay from frame to frame.
    std::erase_if(preview.overlays, [](const auto& primitive) {
      return std::holds_alternative<varkel_core::preview::DashedRotatedRect>(primitive);
    });
    if (outline) {
      preview.add_overlay(*outline);
      preview.dirty = true;
    }
  }
  return {};
}

// Closes open elements from the innermost outwards, so that none is left in its editing state once
// another tool takes over.
void SelectTool::on_deactivate(ToolContext& ctx) {
  while (const auto entity = ctx.preview.pop_interactive()) ctx.bounds.exit_interactive(ctx.world, *entity);
}

}  // namespace varkel_editor::tools::select
