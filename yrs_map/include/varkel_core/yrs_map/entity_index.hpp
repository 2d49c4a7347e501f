#pragma once
// A canonical projection keyed for comparison: entity id -> component type -> record.
// Both levels iterate in ascending order (ids numerically, types by byte order), and every
// command list built from an index follows that order.
#include <cstdint>
#include <map>
#include <string>

#include <varkel_base/json.hpp>

namespace varkel_core::yrs_map::entity_index {

using varkel_base::json::Json;

// Component type -> the whole record, "type" included.
using ComponentMap = std::map<std::string, Json>;
using EntityIndex = std::map<std::uint64_t, ComponentMap>;

// Never fails: an element without an unsigned integer "id" is skipped, a component
// without a string "type" is skipped, and an entity without a "components" array is
// indexed with no components. Later duplicates replace earlier ones.
[[nodiscard]] EntityIndex index(const Json& projection);

}  // namespace varkel_core::yrs_map::entity_index
