/*
 * Turns operations on a shared array into work on its branch. An insertion packs the values into
 * contents and hands them to the sequence functions, which also serve deletion and reads. Writes
 * go through the transaction's state, while reads take the branch alone.
 */
#include <crdt/array.hpp>

#include "structs/block.hpp"
#include "types/branch.hpp"
#include "utils/doc_state.hpp"
#include "structs/integrate.hpp"
#include "types/sequence.hpp"
#include <varkel_base/try.hpp>

namespace crdt {

std::optional<Array> SharedType::as_array() const {
  // A type with no kind yet also compares unequal and gives none.
  if (branch_->kind != wire::TypeRef::Array) return std::nullopt;
  return Array(branch_);
}

Array Map::insert_array(Transaction& txn, const std::string& key) {
  Item* item =
      detail::insert_map_item(detail::Access::state(txn), branch_, key, TypeContent(wire::TypeRef::Array));
  return Array(std::get<TypeContent>(item->content).branch());
}

std::expected<void, Error> Array::insert(Transaction& txn, std::uint64_t index, std::vector<Any> values) {
  std::vector<Content> contents;
  AnyContent plain;
  for (auto& value : values) {
    if (auto* bytes = std::get_if<Bytes>(&value.value())) {
      // Ends the run of plain values before the bytes take a content of their own: 1, 2, bytes, 3
      // become three contents, holding 1 and 2, the bytes, and 3. The exchange leaves plain empty
      // for the next run.
      if (!plain.values.empty()) contents.emplace_back(std::exchange(plain, AnyContent{}));
      contents.emplace_back(BinaryContent{*bytes});
    } else {
      plain.values.push_back(std::move(value));
    }
  }
  if (!plain.values.empty()) contents.emplace_back(std::move(plain));
  VARKEL_TRY(detail::list_insert(detail::Access::state(txn), branch_, index, std::move(contents)));
  return {};
}

std::expected<void, Error> Array::remove_range(Transaction& txn, std::uint64_t index, std::uint64_t length) {
  return detail::list_delete(detail::Access::state(txn), branch_, index, length);
}

std::uint64_t Array::length(const TransactionView&) const { return branch_->length; }

std::optional<Value> Array::get(const TransactionView&, std::uint64_t index) const {
  return detail::list_value(*branch_, index);
}

std::vector<Value> Array::to_vector(const TransactionView&) const { return detail::list_values(*branch_); }

}  // namespace crdt
