#pragma once
// Integration of structs into the store and the type lists: the conflict resolution that
// orders concurrent insertions, splitting, deletion and garbage collection.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "doc_state.hpp"

namespace crdt::detail {

// Places a new item between its left and right neighbours (set on the item), resolving
// conflicts with concurrent insertions, and appends it to the store.
Item* integrate_item(TransactionState& txn, std::unique_ptr<Item> item);
// A local write of a map key: the new current value.
// A local insertion into a list between two neighbours, either of which may be none.
Item* insert_list_item(TransactionState& txn, Branch* parent, Item* left, Item* right, Content content);
// The block starting at the id, splitting an item that straddles it.
Block* clean_start(TransactionState& txn, Id id);
// Cuts the item offset units in (0 < offset < length); returns the tail.
Item* split_at(TransactionState& txn, Item* item, std::uint64_t offset);
Item* insert_map_item(TransactionState& txn, Branch* parent, const std::string& key, Content content);
void delete_item(TransactionState& txn, Item* item);
std::expected<void, Error> apply_update(TransactionState& txn, Update update);
// Orders the deletions and records the state after the transaction.
void seal(TransactionState& txn);
// After seal: collects deleted content and joins neighbouring structs.
void cleanup(TransactionState& txn);

}  // namespace crdt::detail
