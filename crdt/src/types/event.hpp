#pragma once
// Delivery of a committed transaction's events to the deep observers.
#include <crdt/event.hpp>
#include <crdt/transaction.hpp>

namespace crdt::detail {

struct TransactionState;

// Builds the events of the transaction and calls the deep observers.
void call_deep_observers(const Transaction& txn, const TransactionState& state);

}  // namespace crdt::detail
