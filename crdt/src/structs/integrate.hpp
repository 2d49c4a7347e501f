#pragma once
// Integration of structs into the store and the type lists: the conflict resolution that
// orders concurrent insertions, splitting, deletion and garbage collection.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "utils/doc_state.hpp"

namespace crdt::detail {

// Places a new item, made by the store's arena, between its left and right neighbours (set
// on the item), resolving conflicts with concurrent insertions, and appends it to the
// store. Its list's position hints are dropped when it brings live countable content.
Item* integrate_item(TransactionState& txn, Item* item);
// A local insertion into a list between two neighbours, either of which may be none, with
// index live countable units before it (which the list's position hints follow).
Item* insert_list_item(TransactionState& txn, Branch* parent, Item* left, Item* right, Content content,
                       std::uint64_t index);
// The block starting at the id, splitting an item that straddles it.
Block* clean_start(TransactionState& txn, Id id);
// Cuts the item offset units in (0 < offset < length); returns the tail.
Item* split_at(TransactionState& txn, Item* item, std::uint64_t offset);
// A local write of a map key: the new current value.
Item* insert_map_item(TransactionState& txn, Branch* parent, const std::string& key, Content content);
// Deletes the item and whatever its type holds. The index of the item's first unit, when
// the caller knows it, keeps the list's position hints; without it they are dropped.
void delete_item(TransactionState& txn, Item* item, std::optional<std::uint64_t> index = std::nullopt);
[[nodiscard]] std::expected<void, Error> apply_update(TransactionState& txn, Update update);
// Orders the deletions and records the state after the transaction.
void seal(TransactionState& txn);
// After seal: collects deleted content and joins neighbouring structs.
void cleanup(TransactionState& txn);

}  // namespace crdt::detail
