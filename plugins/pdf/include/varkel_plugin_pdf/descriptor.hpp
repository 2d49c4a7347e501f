#pragma once
// How PDF pages present themselves to the board: the record factory, the bounds of every
// page, the options and capability of the selection toolbar, and paging through a document
// from it, on read-only boards too.
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_plugin_pdf/components.hpp>

namespace varkel_plugin_pdf {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;

using varkel_base::json::Json;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// Defaults throughout, except that a transform edit also records the page's record.
class PdfBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(
      TransformGesture /*gesture*/) const override {
    return ComponentTypes{std::string(components::kPdfPageType)};
  }
};

class PdfPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "pdf"; }
  [[nodiscard]] bool owns_entity(VoskWorld& world, EntityId entity) const override;
  // {"pdf": {the page's record values}}.
  [[nodiscard]] std::optional<Json> get_options(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] Capabilities get_capabilities(VoskWorld& world, EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
  // "pageIndex" and "svgUrl" set on every selected page; other entities are left alone.
  void update_selection(VoskWorld& world, Entities entities, const Json& update) const override;
  // Viewers may page through a document: an update naming "pageIndex" or "svgUrl".
  [[nodiscard]] bool allows_read_only_update(VoskWorld& world, Entities entities, const Json& update) const override;
};

}  // namespace varkel_plugin_pdf
