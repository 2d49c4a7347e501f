#pragma once
// The two ways a whole-record writer may touch a structural text instance without changing
// its text: writing one box field, and writing the whole record while its blocks equal
// the stored ones. A record whose blocks differ is refused: the text changes only through
// structural text edits.
//
// An instance may carry "legacy_projection_v1", the JSON text of a whole record that older
// readers take the record from. Another user wrote it, so it counts only when it parses to
// an object whose "type" is the component type; anything else is treated as absent.
#include <cstdint>
#include <optional>
#include <string_view>

#include <crdt/map.hpp>
#include <crdt/transaction.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/model_error.hpp>

namespace varkel_core::yrs_map::text {

using varkel_base::json::Json;

// The instance's legacy projection when it is a record of the component type.
[[nodiscard]] std::optional<Json> legacy_projection(const crdt::TransactionView& txn, const crdt::Map& instance,
                                                    std::string_view component_type);

// "type" and "blocks" are no box fields.
[[nodiscard]] ModelResult<> validate_box_field(std::string_view field);

// Mirrors a box field write (value none for a removal) into the legacy projection, when
// the instance has one.
[[nodiscard]] ModelResult<> update_legacy_box_field(crdt::Transaction& txn, crdt::Map instance,
                                                    std::string_view component_type, std::string_view field,
                                                    const Json* value);

// Sets (value given) or removes one box field of the entity's live structural instance,
// and mirrors it into the legacy projection. The name and the "fields" map are checked
// before anything is written.
[[nodiscard]] ModelResult<> write_box_field(crdt::Transaction& txn, const crdt::Map& entities, std::uint64_t entity_id,
                                            std::string_view component_type, std::string_view field,
                                            const Json* value);

// A whole record (an object with a string "type") onto an existing structural instance:
// refused as fenced unless its "blocks" equal the stored ones; then the box fields are
// replaced by the record's and the instance is alive. The content is never changed.
[[nodiscard]] ModelResult<> write_box_fields_if_content_unchanged(crdt::Transaction& txn, crdt::Map instance,
                                                                  const Json& record);

}  // namespace varkel_core::yrs_map::text
