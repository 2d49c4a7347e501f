#pragma once
// A whole record written onto the "fields" map of an instance as changes only: a key
// whose stored value already equals the record's is left alone, a key the record no longer
// carries is deleted. Replacing the map would instead drop another user's concurrent change
// to a different field, and undoing the write would revert it. The local result is that of
// a fresh map holding the record's fields.
#include <initializer_list>
#include <string_view>

#include <crdt/map.hpp>
#include <crdt/transaction.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/model_error.hpp>

namespace varkel_core::yrs_map::record_fields {

// Every member of the record but the skipped keys, into the instance's "fields" map (a new
// one when it has none). All are converted before the first write, so a value the document
// cannot hold leaves the instance as it was.
[[nodiscard]] ModelResult<> write_changed(crdt::Transaction& txn, crdt::Map instance,
                                          const varkel_base::json::Json& record,
                                          std::initializer_list<std::string_view> skipped);

}  // namespace varkel_core::yrs_map::record_fields
