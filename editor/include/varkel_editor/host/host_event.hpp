#pragma once
// The host's events as the engine queues them: a commit, a selection and the preview each
// have a record of their own, every other event travels under its name. Events raised by
// name (tools, plugins, the world's queues) are sorted into these records once, as they
// enter the host, and become named JSON events again once, when the queue is delivered.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_editor/host/history_action.hpp>

namespace varkel_editor::host::host_event {

using varkel_base::json::Json;
using varkel_core::ui_event::UIEvent;

// The history actions of one commit, with their document mutations once completed.
struct WorldCommit {
  std::vector<history_action::HistoryAction> actions;
};

// A "selection" event, completed for the application as it is queued.
struct Selection {
  std::optional<Json> payload;
};

// A "preview": only the newest of a flush is delivered.
struct Preview {
  std::optional<Json> payload;
};

struct HostEvent {
  std::variant<WorldCommit, Selection, Preview, UIEvent> value;

  // The name the application receives the event under.
  [[nodiscard]] std::string_view name() const;
};

// The record of a named event: a "world_commit" keeps the actions of its payload's
// "actions" array (none when missing or malformed; an action that cannot be read is
// logged and left out).
[[nodiscard]] HostEvent from_ui_event(UIEvent event);

// The named event of the record; the event hub delivers the commits of a flush merged
// into one instead.
[[nodiscard]] UIEvent to_ui_event(HostEvent event);

}  // namespace varkel_editor::host::host_event
