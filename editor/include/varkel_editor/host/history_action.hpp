#pragma once
// An undoable edit as the host holds it from the moment it is built until it leaves for
// the application or is replayed: the commands that redo and undo it and, once the commit
// is completed, the document mutations of each direction. Its JSON form
// {"forward": [...], "inverse": [...], "ops": [...], "inverse_ops": [...]} is written only
// where it leaves the host, and read only where an action arrives as JSON.
#include <optional>
#include <span>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/mutation.hpp>

namespace varkel_editor::host::history_action {

using varkel_base::json::Json;
using varkel_core::tagged_json::ReadError;
using varkel_core::world_command::WorldCommand;
using varkel_core::yrs_map::mutation::YrsMutation;

struct HistoryAction {
  // Applied in order, they redo the edit.
  std::vector<WorldCommand> forward;
  // Applied in order, they undo it.
  std::vector<WorldCommand> inverse;
  std::optional<std::vector<YrsMutation>> ops;
  std::optional<std::vector<YrsMutation>> inverse_ops;
};

// One undo entry: the actions of one flush, in commit order.
using HistoryEntry = std::vector<HistoryAction>;

// The action with the mutations it holds, as the history keeps it.
[[nodiscard]] Json to_json(const HistoryAction& action);
// The action as the application receives it: its commands only.
[[nodiscard]] Json to_wire_json(const HistoryAction& action);
[[nodiscard]] Json entry_to_json(std::span<const HistoryAction> entry);

// The action of a JSON history action: "forward" and "inverse" (a missing one is empty)
// and, when present, "ops" and "inverse_ops"; an error for a list that cannot be read.
[[nodiscard]] std::expected<HistoryAction, ReadError> from_json(const Json& value);

}  // namespace varkel_editor::host::history_action
