#pragma once
// The run record "text-element.content" is read only: its owners keep their own records and
// rebuild their runs, so runs never reach the shared document or the clipboard by themselves.
#include <string_view>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_plugin_text_element/components.hpp>

namespace varkel_plugin_text_element::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::component_registry::YrsComponentMode;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// "#RRGGBB" (any number of leading '#'), opaque; eight digits keep their first six; anything
// that is not hexadecimal is opaque black.
[[nodiscard]] components::RunColor parse_run_color(std::string_view text);

// The run of a record, with every malformed or missing value at its default.
[[nodiscard]] components::TextContent read_text_content(const Json& record);

// The box a run of the record is given before it is measured.
[[nodiscard]] varkel_core::components::BoundingBox estimated_bounds(const components::TextContent& run);

// Reads the run, its estimated box and its z index ("zIndex", else "z"; layer 1).
class TextContentFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kTextContentType; }
  [[nodiscard]] YrsComponentMode yrs_component_mode() const override { return YrsComponentMode::Opaque; }
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Refused, and with it the registry's set: owners remove runs by despawning or through the
  // world. No writer: the component never becomes a record.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
};

}  // namespace varkel_plugin_text_element::factory
