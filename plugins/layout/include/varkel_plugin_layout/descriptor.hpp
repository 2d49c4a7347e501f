#pragma once
// How containers and items present themselves to the board: which entities are containers,
// the two records the kind brings, the options the toolbar shows for a container and for an
// item, the toolbar's changes of both, and the host's questions about snapping, z order,
// selection refresh and despawning. Containers are drawn by the shape kind.
#include <string_view>

#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_layout {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;

inline constexpr std::string_view kPluginId = "layout";

using varkel_core::entity::EntityId;
using varkel_core::plugin_registry::Json;
using varkel_core::world::VoskWorld;

class LayoutPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // A container, or an entity of kind "layout"; items belong to their own kinds.
  [[nodiscard]] bool owns_entity(VoskWorld& world, EntityId entity) const override;
  // {"layout": settings with the sort keys its items offer} and {"layoutItem": its lengths}.
  [[nodiscard]] std::optional<Json> get_options(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] Capabilities get_capabilities(VoskWorld& world, EntityId entity) const override;
  // "layout", then "layout-item".
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // Containers take the settings given; an item its width and height. A container leaves
  // only when the change itself sets a mode that does not lay out.
  void update_selection(VoskWorld& world, Entities entities, const Json& update) const override;
  // One element dragged into, within or out of a container (drag.hpp).
  void select_init_drag_preview(varkel_core::tools::ToolContext& ctx, Entities entities) const override;
  void select_update_drag_preview(varkel_core::tools::ToolContext& ctx) const override;
  void select_clear_drag_preview(varkel_core::tools::ToolContext& ctx) const override;
  [[nodiscard]] std::optional<Json> select_finish_drag(varkel_core::tools::ToolContext& ctx) const override;
  void select_adjust_paste_components(varkel_core::tools::ToolContext& ctx, std::optional<EntityId> target,
                                      std::vector<Json>& records, const Json& paste) const override;
  [[nodiscard]] std::optional<varkel_core::plugin_registry::PasteTarget> select_paste_target(
      varkel_core::tools::ToolContext& ctx, varkel_core::Vec2 point) const override;
  // The items of a container being moved move with it: they are no snap targets.
  [[nodiscard]] bool select_exclude_snap_candidate(varkel_core::tools::ToolContext& ctx, Entities moving,
                                                   EntityId candidate) const override;
  [[nodiscard]] bool select_selection_needs_refresh(varkel_core::tools::ToolContext& ctx,
                                                    Entities entities) const override;
  [[nodiscard]] bool host_blocks_z_nudge(VoskWorld& world, Entities entities) const override;
  [[nodiscard]] bool host_selection_needs_frame_refresh(VoskWorld& world, Entities entities) const override;
  // The containers of the items about to go, each once, to be laid out again afterwards.
  [[nodiscard]] std::vector<EntityId> host_collect_despawn_refresh_targets(VoskWorld& world,
                                                                           Entities entities) const override;
  void host_mark_refresh_targets_dirty(VoskWorld& world, Entities entities) const override;
};

}  // namespace varkel_plugin_layout
