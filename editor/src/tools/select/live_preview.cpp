/*
 * Adds a "preview" event to a tool response while a gesture is under way, at a limited rate. The
 * event has the pointer and a mode label, and further fields join it when a transform, a handle
 * edit or a rotation is in progress. Transforms come from the preview, while box sizes and parent
 * links are looked up in the world.
 */
#include <varkel_editor/tools/select/live_preview.hpp>

#include <string_view>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_editor/host/selection_payload.hpp>

namespace varkel_editor::tools::select {

namespace {

using Kind = TransformMode::Kind;
using host::selection_payload::wire_id_of;

// The order sets precedence: a transform outranks a handle edit, which outranks a drag selection.
// A started drag selection with gesture 0 still reports "cursor".
std::string_view mode_label(const SelectState& state) {
  switch (state.transform_mode.kind) {
    case Kind::Move: return "move";
    case Kind::Resize: return "resize";
    case Kind::Rotate: return "rotate";
    case Kind::None: break;
  }
  if (state.handle_edit) return "handle";
  if (state.drag_select_started && state.gesture != 0) return "select";
  return "cursor";
}

Json pair(Vec2 v) { return Json::array({static_cast<double>(v.x), static_cast<double>(v.y)}); }

}  // namespace

void append_preview_event(varkel_core::tools::ToolContext& context, SelectState& state,
                          varkel_core::tools::ToolResponse& response, double now_ms) {
  // A skipped call leaves last_preview_ms alone, so the spacing is measured from the last event
  // sent, not from the last attempt.
  if (now_ms - state.last_preview_ms < kPreviewSpacingMs) return;
  state.last_preview_ms = now_ms;
  auto& world = context.world;
  const auto& preview = context.preview;
  const std::string_view mode = mode_label(state);
  const Vec2 pointer = context.input.world_position;
  Json payload = Json::object();
  payload["cursor"] = {{"x", static_cast<double>(pointer.x)}, {"y", static_cast<double>(pointer.y)}};
  payload["mode"] = mode;

  const bool transforming = state.transform_mode.kind != Kind::None;
  if (transforming) {
    Json transforms = Json::array();
    for (const auto& [entity, t] : preview.transforms) {
      // Entities with a Parent are left out, so the list holds parentless ones.
      if (world.get<varkel_core::components::Parent>(entity) != nullptr) continue;
      Json entry = {{"entity", wire_id_of(world, entity)},
                    {"position", pair(t.position)},
                    {"rotation", static_cast<double>(t.rotation)},
                    {"scale", pair(t.scale)}};
      const auto* box = world.get<BoundingBox>(entity);
      // Sizes go out just for entities whose starting size was recorded; a box from x 10 to x 110
      // reports width 100.
      if (box != nullptr && state.dimension_start_sizes.contains(entity)) {
        entry["width"] = static_cast<double>(box->max.x - box->min.x);
        entry["height"] = static_cast<double>(box->max.y - box->min.y);
      }
      transforms.push_back(std::move(entry));
    }
    // An empty list drops the key instead of sending an empty array.
    if (!transforms.empty()) payload["transforms"] = std::move(transforms);
    if (!state.start_transforms.empty()) {
      Json primary = Json::array();
      for (const StartTransform& start : state.start_transforms) primary.push_back(wire_id_of(world, start.entity));
      payload["primary"] = std::move(primary);
    }
  }
  using varkel_core::components::handles::HandleEditPreview;
  if (const auto* edit = preview.get_custom<HandleEditPreview>(varkel_core::preview::kHandleEditPreviewKey)) {
    payload["handle_edit"] = {
        {"entity", wire_id_of(world, edit->entity)}, {"handle_id", edit->handle}, {"position", pair(edit->point)}};
  }
  // With several entities selected, the rotation reported is that of the first one, resolved to
  // world space.
  if (mode == "rotate" && !preview.selection.empty()) {
    if (const auto t = preview.resolve_world_transform(world, preview.selection.front())) {
      payload["editor_rotation"] = static_cast<double>(t->rotation);
    }
  }
  response.events.push_back({"preview", std::move(payload)});
}

}  // namespace varkel_editor::tools::select
