#pragma once
// What the render host asks of its selection reporter: the selection events it queues. The
// host's own SelectionReporter answers; the host's tests put a recorder in its place.
#include <optional>
#include <span>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/ui_event.hpp>

namespace varkel_renderer::host::selection_events {

using varkel_core::entity::EntityId;
using varkel_core::ui_event::UIEvent;

class SelectionEvents {
 public:
  virtual ~SelectionEvents() = default;
  // A "selection" event for the current selection with the reason; none without a selection.
  [[nodiscard]] virtual std::optional<UIEvent> selection_for_current(std::string_view reason) = 0;
  // A completed "selection_update" event for the current selection; none without a selection.
  [[nodiscard]] virtual std::optional<UIEvent> selection_update_for_current(std::string_view reason) = 0;
  [[nodiscard]] virtual UIEvent build_selection_event(std::span<const EntityId> entities,
                                                      std::string_view reason) = 0;
  // Adds what the application needs to the payload of a "selection" event as it is queued.
  virtual void augment_selection_event(varkel_base::json::Json& payload) = 0;
};

}  // namespace varkel_renderer::host::selection_events
