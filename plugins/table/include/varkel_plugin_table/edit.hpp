#pragma once
// A table's structural edits: a row or column inserted, and selected cells merged into one
// spanning cell. Both read the world and hand back the edit's world commands without changing
// anything: the caller applies them as one commit, whose undo is then built from the records
// the world held before the edit. The records the commands carry already hold the new sizes
// and spans.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_command.hpp>

namespace varkel_plugin_table::edit {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_core::world_command::WorldCommand;

// A track inserted at the slot (0 before the first, past the end or none appends), sized as
// the average of the others (120 or 220 when that average is not above 40): the cells at or
// after the slot move, a cell the new track falls inside grows its span, the others get new
// cells, and the table grows right or down. Empty without a measurable table, or for a table
// at the track limit on that axis.
[[nodiscard]] std::vector<WorldCommand> add_table_track(const VoskWorld& world, EntityId table, bool is_row,
                                                        std::optional<std::uint64_t> index);

// A selected cell as a merge reads it: its table, its slot and its spans (0 counts as 1).
struct MergeCell {
  EntityId table;
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  std::uint64_t row_span = 1;
  std::uint64_t col_span = 1;
};
// The rectangle the cells merge into and the index of the cell at its top-left slot, which
// spans it.
struct MergeBlock {
  std::size_t anchor = 0;
  std::uint64_t top = 0;
  std::uint64_t left = 0;
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  friend bool operator==(const MergeBlock&, const MergeBlock&) = default;
};
// None unless there are cells, all of one table, whose spans fill their rectangle exactly and
// one of which sits at its top-left slot. Slots and spans beyond the track limit merge nothing.
[[nodiscard]] std::optional<MergeBlock> merge_block(std::span<const MergeCell> cells);

// The selected cells merged, when every selected entity is a cell of the first one's table and
// `merge_block` takes them: the top-left one spans the rectangle and the others go (their
// texts with them). Empty otherwise.
[[nodiscard]] std::vector<WorldCommand> merge_table_cells(const VoskWorld& world, std::span<const EntityId> selected);

}  // namespace varkel_plugin_table::edit
