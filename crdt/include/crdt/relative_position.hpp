#pragma once
// Positions that stick to content: a relative position names the unit it stays before (or,
// associated before, the unit it stays after), or the end or start of a type, and resolves
// to an index however the content around it changes.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <crdt/error.hpp>
#include <crdt/id.hpp>
#include <crdt/map.hpp>
#include <crdt/transaction.hpp>

namespace crdt {

struct RelativePosition {
  // The type, when no unit is named: a root by name, or the id of the item holding it.
  std::optional<std::string> root_name;
  std::optional<Id> type;
  // The unit the position sticks to.
  std::optional<Id> item;
  // 0 or more: the position sticks to the unit after it; below 0: to the unit before it.
  std::int64_t assoc = 0;
  bool operator==(const RelativePosition&) const = default;
};

struct AbsolutePosition {
  SharedType type;
  std::uint64_t index = 0;
  std::int64_t assoc = 0;
};

// The position at the index (in countable units) of the type. At the end of the type (and
// at its start when associated before) the position names the type itself.
[[nodiscard]] RelativePosition relative_position_from_index(const TransactionView& txn, const SharedType& type,
                                                            std::uint64_t index, std::int64_t assoc = 0);
// The version-1 binary form.
[[nodiscard]] std::vector<std::uint8_t> encode_relative_position(const RelativePosition& position);
[[nodiscard]] std::expected<RelativePosition, Error> decode_relative_position(std::span<const std::uint8_t> bytes);
// None when the named content has not arrived or was collected. A deleted unit resolves to
// where it stood; content restored after deletion is followed.
[[nodiscard]] std::optional<AbsolutePosition> resolve(const TransactionView& txn, const RelativePosition& position);

}  // namespace crdt
