// The application's arrange commands on the host's selection.
#include <utility>
#include <vector>

#include <varkel_core/align.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_editor/host/arrange.hpp>
#include <varkel_editor/host/render_host.hpp>

namespace varkel_editor::host {

namespace {

using varkel_core::entity::EntityId;

// The selection after a grouping or an ungrouping, announced for the toolbar.
void reselect(RenderHost& host, std::vector<EntityId> entities) {
  auto& preview = host.preview();
  // The list is stored before any event is built, because emit_selection_event_for_current takes
  // no entities and reports what the preview holds at that moment.
  preview.selection = std::move(entities);
  preview.clear_overlays();
  preview.dirty = true;
  // An ungrouping can hand back nothing to select. The event is then built for an explicit empty
  // list and hides the toolbar.
  if (preview.selection.empty()) {
    host.emit_ui_event(host.selection.build_selection_event({}, "toolbar_hide"));
  } else {
    host.emit_selection_event_for_current("toolbar_show");
  }
  host.request_render();
}

// A braced list would copy the action, every record of it, on its way into the commit.
void emit_commit(RenderHost& host, history_action::HistoryAction action) {
  std::vector<history_action::HistoryAction> actions;
  actions.push_back(std::move(action));
  host.emit_event({host_event::WorldCommit{std::move(actions)}});
}

// Grouping and ungrouping add their action to the commit the world is gathering, while aligning
// and nudging emit one of their own through emit_commit. Without an action nothing is added, yet
// the callers still reselect.
void append_to_frame_commit(RenderHost& host, const std::optional<history_action::HistoryAction>& action) {
  if (action) varkel_core::world_commit::append_world_commit_action(host.world, history_action::to_json(*action));
}

}  // namespace

void RenderHost::group_selection() {
  // A copy, since reselect replaces the preview's list further down.
  const std::vector<EntityId> selected = preview().selection;
  auto grouped = arrange::group_entities(world, component_registry.get(), *bounds_providers, commits.wire_ids, selected);
  if (!grouped) return;
  append_to_frame_commit(*this, grouped->action);
  reselect(*this, {grouped->group});
}

void RenderHost::ungroup_selection() {
  const std::vector<EntityId> selected = preview().selection;
  auto ungrouped = arrange::ungroup_entities(world, component_registry.get(), selected);
  if (!ungrouped) return;
  append_to_frame_commit(*this, ungrouped->action);
  reselect(*this, std::move(ungrouped->selection));
}

void RenderHost::align_selection(std::string_view action) {
  const auto mode = varkel_core::align::parse_mode(action);
  // align_entities takes the registry by reference, so a missing one has to end the command here.
  // An unknown mode name ends it too, before anything changes.
  if (!mode || !component_registry) return;
  const std::vector<EntityId> selected = preview().selection;
  auto recorded = arrange::align_entities(world, *component_registry, *bounds_providers, selected, *mode);
  if (!recorded) return;
  // The commit goes out ahead of the selection event, which therefore describes the entities as
  // already aligned.
  emit_commit(*this, std::move(*recorded));
  emit_selection_event_for_current("toolbar_show");
  flush_ui_events();
  request_render();
}

void RenderHost::nudge_selection_z_index(std::int32_t step) {
  const std::vector<EntityId> selected = preview().selection;
  // A blocked nudge ends without any event. One that merely records nothing still refreshes the
  // toolbar and asks for a frame.
  if (selected.empty() || arrange::z_nudge_blocked(world, descriptors, selected)) return;
  if (auto recorded = arrange::nudge_z(world, component_registry.get(), selected, step)) {
    emit_commit(*this, std::move(*recorded));
  }
  emit_selection_event_for_current("toolbar_show");
  request_render();
}

}  // namespace varkel_editor::host
