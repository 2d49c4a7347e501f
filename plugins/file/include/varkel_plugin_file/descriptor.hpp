#pragma once
// How file cards present themselves to the board: the "file" record, the cards' bounds
// (asked before every provider registered earlier), the selection toolbar's options and its
// fill edits.
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_file::plugin {

class FilePluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "file"; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world,
                                 varkel_core::entity::EntityId entity) const override;
  // "url", "object_key", "fileName", "sizeBytes", "fileType", "fillColor", "fillOpacity".
  [[nodiscard]] std::optional<varkel_base::json::Json> get_options(varkel_core::world::VoskWorld& world,
                                                                   varkel_core::entity::EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
  // "fillColor" ("none" removes the fill; "#RGB", "#RRGGBB", "#RRGGBBAA") and "fillOpacity"
  // in percent, or the same under "fill"; locked cards stay as they are.
  void update_selection(varkel_core::world::VoskWorld& world, Entities entities,
                        const varkel_base::json::Json& update) const override;
};

}  // namespace varkel_plugin_file::plugin
