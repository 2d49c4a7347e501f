#pragma once
// The selection as the render host reports it to the application.
#include <span>
#include <string_view>

#include <varkel_core/entity.hpp>
#include <varkel_core/ui_event.hpp>

namespace varkel_renderer::host {
class RenderHost;
}

namespace varkel_renderer::host::selection_events {

using varkel_core::entity::EntityId;
using varkel_core::ui_event::UIEvent;

class SelectionEvents {
 public:
  virtual ~SelectionEvents() = default;
  // A "selection" event for the current selection, with the reason.
  virtual void emit_selection_event_for_current(RenderHost& host, std::string_view reason) = 0;
  // A "selection_update" event for the current selection, with the reason.
  virtual void emit_selection_update_for_current(RenderHost& host, std::string_view reason) = 0;
  [[nodiscard]] virtual UIEvent build_selection_event(RenderHost& host, std::span<const EntityId> entities,
                                                      std::string_view reason) = 0;
  // Adds what the application needs to a "selection" event as it is emitted.
  virtual void augment_selection_event(RenderHost& host, UIEvent& event) = 0;
};

}  // namespace varkel_renderer::host::selection_events
