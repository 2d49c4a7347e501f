#pragma once
// How frames present themselves to the board: the "frame" record and the frame bounds
// provider it registers, the options the selection toolbar shows for a frame (its own, the
// shape section's and, while its title is edited, the title's text options) and the toolbar's
// edits of fill, border and title colours.
#include <optional>
#include <string_view>

#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_frame {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;

inline constexpr std::string_view kPluginId = "frame";

class FramePluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world,
                                 varkel_core::entity::EntityId entity) const override;
  // {"frame", "shape"} and, while the title is edited, "frameText"; none without a title.
  [[nodiscard]] std::optional<varkel_core::plugin_registry::Json> get_options(
      varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  [[nodiscard]] Capabilities get_capabilities(varkel_core::world::VoskWorld& world,
                                                          varkel_core::entity::EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // Ahead of every provider before it: a frame also carries a rectangle and a polyline.
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
  // The toolbar's keys on every frame among the entities; flat keys win over the nested
  // "fill" and "stroke", colours may be written short (#FFF), and values of the wrong type
  // count as absent.
  void update_selection(varkel_core::world::VoskWorld& world, Entities entities,
                        const varkel_core::plugin_registry::Json& update) const override;
};

}  // namespace varkel_plugin_frame
