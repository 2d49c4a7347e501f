/*
 * Turns queued host events into UI events, hands them to the application's callback and records
 * committed actions for undo. A flush drains the queue, folds its world commits into one event,
 * appends the result to an undelivered backlog and delivers from the front. The history is touched
 * only after delivery, and a flag shared by flushing and delivery keeps a callback from starting a
 * second flush inside the first.
 */
#include <varkel_editor/host/event_hub.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <utility>

#include <varkel_base/log.hpp>
#include <varkel_core/yrs_map/mutation.hpp>

#include <fmt/format.h>

namespace varkel_editor::host::event_hub {

namespace {

const std::string kLogTarget = "varkel_editor::host::event_hub";

}  // namespace

std::string client_id_at(double now_ms) {
  // Milliseconds become whole nanoseconds written in hex: 1.0 ms gives 1000000, so "f4240".
  const double nanos = std::floor(now_ms * 1e6);
  // The negated test also catches NaN, which a plain nanos <= 0.0 would let through to the cast.
  if (!(nanos > 0.0)) return "0";
  // 2^64 ns lies past the year 2500; a clock beyond it saturates.
  const auto value = nanos >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                      : static_cast<std::uint64_t>(nanos);
  return fmt::format("{:x}", value);
}

void EventHub::flush(const Json& selection_ids, History& history, bool replaying, const EventCallback& callback) {
  // A flush made from inside the callback does nothing, so events queued meanwhile wait in queue_
  // for a later flush.
  if (delivering_) return;

  std::vector<UIEvent> outgoing;
  std::optional<history_action::HistoryEntry> recorded;
  if (!queue_.empty()) {
    history_action::HistoryEntry merged;
    std::optional<UIEvent> preview;
    for (HostEvent& event : std::exchange(queue_, {})) {
      if (auto* commit = std::get_if<host_event::WorldCommit>(&event.value)) {
        std::ranges::move(commit->actions, std::back_inserter(merged));
      } else if (std::holds_alternative<host_event::Preview>(event.value)) {
        // Each preview overwrites the one before, so a flush sends at most the latest.
        preview = host_event::to_ui_event(std::move(event));
      } else {
        outgoing.push_back(host_event::to_ui_event(std::move(event)));
      }
    }

    if (!merged.empty()) {
      const std::string client_event_id = take_client_event_id();

      // One action without ops drops the "ops" key from the whole payload, so a partial list never
      // stands beside the full "actions".
      const bool all_have_ops = std::ranges::all_of(merged, [](const auto& action) { return action.ops.has_value(); });
      Json actions = Json::array();
      Json ops = Json::array();
      for (const history_action::HistoryAction& action : merged) {
        actions.push_back(history_action::to_wire_json(action));
        if (!all_have_ops) continue;
        for (const auto& op : *action.ops) ops.push_back(varkel_core::yrs_map::mutation::to_json(op));
      }
      Json payload = Json::object();
      payload["actions"] = std::move(actions);
      payload["client_event_id"] = client_event_id;
      payload["history_selection_before"] = selection_ids;
      payload["history_selection_after"] = selection_ids;
      if (all_have_ops) payload["ops"] = std::move(ops);
      // The commit goes ahead of this flush's other events, whatever its place in the queue; the
      // preview goes last.
      outgoing.insert(outgoing.begin(), UIEvent{"world_commit", std::move(payload)});
      recorded = std::move(merged);
    }
    if (preview) outgoing.push_back(std::move(*preview));
  }

  std::ranges::move(outgoing, std::back_inserter(undelivered_));
  if (callback) {
    deliver(callback);
  } else {
    // With no callback the backlog is dropped too, yet the merged actions still reach the history
    // below.
    undelivered_.clear();
  }

  if (!recorded || replaying) return;
  history.undo_stack.push_back(std::move(*recorded));
  // A redo pushes without trimming, so the stack may stand above the limit here.
  while (history.undo_stack.size() > kMaxUndoEntries) history.undo_stack.pop_front();
  // A new commit makes the undone entries unreachable; replaying returns earlier so that it leaves
  // both stacks alone.
  history.redo_stack.clear();
}

std::string EventHub::take_client_event_id() {
  std::string id = fmt::format("{}:{}", client_id_, next_event_number_);
  // The counter stops at its maximum instead of wrapping to 0.
  if (next_event_number_ != std::numeric_limits<std::uint64_t>::max()) ++next_event_number_;
  return id;
}

void EventHub::deliver(const EventCallback& callback) {
  delivering_ = true;
  while (!undelivered_.empty()) {
    UIEvent event = std::move(undelivered_.front());
    undelivered_.pop_front();
    // The callback is the application's: whatever it throws must not leave the queue
    // stuck, and the event it threw on is not offered again.
    try {
      callback(std::move(event));
    } catch (const std::exception& error) {
      varkel_base::log::logger(kLogTarget)->error("The host event callback failed: {}", error.what());
      // Events behind the failed one stay in undelivered_ and go out first at the next flush that
      // has a callback.
      break;
    } catch (...) {
      varkel_base::log::logger(kLogTarget)->error("The host event callback failed");
      break;
    }
  }
  delivering_ = false;
}

}  // namespace varkel_editor::host::event_hub
