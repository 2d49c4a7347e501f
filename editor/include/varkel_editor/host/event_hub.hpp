#pragma once
// The host events waiting for the application, and their delivery once per frame: every
// commit of a flush merged into one "world_commit" with a client event id, the newest
// "preview" alone, and the merged commit recorded as one undo entry.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_editor/host/history_action.hpp>
#include <varkel_editor/host/host_event.hpp>

namespace varkel_editor::host::event_hub {

using varkel_base::json::Json;
using varkel_core::ui_event::UIEvent;
using host_event::HostEvent;

using EventCallback = std::function<void(UIEvent)>;

// The undo history holds at most this many entries; the oldest goes first.
inline constexpr std::size_t kMaxUndoEntries = 200;

// Undo and redo entries, each the actions of one flush.
struct History {
  std::deque<history_action::HistoryEntry> undo_stack;
  std::vector<history_action::HistoryEntry> redo_stack;
};

// The client id of a host created at `now_ms` (milliseconds since 1970): the nanoseconds in
// lower-case hexadecimal without leading zeros, "0" before 1970.
[[nodiscard]] std::string client_id_at(double now_ms);

class EventHub {
 public:
  // Numbers the client's commits from `first_event_number` on.
  explicit EventHub(std::string client_id, std::uint64_t first_event_number = 1)
      : client_id_(std::move(client_id)), next_event_number_(first_event_number) {}

  // Appends in emission order.
  void push(HostEvent event) { queue_.push_back(std::move(event)); }
  // Appends an event raised by name, as its record.
  void push(UIEvent event) { push(host_event::from_ui_event(std::move(event))); }

  // Delivers the queue to the callback (dropped without one): the merged commit first,
  // the other events in emission order, the newest preview last. selection_ids are the
  // wire ids of the current selection. The merged actions become an undo entry unless
  // `replaying`. A callback that flushes again reaches a flush that does nothing; what it
  // emits waits for the next flush. A callback that throws is logged and ends this
  // delivery: the events after the one it threw on go out first in the next flush.
  void flush(const Json& selection_ids, History& history, bool replaying, const EventCallback& callback);

  // The id of this client's next commit, "{client id}:{number}"; the number then grows by
  // one, staying at the largest 64-bit value once there.
  [[nodiscard]] std::string take_client_event_id();

  [[nodiscard]] const std::string& client_id() const { return client_id_; }
  [[nodiscard]] std::uint64_t next_event_number() const { return next_event_number_; }
  [[nodiscard]] const std::vector<HostEvent>& queue() const { return queue_; }

 private:
  void deliver(const EventCallback& callback);

  std::vector<HostEvent> queue_;
  // Built for the callback and not yet handed to it.
  std::deque<UIEvent> undelivered_;
  std::string client_id_;
  std::uint64_t next_event_number_;
  bool delivering_ = false;
};

}  // namespace varkel_editor::host::event_hub
