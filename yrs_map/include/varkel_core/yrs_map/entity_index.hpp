#pragma once
// A projection of the shared document keyed for comparison: entity id -> component type ->
// record. Both levels iterate in ascending order (ids numerically, types by byte order), and
// every command list built from an index follows that order.
//
// Two builders: the lenient one for what the document's readers projected (it never fails,
// skipping what it cannot key), the strict one for a canonical projection, which must be
// exact to be rolled back (it refuses anything it would otherwise skip or merge).
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>

#include <varkel_base/json.hpp>

namespace varkel_core::yrs_map::entity_index {

using varkel_base::json::Json;

// Component type -> the whole record, "type" included.
using ComponentMap = std::map<std::string, Json, std::less<>>;
using EntityIndex = std::map<std::uint64_t, ComponentMap>;

// The projected entities, each {"id": ..., "components": [...]}. An element without an
// unsigned integer "id" is skipped, a component without a string "type" is skipped, and an
// entity without a "components" array is indexed with no components. Later duplicates
// replace earlier ones.
[[nodiscard]] EntityIndex index_entities(std::span<const Json> entities);
// The same for a whole projection, {"entities": [...]}; empty without that array.
[[nodiscard]] EntityIndex index(const Json& projection);

struct IndexError {
  enum class Kind : std::uint8_t {
    NoEntitiesArray,
    UnsafeEntityId,     // an "id" that is not an unsigned integer
    NoGeneration,       // entity: an id below 2^32
    NoComponentsArray,  // entity
    UntypedComponent,   // entity
    DuplicateComponent, // entity, component
    DuplicateEntity,    // entity
  };
  Kind kind = Kind::NoEntitiesArray;
  std::uint64_t entity = 0;
  std::string component;
  friend bool operator==(const IndexError&, const IndexError&) = default;
};

// "canonical entity 4294967297 has duplicate component z_index" and the like.
[[nodiscard]] std::string message(const IndexError& error);

// A canonical projection, {"entities": [...]}, where every entity has a generation and a
// components array of typed records, and no id or type appears twice.
[[nodiscard]] std::expected<EntityIndex, IndexError> index_strict(const Json& projection);

}  // namespace varkel_core::yrs_map::entity_index
