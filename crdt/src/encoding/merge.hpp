#pragma once
// Updates combined without a document: several merged into one, or one cut down to what
// lies beyond a state vector.
#include <vector>

#include <crdt/state_vector.hpp>
#include "encoding/update.hpp"

namespace crdt {

// One update holding the structs of all, as Yjs merges them: each range of a client once,
// gaps between a client's structs as skips, collected ranges that meet joined. Where two
// updates hold structs at one clock, the one kept follows Yjs's order of the updates,
// which for a collected range against an item also hangs on the clients merged before.
// The deletions are the union of all.
[[nodiscard]] Update merge_updates(std::vector<Update> updates);

// What of the update lies beyond the state vector: structs that end at or below it go,
// a struct that straddles it keeps its part beyond, leading skips go; deletions stay.
[[nodiscard]] Update diff_update(Update update, const StateVector& since);

// The struct without its first `offset` units (an item then continues its own left part).
void slice_record(StructRecord& record, std::uint64_t offset);

}  // namespace crdt
