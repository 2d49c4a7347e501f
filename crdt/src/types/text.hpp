#pragma once
// Removal of the formatting that a peer's update left redundant.
#include <crdt/text.hpp>

namespace crdt::detail {

struct TransactionState;

// Whether a transaction of a peer's update changed formatted text, so that the redundant
// formatting it may have left is to be removed.
[[nodiscard]] bool needs_formatting_cleanup(const TransactionState& remote);
// Deletes, in `tidy`, formatting made redundant by the remote transaction: duplicates
// between the same characters and, in texts that received formatting, the redundant
// formatting before the first character.
void clean_formatting(TransactionState& remote, TransactionState& tidy);

}  // namespace crdt::detail
