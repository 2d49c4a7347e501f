#pragma once
// What the application does with a table's click actions and its merge: a "+" inserts a row
// or column as one commit, a pill selects the cells of a row or column and announces the
// selection, and the selected cells merge into one.
#include <span>
#include <string_view>

#include <varkel_core/entity.hpp>
#include <varkel_editor/host/click_answers.hpp>
#include <varkel_editor/host/render_host.hpp>

namespace varkel_plugin_table::answers {

inline constexpr std::string_view kAddRow = "table_add_row";
inline constexpr std::string_view kAddColumn = "table_add_column";
inline constexpr std::string_view kSelectRow = "table_select_row";
inline constexpr std::string_view kSelectColumn = "table_select_column";

// The answers to the four actions above, each naming its table by "table_id" and its track by
// "position" (a "+"), "row" or "col" (a pill).
void register_into(varkel_editor::host::click_answers::ClickAnswers& answers);

// The selected cells merged into one as one commit, then those of the entities selected before
// that still exist selected again (the merged cell). Nothing when the selection does not merge.
void merge_cells(varkel_editor::host::RenderHost& host);
// The same for these cells, which need not be the selection; the merged cell is selected.
void merge_cells(varkel_editor::host::RenderHost& host, std::span<const varkel_core::entity::EntityId> cells);

}  // namespace varkel_plugin_table::answers
