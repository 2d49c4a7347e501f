/*
 * Turns clicks on a table's controls into edits and selections, and merges cells on request.
 * register_into binds the four track actions to closures; each closure resolves its payload
 * through table_track, then either hands the new track's commands to the host as a tool response
 * or selects the track's cells. merge_cells takes no payload: it works from the current selection
 * or from a given list, and selects those cells again once the commands are applied. Nothing is
 * stored here between calls.
 */
#include <varkel_plugin_table/answers.hpp>

#include <optional>
#include <vector>

#include <varkel_plugin_table/components.hpp>
#include <varkel_plugin_table/edit.hpp>
#include <varkel_plugin_table/grid.hpp>
#include <varkel_editor/host/selection_state.hpp>

namespace varkel_plugin_table::answers {

namespace {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_editor::host::RenderHost;
namespace click_answers = varkel_editor::host::click_answers;

// The table a click action names, and the track number under `key`.
struct TableTrack {
  EntityId table;
  // Empty when the payload gives no usable number; adding passes that on to the edit, selecting
  // then does nothing.
  std::optional<std::uint64_t> index;
};

std::expected<TableTrack, click_answers::AnswerError> table_track(const RenderHost& host, std::string_view action,
                                                                  const Json& payload, const char* key) {
  const auto refused = std::unexpected(
      click_answers::AnswerError{click_answers::AnswerError::Kind::NoTarget, std::string(action), "table"});
  if (!payload.is_object() || !payload.contains("table_id")) return refused;
  const auto table = varkel_core::entity::from_json(payload["table_id"]);
  if (!table || !components::is_table_entity(host.world, *table)) return refused;
  const auto index = payload.find(key);
  // A bad track number is not a refusal, unlike a bad table: -1, 1.5 or "2" still gives the table,
  // only without an index.
  if (index == payload.end() || !index->is_number_integer() || index->get<std::int64_t>() < 0) {
    return TableTrack{*table, std::nullopt};
  }
  return TableTrack{*table, index->get<std::uint64_t>()};
}

// One commit, taken as a tool's answer: the new cells get their synced ids (and a place on top,
// as the table tool's cells do), which commands applied for the application do not give a spawn.
click_answers::Answer add_track(std::string_view action, bool is_row) {
  // The closure holds just a view of the action's name, so the characters behind it must outlive
  // the registration.
  return [action, is_row](RenderHost& host, const Json& payload,
                          const click_answers::Asker&) -> std::expected<void, click_answers::AnswerError> {
    const auto at = table_track(host, action, payload, "position");
    if (!at) return std::unexpected(at.error());
    varkel_core::tools::ToolResponse response;
    response.commands = edit::add_table_track(host.world, at->table, is_row, at->index);
    // No commands counts as answered, with no commit and no redraw.
    if (response.commands.empty()) return {};
    host.handle_tool_response(std::move(response));
    host.request_render();
    return {};
  };
}

click_answers::Answer select_track(std::string_view action, bool is_row) {
  return [action, is_row](RenderHost& host, const Json& payload,
                          const click_answers::Asker&) -> std::expected<void, click_answers::AnswerError> {
    const auto at = table_track(host, action, payload, is_row ? "row" : "col");
    if (!at) return std::unexpected(at.error());
    if (!at->index) return {};
    const auto table_grid = grid::table_grid(host.world, at->table);
    if (!table_grid) return {};
    const auto cells = grid::get_track_cells(table_grid->cells, is_row, *at->index);
    varkel_editor::host::selection_state::select_entities(host, cells);
    return {};
  };
}

}  // namespace

void register_into(click_answers::ClickAnswers& answers) {
  answers.add(kAddRow, add_track(kAddRow, true));
  answers.add(kAddColumn, add_track(kAddColumn, false));
  answers.add(kSelectRow, select_track(kSelectRow, true));
  answers.add(kSelectColumn, select_track(kSelectColumn, false));
}

void merge_cells(RenderHost& host) {
  const std::vector<EntityId> selected = host.preview().selection;
  merge_cells(host, selected);
}

void merge_cells(RenderHost& host, std::span<const EntityId> cells) {
  // A copy, because the span may look into storage that applying the commands changes, and the
  // list is needed again afterwards for the selection.
  const std::vector<EntityId> merged(cells.begin(), cells.end());
  const auto commands = edit::merge_table_cells(host.world, merged);
  if (commands.empty()) return;
  host.apply_world_commands(commands);
  varkel_editor::host::selection_state::select_entities(host, merged);
}

}  // namespace varkel_plugin_table::answers
