#pragma once
// The "layout" record of a container and the "layout-item" record of an item: read, written,
// added and removed; the JSON form of a length; the container's place behind everything; and
// the JSON form of a world command for history actions.
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_plugin_layout/components.hpp>

namespace varkel_plugin_layout::factory {

using components::LayoutContainer;
using components::LayoutItem;
using components::LayoutLength;
using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::component_registry::PasteIdMap;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr std::int32_t kContainerZ = -1000000;

// Missing or mistyped values take their defaults; nothing fails.
[[nodiscard]] LayoutContainer parse_layout_container(const Json& record);
[[nodiscard]] Json container_to_json(const LayoutContainer& container);
// An item without a readable "container" points at the entity being read.
[[nodiscard]] LayoutItem parse_layout_item(const Json& record, EntityId entity);
[[nodiscard]] Json item_to_json(const LayoutItem& item);
[[nodiscard]] Json layout_length_to_json(const LayoutLength& length);
// A bare number is a length in world units; anything that is not a length object is Auto.
[[nodiscard]] LayoutLength parse_layout_length(const Json* value);
// Value -1000000 on the normal layer, written only when it differs.
void ensure_layout_z_index(VoskWorld& world, EntityId container);
// The command's JSON form for a history action.
[[nodiscard]] Json serialize_command(const varkel_core::world_command::WorldCommand& command);

class LayoutComponentFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kLayoutType; }
  [[nodiscard]] bool accepts_z_index_injection() const override { return false; }
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // The settings and the text suppressor go; the kind, marker and depth stay.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kLayoutKind; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{"entity_type", "disable-shape-text", components::kLayoutType, "shape"};
  }
};

class LayoutItemComponentFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kLayoutItemType; }
  [[nodiscard]] bool accepts_z_index_injection() const override { return false; }
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<std::string_view> ref_fields() const override { return {"container"}; }
  // A container that was pasted along is the new one; any other stays.
  bool remap_pasted_refs(Json& record, const PasteIdMap& paste_ids) const override;
};

}  // namespace varkel_plugin_layout::factory
