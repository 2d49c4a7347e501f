#pragma once
// The icon record "svg.icon": one value in the shared document, read into the icon, its
// transform, box and z index, and written back with only the keys that differ from defaults.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_svg/components.hpp>

namespace varkel_plugin_svg::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::component_registry::YrsComponentMode;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A string of 3, 6 or 8 hexadecimal digits after any number of '#', or an array of 0..1
// floats (a missing entry 1); none for anything else.
[[nodiscard]] std::optional<components::IconColor> read_color(const Json& value);

// "#RRGGBB" in upper case, with "AA" appended when the alpha is below 1; channels clamped.
[[nodiscard]] std::string write_color(const components::IconColor& color);

class SvgIconFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kSvgIconType; }
  [[nodiscard]] YrsComponentMode yrs_component_mode() const override { return YrsComponentMode::Opaque; }
  [[nodiscard]] std::int16_t spawn_priority() const override { return 10; }
  // Fails "Missing icon name" or "Missing atlas url" before anything is inserted; an entity
  // that already has a Transform keeps it.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Removes the icon with its marker, transform, box and z index; absent ones are skipped.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override {
    return add_to_entity(world, entity, record);
  }
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kSvgEntityKind; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kSvgIconType};
  }
};

}  // namespace varkel_plugin_svg::factory
