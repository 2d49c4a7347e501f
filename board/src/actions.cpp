/*
 * Carries out what a click asks of a board: a sticker reaction, a new or selected table track, a
 * mind-map edit or a merge of cells. A click action arrives as a kind and a JSON payload; the kind
 * picks the handler, which resolves the payload's target in the host's world and refuses, with
 * nothing changed, when it is not there. For table and mind-map edits the plugins only compute
 * commands and the host applies them, so an empty command list means no edit and still counts as
 * success. Selection is updated after the edit, once the entities it names are in place.
 */
#include <varkel_board/actions.hpp>

#include <fmt/format.h>

#include <varkel_core/click_action.hpp>
#include <varkel_plugin_mind_map/actions.hpp>
#include <varkel_plugin_mind_map/layout.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_table/components.hpp>
#include <varkel_plugin_table/edit.hpp>
#include <varkel_plugin_table/grid.hpp>
#include <varkel_renderer/host/id_translation.hpp>
#include <varkel_renderer/host/selection_state.hpp>

namespace varkel_board::actions {

std::string message(const ActionError& error) {
  switch (error.kind) {
    case ActionError::Kind::NoUser: return "nobody is signed in: a reaction needs a user";
    case ActionError::Kind::NoSticker: return fmt::format("no sticky note {} on this board", error.detail);
    case ActionError::Kind::UnknownKind: return fmt::format("no action answers the click action \"{}\"", error.detail);
    case ActionError::Kind::NoTable: return fmt::format("the click action \"{}\" names no table of this board", error.detail);
    case ActionError::Kind::NoMindMapNode:
      return fmt::format("the click action \"{}\" names no mind-map node of this board", error.detail);
  }
  return error.detail;
}

std::expected<void, ActionError> toggle_reaction(varkel_renderer::host::RenderHost& host, std::uint64_t sticker,
                                                 std::string_view emoji, std::string_view user_id,
                                                 std::string_view display_name) {
  using varkel_plugin_sticker::components::StickerMarker;
  using varkel_plugin_sticker::components::StickerReactions;
  // Tested before the sticker is looked up, so a call with neither a user nor a valid sticker
  // reports NoUser.
  if (user_id.empty()) return std::unexpected(ActionError{ActionError::Kind::NoUser, {}});
  // `sticker` is a wire id while the world is keyed by local ids. The error below quotes the wire
  // id, the one the caller knows.
  const auto entity = varkel_renderer::host::id_translation::local_of_wire(host.world, sticker);
  if (!entity || host.world.get<StickerMarker>(*entity) == nullptr) {
    return std::unexpected(ActionError{ActionError::Kind::NoSticker, std::to_string(sticker)});
  }
  // Taken before the empty StickerReactions is inserted, so that a first reaction commits as one
  // change covering both the new component and the toggle. A later snapshot would already hold the
  // inserted component.
  const auto before = host.commits.snapshot_entity(*entity);
  if (host.world.get<StickerReactions>(*entity) == nullptr) (void)host.world.insert(*entity, StickerReactions{});
  host.world.get_mut<StickerReactions>(*entity)->toggle_with_name(emoji, user_id, display_name);
  // The toggle writes through a pointer into the component, so the change is marked here by hand,
  // ahead of the commit.
  host.world.dirty.mark_component_changed<StickerReactions>(*entity);
  host.commits.commit_entity_change(*entity, before);
  host.request_render();
  return {};
}

namespace {

namespace action_kind = varkel_core::click_action::kind;
using varkel_core::entity::EntityId;

// The table a click action names, and the track number under `key`.
struct TableTrack {
  EntityId table;
  // Empty when the payload gives no usable number; adding and selecting treat that case
  // differently.
  std::optional<std::uint64_t> index;
};

// A missing or foreign table is an error, but a bad track number only leaves the index empty. With
// key "position", a value of 2 gives index 2, while -1, 2.5, "2" or no such key gives none. A
// number of 2^63 or more turns negative in the signed read and gives none too.
std::expected<TableTrack, ActionError> table_track(const varkel_renderer::host::RenderHost& host, std::string_view kind,
                                                   const varkel_base::json::Json& payload, const char* key) {
  const auto refused = std::unexpected(ActionError{ActionError::Kind::NoTable, std::string(kind)});
  // The payload is const, and operator[] on a const object needs the key to exist, so contains has
  // to come first.
  if (!payload.is_object() || !payload.contains("table_id")) return refused;
  const auto table = varkel_core::entity::from_json(payload["table_id"]);
  if (!table || !varkel_plugin_table::components::is_table_entity(host.world, *table)) return refused;
  const auto index = payload.find(key);
  if (index == payload.end() || !index->is_number_integer() || index->get<std::int64_t>() < 0) {
    return TableTrack{*table, std::nullopt};
  }
  return TableTrack{*table, index->get<std::uint64_t>()};
}

// One commit, taken as a tool's answer: the new cells get their synced ids (and a place on top,
// as the table tool's cells do), which commands applied for the application do not give a spawn.
void add_table_track(varkel_renderer::host::RenderHost& host, const TableTrack& at, bool is_row) {
  // An empty index is passed on as it is: where a track without a position goes is decided by the
  // table plugin.
  varkel_core::tools::ToolResponse response;
  response.commands = varkel_plugin_table::edit::add_table_track(host.world, at.table, is_row, at.index);
  if (response.commands.empty()) return;
  host.handle_tool_response(std::move(response));
  host.request_render();
}

// Selecting needs a definite track, so without an index, or when the table yields no grid, the
// current selection stays and the click still succeeds.
void select_table_track(varkel_renderer::host::RenderHost& host, const TableTrack& at, bool is_row) {
  if (!at.index) return;
  const auto grid = varkel_plugin_table::grid::table_grid(host.world, at.table);
  if (!grid) return;
  const auto cells = varkel_plugin_table::grid::get_track_cells(grid->cells, is_row, *at.index);
  varkel_renderer::host::selection_state::select_entities(host, cells);
}

// The edit of a map's control as one commit, the map laid out again, and a new node opened
// for typing. A spawn goes in as a tool's answer so that other users get its synced id.
std::expected<void, ActionError> apply_mind_map_action(varkel_renderer::host::RenderHost& host, std::string_view kind,
                                                       const varkel_base::json::Json& payload) {
  namespace mind_map = varkel_plugin_mind_map;
  const auto refused = std::unexpected(ActionError{ActionError::Kind::NoMindMapNode, std::string(kind)});
  // The node id must be stored as an unsigned number: -1, 7.5 and "7" are all refused. Unlike a
  // table id, it is a wire id and is translated to a local one below.
  if (!payload.is_object() || !payload.contains("node_id") || !payload["node_id"].is_number_unsigned()) return refused;
  const auto node = varkel_renderer::host::id_translation::local_of_wire(host.world, payload["node_id"].get<std::uint64_t>());
  if (!node || host.world.get<mind_map::components::MindMapNode>(*node) == nullptr) return refused;
  // The side is optional: when it is absent or not a string the action goes ahead with none,
  // rather than being refused.
  std::optional<mind_map::components::Side> side;
  if (const auto found = payload.find("side"); found != payload.end() && found->is_string()) {
    side = mind_map::components::side_from_str(found->get<std::string>());
  }

  varkel_core::tools::ToolResponse response;
  response.commands = mind_map::actions::click_commands(host.world, kind, *node, side);
  if (response.commands.empty()) return {};
  // Read before the response is moved into the host, which leaves its commands unusable here. With
  // several spawns the last one wins.
  std::optional<EntityId> spawned;
  for (const auto& command : response.commands) {
    if (std::holds_alternative<varkel_core::world_command::Spawn>(command.value)) spawned = command.entity();
  }
  host.handle_tool_response(std::move(response));
  // Runs after the commands are applied, so that the layout takes in a new node or a changed
  // collapse state.
  mind_map::layout::run_layout(host.world);
  // The last spawn need not be a mind-map node; only a node is selected and opened for typing.
  if (spawned && host.world.get<mind_map::components::MindMapNode>(*spawned) != nullptr) {
    namespace selection_state = varkel_renderer::host::selection_state;
    // Whatever was being edited is closed first, then the new node is selected and entered. The
    // event goes out last, when the selection and the interactive stack both name the new node.
    selection_state::exit_interactive_all(host);
    selection_state::select_entity(host, *spawned);
    host.preview().push_interactive(*spawned);
    host.bounds_providers->enter_interactive(host.world, *spawned, std::nullopt);
    host.preview().dirty = true;
    host.emit_selection_event_for_current("interactive_changed");
  }
  host.request_render();
  return {};
}

// The gate to apply_mind_map_action: a mind-map kind not listed here ends as UnknownKind, even if
// the plugin can handle it.
bool is_mind_map_kind(std::string_view kind) {
  return kind == action_kind::kMindmapAddChild || kind == action_kind::kMindmapAddSibling ||
         kind == action_kind::kMindmapAddBranch || kind == action_kind::kMindmapToggleCollapse;
}

}  // namespace

std::expected<void, ActionError> apply_click_action(varkel_renderer::host::RenderHost& host, std::string_view kind,
                                                    const varkel_base::json::Json& payload) {
  // False for the mind-map and unknown kinds as well, so it has meaning only inside the two table
  // branches.
  const bool row = kind == action_kind::kTableAddRow || kind == action_kind::kTableSelectRow;
  if (kind == action_kind::kTableAddRow || kind == action_kind::kTableAddColumn) {
    // The payload key depends on the action: adding reads "position" for rows and columns alike,
    // selecting reads "row" or "col".
    const auto at = table_track(host, kind, payload, "position");
    if (!at) return std::unexpected(at.error());
    add_table_track(host, *at, row);
    return {};
  }
  if (kind == action_kind::kTableSelectRow || kind == action_kind::kTableSelectColumn) {
    const auto at = table_track(host, kind, payload, row ? "row" : "col");
    if (!at) return std::unexpected(at.error());
    select_table_track(host, *at, row);
    return {};
  }
  if (is_mind_map_kind(kind)) return apply_mind_map_action(host, kind, payload);
  return std::unexpected(ActionError{ActionError::Kind::UnknownKind, std::string(kind)});
}

void merge_cells(varkel_renderer::host::RenderHost& host) {
  // Copied, because the merge ends by setting the selection and must not read its cells from the
  // list being replaced.
  const std::vector<EntityId> selected = host.preview().selection;
  merge_cells(host, selected);
}

void merge_cells(varkel_renderer::host::RenderHost& host, std::span<const EntityId> cells) {
  // A span may view storage that the commands or the new selection change, so the cells are copied
  // before either happens. They are needed again at the end.
  const std::vector<EntityId> merged(cells.begin(), cells.end());
  const auto commands = varkel_plugin_table::edit::merge_table_cells(host.world, merged);
  // When the plugin offers no merge for these cells, the selection is left alone too.
  if (commands.empty()) return;
  host.apply_world_commands(commands);
  varkel_renderer::host::selection_state::select_entities(host, merged);
}

}  // namespace varkel_board::actions
