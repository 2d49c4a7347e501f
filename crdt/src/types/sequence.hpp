#pragma once
// Lists of items as sequences: positions counted in countable units of live content,
// insertion between neighbours, deletion of ranges, and the values the units hold.
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "structs/content.hpp"
#include "utils/doc_state.hpp"
#include <crdt/error.hpp>
#include <crdt/map.hpp>

namespace crdt::detail {

// The values of an item's units in order (none for deleted and formatting content).
[[nodiscard]] std::vector<Value> content_values(const Content& content);

// The live countable item whose last unit is the one before the index, split so that it
// ends there; none for index 0. The lookup leaves a hint behind.
Item* item_before(TransactionState& txn, Branch* list, std::uint64_t index);
// Inserts the contents one after another at the index, after the live unit before it.
[[nodiscard]] std::expected<std::vector<Item*>, Error> list_insert(TransactionState& txn, Branch* list,
                                                                   std::uint64_t index, std::vector<Content> contents);
[[nodiscard]] std::expected<void, Error> list_delete(TransactionState& txn, Branch* list, std::uint64_t index,
                                                     std::uint64_t length);
// The value of the index-th live countable unit.
[[nodiscard]] std::optional<Value> list_value(const Branch& list, std::uint64_t index);
// The values of the live countable units.
[[nodiscard]] std::vector<Value> list_values(const Branch& list);

}  // namespace crdt::detail
