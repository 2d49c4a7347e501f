#pragma once
// The document's layout at its root: the roots "meta" and "entities", how one component
// record fills an instance map, and the checked read of an "alive" flag.
//
//   "entities": wire id in decimal -> {"alive": bool, "components": type -> instance}
//   instance:   {"alive": bool, "mode": "field_lww" | "opaque" | "crdt_text",
//                "fields": name -> value (field_lww, crdt_text), "value": record (opaque),
//                "content_version": 1 and "content": blocks (crdt_text)}
//   "meta":     settings that arrive with the document; only "schema_version" is read.
//
// Keys are never removed from "entities" or "components": a deleted entity or removed
// component keeps its map with "alive" false.
#include <cstdint>
#include <span>
#include <vector>
#include <string_view>

#include <crdt/map.hpp>
#include <crdt/transaction.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/schema.hpp>
#include <varkel_core/yrs_map/structural_text_writer.hpp>

namespace varkel_core::yrs_map {

using component_mode::YrsComponentMode;

inline constexpr std::string_view kEntitiesRoot = "entities";
inline constexpr std::string_view kMetaRoot = "meta";

// Structural text is written in its structural form from this schema version on.
inline constexpr std::uint64_t kStructuralTextSchemaVersion = 2;

// "meta"."schema_version" as an unsigned integer (saturating past 64 bits). Fails with
// UnexpectedShape when "meta" is missing or the version is not a finite, non-negative,
// integral number.
[[nodiscard]] ModelResult<std::uint64_t> schema_version(const crdt::TransactionView& txn);

// Fills a freshly created instance map from one component record (a JSON object) of the
// type. A structural text record takes its structural form only in a document of schema
// version 2 or more, else it is stored whole under mode "opaque". The first error ends the
// write; what was written before it stays in the transaction.
[[nodiscard]] ModelResult<> write_instance(crdt::Transaction& txn, crdt::Map instance, std::string_view type,
                                           const varkel_base::json::Json& record, const schema::YrsSchema& schema,
                                           const StructuralTextWriter& text);

// The map's "alive" flag; UnexpectedShape when it is missing or not a boolean.
[[nodiscard]] ModelResult<bool> alive_checked(const crdt::TransactionView& txn, const crdt::Map& map);

// {"entities": [entity record, ...]}
[[nodiscard]] varkel_base::json::Json root_json(std::vector<varkel_base::json::Json> entities);
[[nodiscard]] varkel_base::json::Json root_json(std::span<const varkel_base::json::Json> entities);

}  // namespace varkel_core::yrs_map
