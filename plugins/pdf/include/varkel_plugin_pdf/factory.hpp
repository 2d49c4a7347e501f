#pragma once
// The page record "pdf.page": read into the page source with its transform, box and z index,
// and written back with every page key.
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_pdf/components.hpp>

namespace varkel_plugin_pdf::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class PdfPageFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kPdfPageType; }
  // Fails "Missing svgUrl" before anything changes; a page that stands already keeps its
  // Transform, so a record applied to it never moves it.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override {
    return add_to_entity(world, entity, record);
  }
  // The page source with its marker, transform, box and z index; the entity type stays.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kPdfEntityKind; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kPdfPageType};
  }
};

}  // namespace varkel_plugin_pdf::factory
