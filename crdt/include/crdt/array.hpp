#pragma once
// An array: a sequence of values, concurrent insertions ordered as for text.
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include <crdt/any.hpp>
#include <crdt/error.hpp>
#include <crdt/map.hpp>
#include <crdt/transaction.hpp>

namespace crdt {

class Array : public SharedType {
 public:
  explicit Array(Branch* branch) : SharedType(branch) {}

  // Consecutive plain values travel as one item; a byte array is an item of its own.
  [[nodiscard]] std::expected<void, Error> insert(Transaction& txn, std::uint64_t index, std::vector<Any> values);
  [[nodiscard]] std::expected<void, Error> remove_range(Transaction& txn, std::uint64_t index, std::uint64_t length);

  [[nodiscard]] std::uint64_t length(const TransactionView& txn) const;
  [[nodiscard]] std::optional<Value> get(const TransactionView& txn, std::uint64_t index) const;
  [[nodiscard]] std::vector<Value> to_vector(const TransactionView& txn) const;
};

}  // namespace crdt
