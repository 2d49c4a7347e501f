/*
 * Builds a schema from the registered component factories and answers which storage mode a
 * component type uses. Only modes other than FieldLww are listed, so a type absent from the list,
 * even one no factory knows, is treated as FieldLww.
 */
#include <varkel_core/yrs_map/schema.hpp>

#include <algorithm>

#include <varkel_core/component_registry.hpp>

namespace varkel_core::yrs_map::schema {

YrsSchema schema_from_registry(const component_registry::ComponentRegistry& registry) {
  YrsSchema out;
  for (const auto& factory : registry.factories()) {
    const std::string type(factory->component_type());
    if (const auto mode = factory->yrs_component_mode(); mode != YrsComponentMode::FieldLww) {
      out.component_modes.emplace_back(type, mode);
    }
    if (const auto paths = factory->ref_fields(); !paths.empty()) {
      out.component_ref_fields.emplace_back(type, std::vector<std::string>(paths.begin(), paths.end()));
    }
  }
  return out;
}

YrsComponentMode strategy_for(const YrsSchema& schema, std::string_view component_type) {
  const auto it = std::ranges::find(schema.component_modes, component_type,
                                    [](const auto& entry) -> std::string_view { return entry.first; });
  return it == schema.component_modes.end() ? YrsComponentMode::FieldLww : it->second;
}

bool is_structural_text(const YrsSchema& schema, std::string_view component_type) {
  return strategy_for(schema, component_type) == YrsComponentMode::CrdtText;
}

// Gives the first CrdtText type in list order, which is the registry's order for a schema built
// above. The view points into the schema's own entries, so the schema must outlive it.
std::optional<std::string_view> structural_text_component(const YrsSchema& schema) {
  for (const auto& [type, mode] : schema.component_modes) {
    if (mode == YrsComponentMode::CrdtText) return type;
  }
  return std::nullopt;
}

}  // namespace varkel_core::yrs_map::schema
