#pragma once
// The per-board table of how each component type is stored in the shared document and
// where its records hold entity references.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_core/component_mode.hpp>

namespace varkel_core::component_registry {
class ComponentRegistry;
}

namespace varkel_core::yrs_map::schema {

using component_mode::YrsComponentMode;

// Plain data, immutable once built; each replica holds its own copy. Entries keep the
// registry's order, so the first structural text type is the first one registered.
struct YrsSchema {
  // Only types whose mode is not "field_lww".
  std::vector<std::pair<std::string, YrsComponentMode>> component_modes;
  // Only types with at least one reference field path.
  std::vector<std::pair<std::string, std::vector<std::string>>> component_ref_fields;
};

// Every registered factory's mode and reference paths, in registration order.
[[nodiscard]] YrsSchema schema_from_registry(const component_registry::ComponentRegistry& registry);

// "field_lww" for a type without an entry.
[[nodiscard]] YrsComponentMode strategy_for(const YrsSchema& schema, std::string_view component_type);
[[nodiscard]] bool is_structural_text(const YrsSchema& schema, std::string_view component_type);
[[nodiscard]] std::optional<std::string_view> structural_text_component(const YrsSchema& schema);

}  // namespace varkel_core::yrs_map::schema
