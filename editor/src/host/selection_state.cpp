/*
 * Keeps the preview's selection and its overlay boxes in step, reports selection changes as UI
 * events, and applies edits to selected or open elements. An edit that is recorded follows one
 * path: snapshot the components, let a descriptor or text provider change the world, then compare
 * with the snapshot and commit the difference. The snapshot therefore has to come before the
 * change. The functions share the host's preview, meaning its selection, overlays, interactive
 * stack and dirty flag, and end a visible change with a render request.
 */
#include <varkel_editor/host/selection_state.hpp>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <varkel_base/log.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_editor/host/commits.hpp>
#include <varkel_editor/host/groups.hpp>
#include <varkel_editor/host/history_action.hpp>
#include <varkel_editor/host/selection_frame.hpp>
#include <varkel_editor/host/selection_payload.hpp>

namespace varkel_editor::host::selection_state {

using varkel_core::components::Group;
using varkel_core::components::NoRotation;
using varkel_core::components::Parent;
using varkel_core::components::handles::HandleMode;
using varkel_core::components::runtime_resources::RemoteLocks;
using varkel_core::preview::SelectionBox;
using varkel_core::world_command::WorldCommand;
using varkel_core::world_commit::DeferredEntityActions;

namespace {

const std::string kLogTarget = "varkel_editor::host::selection_state";

// The corners are copied as they come and the rotation travels beside them, so the box passed in
// must not have the rotation worked into it already.
SelectionBox frame_primitive(const BoundingBox& box, float rotation, HandleMode mode, bool rotation_handle) {
  SelectionBox frame;
  frame.handle_mode = mode;
  frame.rotation_handle = rotation_handle;
  frame.x0 = box.min.x;
  frame.y0 = box.min.y;
  frame.x1 = box.max.x;
  frame.y1 = box.max.y;
  frame.rotation = rotation;
  return frame;
}

// The frame is measured for the span passed in, not for whatever the preview holds. A missing
// frame does not stop the event: it is handed on empty.
void emit_selection(RenderHost& host, std::span<const EntityId> selection, std::string_view reason) {
  const auto frame = selection_frame::compute_selection_frame_bounds(host.world, *host.bounds_providers,
                                                                     host.preview(), selection);
  host.emit_ui_event(selection_payload::build_selection_event(host.world, *host.bounds_providers, host.descriptors,
                                                              selection, frame, reason));
}

// Deferred commands run around the action's own: theirs first going forward, last going back.
// A command that cannot be read is left out and said so.
void merge_deferred(history_action::HistoryAction& action, varkel_core::world_commit::DeferredEntityEntry entry) {
  const auto read = [](const std::vector<Json>& commands) {
    std::vector<WorldCommand> out;
    for (const Json& command : commands) {
      if (auto typed = varkel_core::world_command::from_json(command)) {
        out.push_back(std::move(*typed));
      } else {
        varkel_base::log::logger(kLogTarget)->warn("Left out a deferred command that cannot be read: {}",
                                                   varkel_core::tagged_json::to_string(typed.error()));
      }
    }
    return out;
  };
  // With deferred commands D and the action's own A, forward becomes D, A and inverse becomes A',
  // D'. Going back thus unwinds the steps in the opposite order, while the commands inside each
  // list keep theirs.
  std::vector<WorldCommand> forward = read(entry.forward);
  std::ranges::move(action.forward, std::back_inserter(forward));
  action.forward = std::move(forward);
  std::ranges::move(read(entry.inverse), std::back_inserter(action.inverse));
}

}  // namespace

std::string_view message(SelectionStateError error) {
  switch (error) {
    case SelectionStateError::NoEntities: return "The selection update names no entities.";
    case SelectionStateError::NoDescriptor:
      return "No render plugin descriptor answers for the selection update: neither its plugin id nor its first "
             "entity names one.";
  }
  // Reached only by a value that matches no enumerator.
  return "Unknown selection state error.";
}

// Clearing comes first, so passing no entity is the way to deselect: the overlays and the
// selection stay empty and the event says "toolbar_hide".
void select_entity(RenderHost& host, std::optional<EntityId> entity) {
  auto& preview = host.preview();
  preview.clear_overlays();
  preview.selection.clear();
  if (entity) {
    preview.selection.push_back(*entity);
    // An element without selection bounds is still selected and announced; it just gets no box
    // drawn.
    if (const auto box = host.bounds_providers->selection_bounds(host.world, *entity)) {
      const HandleMode mode = host.bounds_providers->resize_handle_mode(host.world, *entity);
      // Two things can take the rotation handle away: a NoRotation component, or a resize mode of
      // None.
      const bool rotation_handle = !host.world.get<NoRotation>(*entity) && mode != HandleMode::None;
      preview.add_overlay(frame_primitive(box->bounds, box->rotation, mode, rotation_handle));
    }
  }
  // The span given to the event builder points at this copy, so it stays valid even if the
  // preview's own list changes meanwhile.
  const std::vector<EntityId> selection = preview.selection;
  emit_selection(host, selection, entity ? "toolbar_show" : "toolbar_hide");
  host.request_render();
}

// Ids the world no longer contains are dropped, and the rest keep their order. When none is left
// this acts as a deselect, with "toolbar_hide" as the reason.
void select_entities(RenderHost& host, std::span<const EntityId> entities) {
  std::vector<EntityId> live;
  for (const EntityId entity : entities) {
    if (host.world.contains(entity)) live.push_back(entity);
  }
  auto& preview = host.preview();
  // Measured while the preview still holds the previous overlays and selection; the new elements
  // reach the calculation through `live`.
  const auto frame =
      selection_frame::compute_selection_frame_bounds(host.world, *host.bounds_providers, preview, live);
  preview.clear_overlays();
  preview.selection = live;
  // The shared frame is drawn upright and without resize or rotation handles, even when the list
  // holds a single element.
  if (frame) preview.add_overlay(frame_primitive(*frame, 0.0f, HandleMode::None, false));
  host.emit_ui_event(selection_payload::build_selection_event(host.world, *host.bounds_providers, host.descriptors,
                                                              live, frame,
                                                              live.empty() ? "toolbar_hide" : "toolbar_show"));
  host.request_render();
}

// Builds the event for the present selection and returns it instead of emitting it. An empty
// selection gives nullopt, not a hide event.
std::optional<UIEvent> selection_snapshot(RenderHost& host) {
  const std::vector<EntityId> selection = host.preview().selection;
  if (selection.empty()) return std::nullopt;
  const auto frame = selection_frame::compute_selection_frame_bounds(host.world, *host.bounds_providers,
                                                                     host.preview(), selection);
  UIEvent event = selection_payload::build_selection_event(host.world, *host.bounds_providers, host.descriptors,
                                                           selection, frame, "snapshot");
  // The payload is extended in place, so this has to happen before the event is returned.
  if (event.payload) host.selection.augment_selection_event(*event.payload);
  return event;
}

// Both refusals come before anything is touched, so an error leaves the world and the history as
// they were. After that the order is fixed: pending edits, snapshots, the update, the follow-up
// hooks, the comparison, and last the preview and events.
std::expected<void, SelectionStateError> update_selection(RenderHost& host, std::string_view plugin_id,
                                                          std::span<const EntityId> entities, const Json& update) {
  if (entities.empty()) return std::unexpected(SelectionStateError::NoEntities);
  const auto* descriptor = host.descriptors.get(plugin_id);
  // The plugin id is tried first. Failing that, the first entity alone decides, even if the others
  // belong to different plugins.
  if (!descriptor) descriptor = host.descriptors.find_for_entity(host.world, entities.front());
  if (!descriptor) return std::unexpected(SelectionStateError::NoDescriptor);

  // Text typed a moment ago is still waiting for its quiet time: recorded now, it comes before
  // this change in the history, and the change does not take it along.
  host.commit_pending_edits();
  // Without a registry the update is still applied, but there are no snapshots, no factory hooks
  // and no commit.
  const ComponentRegistry* registry = host.component_registry.get();
  // Two children linked into one element would otherwise commit that element's change twice.
  std::vector<std::pair<EntityId, commits::ComponentSet>> before;
  if (registry) {
    for (const EntityId entity : entities) {
      // A linked child is recorded through its parent. If B and C are both linked into A, `before`
      // ends up with one entry, for A, and the later comparison yields at most one action for it.
      const EntityId target = registry->linked_parent_for_child(host.world, entity).value_or(entity);
      if (std::ranges::any_of(before, [target](const auto& snapshot) { return snapshot.first == target; })) continue;
      before.emplace_back(target, host.commits.snapshot_entity(target));
    }
  }

  descriptor->update_selection(host.world, entities, update);
  // The plugin id may pick a descriptor other than the one that owns the first entity. The owner
  // then gets a turn to bring its own state in line, told which descriptor made the change.
  if (const auto* owner = host.descriptors.find_for_entity(host.world, entities.front());
      owner && owner->id() != descriptor->id()) {
    owner->reconcile_after_selection_update(host.world, entities, descriptor->id());
  }

  if (registry) {
    for (const EntityId entity : entities) {
      // This is the lookup at the end of the file, which also accepts a Parent component. The
      // hooks run before the comparison below, so what they change on a snapshotted target goes
      // into the same commit.
      const auto parent = linked_parent_for_child(host.world, *registry, entity);
      if (!parent) continue;
      for (const auto& factory : registry->factories()) factory->on_linked_child_update(host.world, *parent, entity);
    }
    std::vector<history_action::HistoryAction> actions;
    for (const auto& [target, snapshot] : before) {
      auto action =
          commits::build_component_diff_action(*registry, target, snapshot, host.commits.snapshot_entity(target));
      // A target whose comparison gives no action is passed over before its deferred commands are
      // asked for, so those stay in the resource.
      if (!action) continue;
      if (auto* deferred = host.world.resource_mut<DeferredEntityActions>()) {
        // Removing the entry hands it over for good, so its commands are merged into one action
        // and not repeated by a later one.
        if (auto entry = deferred->remove(target)) merge_deferred(*action, std::move(*entry));
      }
      actions.push_back(std::move(*action));
    }
    // The actions of all targets leave as one commit event, and an update that changed nothing
    // recordable sends none.
    if (!actions.empty()) host.emit_event({host_event::WorldCommit{std::move(actions)}});
  }

  auto& preview = host.preview();
  preview.clear_overlays();
  // A frame cached before the update may no longer fit the elements' new bounds, so it goes
  // together with the overlays.
  preview.remove_custom(varkel_core::preview::kSelectFrameCacheKey);
  preview.dirty = true;
  host.emit_selection_event_for_current("toolbar_show");
  // The selection event is emitted before the flush so that the flush can carry it.
  host.flush_ui_events();
  host.request_render();
  return {};
}

void exit_interactive_all(RenderHost& host) {
  auto& preview = host.preview();
  // The loop walks a copy, so a change to the stack while an element is being left cannot disturb
  // the iteration.
  const std::vector<EntityId> open = preview.interactive_stack;
  for (const EntityId entity : open) host.bounds_providers->exit_interactive(host.world, entity);
  if (!preview.interactive_stack.empty()) {
    preview.interactive_stack.clear();
    preview.dirty = true;
  }
}

// Open edits are left before the selection moves, so at most this one element is open afterwards.
// If the provider declines, the result is false and the element remains selected but not open.
bool start_seeded_edit(RenderHost& host, EntityId entity, std::optional<std::string> seed) {
  exit_interactive_all(host);
  select_entity(host, entity);
  const bool ok = host.bounds_providers->begin_edit_seeded(host.world, entity, std::move(seed));
  if (ok) {
    // Pushed only once the provider has accepted, because insert_editing_text takes the top of
    // this stack as the element being typed into.
    host.preview().push_interactive(entity);
    host.preview().dirty = true;
    host.request_render();
  }
  return ok;
}

// The text goes to the most recently opened element. False means nothing was inserted: no element
// is open, its provider offers no inline text, or the insertion was declined. In those cases
// nothing is committed or redrawn.
bool insert_editing_text(RenderHost& host, std::string_view text) {
  const auto& stack = host.preview().interactive_stack;
  if (stack.empty()) return false;
  const EntityId entity = stack.back();
  std::optional<commits::ComponentSet> before;
  // Taken ahead of the insertion, as the commit needs the state from before it. Without a registry
  // the text still goes in, but no change is committed.
  if (host.component_registry) before = host.commits.snapshot_entity(entity);
  const auto provider = host.bounds_providers->provider_arc_for(host.world, entity);
  const auto* editing = provider ? provider->inline_text() : nullptr;
  if (editing == nullptr || !editing->insert_text(host.world, entity, text)) return false;
  if (before) host.commits.commit_entity_change(entity, *before);
  host.preview().dirty = true;
  host.flush_ui_events();
  host.request_render();
  return true;
}

// An element's own lock is checked first. A group also counts as locked when a single member is,
// so one locked member out of three locks the group as a whole. Without the locks resource nothing
// is locked.
bool entity_is_remote_locked(VoskWorld& world, EntityId entity) {
  const auto* locks = world.resource<RemoteLocks>();
  if (!locks) return false;
  if (locks->contains(entity)) return true;
  if (!world.get<Group>(entity)) return false;
  const auto members = groups::group_members(world, entity);
  return members && std::ranges::any_of(*members, [locks](EntityId member) { return locks->contains(member); });
}

// A link known to the registry wins over the Parent component, which is only the fallback.
std::optional<EntityId> linked_parent_for_child(VoskWorld& world, const ComponentRegistry& registry,
                                                EntityId entity) {
  if (auto linked = registry.linked_parent_for_child(world, entity)) return linked;
  if (const auto* parent = world.get<Parent>(entity)) return parent->entity;
  return std::nullopt;
}

}  // namespace varkel_editor::host::selection_state
