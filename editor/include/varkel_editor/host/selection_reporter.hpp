#pragma once
// The selection as the host reports it: "selection" and "selection_update" events built
// from the world, the preview and the camera it is given, and completed with the owning
// plugins' options and screen boxes for the toolbar. It only builds events; whoever asks
// queues them.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/world.hpp>
#include <varkel_renderer/camera.hpp>

namespace varkel_editor::host::selection_reporter {

using varkel_core::entity::EntityId;
using varkel_core::ui_event::UIEvent;

class SelectionReporter {
 public:
  // Everything given must outlive the reporter.
  SelectionReporter(varkel_core::world::VoskWorld& world,
                    const varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds,
                    const varkel_core::plugin_registry::RenderPluginRegistry& descriptors,
                    varkel_core::preview::PreviewState& preview, const varkel_renderer::camera::Camera& camera)
      : world_(world), bounds_(bounds), descriptors_(descriptors), preview_(preview), camera_(camera) {}

  // A "selection" event for the current selection with the reason; none without a selection.
  [[nodiscard]] std::optional<UIEvent> selection_for_current(std::string_view reason);
  // A completed "selection_update" event for the current selection; none without a selection.
  [[nodiscard]] std::optional<UIEvent> selection_update_for_current(std::string_view reason);
  [[nodiscard]] UIEvent build_selection_event(std::span<const EntityId> entities, std::string_view reason);
  // Adds what the application needs to the payload of a "selection" event as it is queued:
  // the owning plugin, options and screen boxes; changes nothing else it finds.
  void augment_selection_event(varkel_base::json::Json& payload);

  // A descriptor asks for the frame to be refreshed for the current selection.
  [[nodiscard]] bool selection_contains_layout_entities() const;

 private:
  varkel_core::world::VoskWorld& world_;
  const varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds_;
  const varkel_core::plugin_registry::RenderPluginRegistry& descriptors_;
  varkel_core::preview::PreviewState& preview_;
  const varkel_renderer::camera::Camera& camera_;
};

// Takes the entities that are gone out of the selection; answers the events that say so:
// the remaining selection with "toolbar_show", or an empty one with "toolbar_hide" (and
// the overlays cleared).
[[nodiscard]] std::vector<UIEvent> drop_despawned(varkel_core::world::VoskWorld& world,
                                                  varkel_core::preview::PreviewState& preview,
                                                  SelectionReporter& reporter);

}  // namespace varkel_editor::host::selection_reporter
