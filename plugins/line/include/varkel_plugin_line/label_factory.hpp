#pragma once
// The "line.label" record: which text entity labels the connector, where along it and whether
// it stays upright. Reading it also fits the connector's gap and puts the text on the line.
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_line/components.hpp>

namespace varkel_plugin_line::label_factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::component_registry::PasteIdMap;
using varkel_core::component_registry::YrsComponentMode;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The record of a label: all five keys.
[[nodiscard]] Json label_record(const components::LineLabel& label);

class LineLabelFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kLineLabelType; }
  [[nodiscard]] YrsComponentMode yrs_component_mode() const override { return YrsComponentMode::Opaque; }
  // Refuses a record without an entity id ("Missing textEntity") or with an id below 2^32
  // ("Invalid textEntity"), writing nothing.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // LineLabel and LineGap go, the line is redrawn whole; the text entity stays.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  // The label's text, only when it is a text box whose parent is this connector: a record
  // naming any other entity must not take that entity along when the connector goes.
  [[nodiscard]] std::vector<EntityId> linked_entities_on_despawn(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<std::string_view> ref_fields() const override { return {"textEntity"}; }
  // False when the label's text was not pasted with it.
  bool remap_pasted_refs(Json& record, const PasteIdMap& paste_ids) const override;
};

}  // namespace varkel_plugin_line::label_factory
