#pragma once
// The selection and in-place editing as the board session, the application's panels and
// the undo machinery change them from outside a tool: replacing the selection, a
// plugin's update of the selected elements recorded as one commit, and opening, typing
// into and closing in-place edits.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/world.hpp>
#include <varkel_editor/host/render_host.hpp>

namespace varkel_editor::host::selection_state {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::entity::EntityId;
using varkel_core::ui_event::UIEvent;
using varkel_core::world::VoskWorld;

enum class SelectionStateError : std::uint8_t {
  // update_selection was given no entities.
  NoEntities,
  // Neither the plugin id nor the first entity names a render plugin descriptor.
  NoDescriptor,
};

[[nodiscard]] std::string_view message(SelectionStateError error);

// The whole selection becomes the entity (with its frame), or nothing; emits "selection"
// with "toolbar_show", or "toolbar_hide" without an entity. In-place editing is left alone.
void select_entity(RenderHost& host, std::optional<EntityId> entity);

// The live entities of the list become the selection, in list order, with an unturned
// frame without handles around them.
void select_entities(RenderHost& host, std::span<const EntityId> entities);

// The "selection" event of the present selection with the reason "snapshot", handed back
// and not queued; none when nothing is selected.
[[nodiscard]] std::optional<UIEvent> selection_snapshot(RenderHost& host);

// Hands the update to the plugin's descriptor (else the first entity's) and commits what
// it changed, each edited element (or the element it is linked into) once, carrying the
// element's deferred actions. Nothing happens on an error.
[[nodiscard]] std::expected<void, SelectionStateError> update_selection(RenderHost& host,
                                                                       std::string_view plugin_id,
                                                                       std::span<const EntityId> entities,
                                                                       const Json& update);

// Closes every open edit, outermost first; raises the preview's change flag only when
// something was open. Queues no event.
void exit_interactive_all(RenderHost& host);

// Closes every edit, selects the entity and opens it for editing seeded with the text;
// answers whether its bounds provider began the edit (the entity stays selected when not).
bool start_seeded_edit(RenderHost& host, EntityId entity, std::optional<std::string> seed);

// Types the text into the innermost edited element and commits the change; false, with
// nothing changed, when nothing is edited or the element refuses it.
bool insert_editing_text(RenderHost& host, std::string_view text);

// Another user holds the entity, or for a group any of its members, locked.
[[nodiscard]] bool entity_is_remote_locked(VoskWorld& world, EntityId entity);

// The entity a child's edits are recorded on: the registry's link, else its Parent.
[[nodiscard]] std::optional<EntityId> linked_parent_for_child(VoskWorld& world, const ComponentRegistry& registry,
                                                              EntityId entity);

}  // namespace varkel_editor::host::selection_state
