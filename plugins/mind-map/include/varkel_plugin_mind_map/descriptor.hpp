#pragma once
// How mind-map nodes present themselves to the board: the record factory and bounds
// provider they bring, the options the toolbar shows for a selected node and the edits it
// sends back, and the select tool's resize handles for a selection of nodes.
#include <varkel_base/clock.hpp>
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_mind_map {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;

using varkel_core::entity::EntityId;
using varkel_core::plugin_registry::Json;
using varkel_core::world::VoskWorld;
using varkel_core::components::handles::HandleMode;

// The handle modes of the select tool this kind answers with.
inline constexpr HandleMode kAllHandles = HandleMode::CornersAndEdges;
inline constexpr HandleMode kCornerHandles = HandleMode::CornersOnly;
inline constexpr HandleMode kNoHandles = HandleMode::None;

// The handle mode for a selection: none when it is empty or holds anything but nodes, corner
// handles for one node, all eight for every node of one map, no handles otherwise.
[[nodiscard]] std::optional<HandleMode> handle_mode_for(const VoskWorld& world, std::span<const EntityId> selection);

class MindMapPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  // The clock restarts the caret blink while a label is edited.
  explicit MindMapPluginDescriptor(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] std::string_view id() const override;
  [[nodiscard]] bool owns_entity(VoskWorld& world, EntityId entity) const override;
  // {"mindmap": shape, colour, side, root, direction, auto, connector style; "text": the
  // label's text options with its editing layout, the controls it switches off and its box
  // on the board}.
  [[nodiscard]] std::optional<Json> get_options(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] Capabilities get_capabilities(VoskWorld& world, EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // Ahead of every provider registered before.
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
  // "title", "shape", "branchColor" on every node; "direction", "auto", "connectorStyle" on
  // roots only. Invalid values change nothing; a changed node is resized.
  void update_selection(VoskWorld& world, Entities entities, const Json& update) const override;
  // After a text edit from the toolbar: the labels whose content changed are rebuilt and
  // their nodes resized.
  void reconcile_after_selection_update(VoskWorld& world, Entities entities, std::string_view key) const override;
  [[nodiscard]] bool select_selection_needs_refresh(varkel_core::tools::ToolContext& ctx,
                                                    Entities entities) const override;
  [[nodiscard]] std::optional<HandleMode> select_selection_handle_mode(varkel_core::tools::ToolContext& ctx,
                                                                       Entities entities) const override;
  [[nodiscard]] bool host_selection_needs_frame_refresh(VoskWorld& world, Entities entities) const override;

 private:
  const varkel_base::clock::Clock& clock_;
};

}  // namespace varkel_plugin_mind_map
