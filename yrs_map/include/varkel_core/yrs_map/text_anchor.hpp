#pragma once
// Positions in structural text that survive concurrent edits. A local point names a block
// by index and an offset inside its text in UTF-16 units; its anchored form holds sticky
// indexes (version-1 encoded) of the block's place in the content fragment and of the
// offset inside the block's text, resolved again only when an intent is applied.
#include <cstdint>
#include <utility>
#include <vector>

#include <crdt/relative_position.hpp>
#include <crdt/transaction.hpp>
#include <crdt/xml.hpp>

#include <varkel_core/yrs_map/model_error.hpp>

namespace varkel_core::yrs_map::text_anchor {

struct LocalTextPoint {
  std::uint32_t block = 0;
  std::uint32_t offset = 0;  // UTF-16 units into the block's text
  std::uint8_t bias = 1;     // 1: sticks to the character after it, 0: to the one before
  friend bool operator==(const LocalTextPoint&, const LocalTextPoint&) = default;
};

struct LocalTextSelection {
  LocalTextPoint anchor;
  LocalTextPoint head;
  friend bool operator==(const LocalTextSelection&, const LocalTextSelection&) = default;
};

struct RelativeTextPoint {
  std::vector<std::uint8_t> block;   // sticky index of the block in the fragment, associated after
  std::vector<std::uint8_t> offset;  // sticky index inside the block's text, associated by the bias
  friend bool operator==(const RelativeTextPoint&, const RelativeTextPoint&) = default;
};

struct RelativeTextSelection {
  RelativeTextPoint anchor;
  RelativeTextPoint head;
  friend bool operator==(const RelativeTextSelection&, const RelativeTextSelection&) = default;
};

// The encoded sticky index of the block's place in the fragment; unresolvable for an index
// not below the number of blocks.
[[nodiscard]] ModelResult<std::vector<std::uint8_t>> block_anchor(const crdt::TransactionView& txn,
                                                                  const crdt::XmlFragment& content,
                                                                  std::uint32_t index);

// Unresolvable when the block does not exist or the offset lies beyond its text.
[[nodiscard]] ModelResult<RelativeTextPoint> local_to_relative(const crdt::TransactionView& txn,
                                                               const crdt::XmlFragment& content,
                                                               const LocalTextPoint& point);
[[nodiscard]] ModelResult<RelativeTextSelection> selection_to_relative(const crdt::TransactionView& txn,
                                                                       const crdt::XmlFragment& content,
                                                                       const LocalTextSelection& selection);

// A malformed anchor is unresolvable.
[[nodiscard]] ModelResult<crdt::RelativePosition> decode_anchor(const std::vector<std::uint8_t>& bytes);

// The block the anchor now stands at, clamped to the last block.
[[nodiscard]] ModelResult<std::uint32_t> resolve_block(const crdt::TransactionView& txn,
                                                       const crdt::XmlFragment& content,
                                                       const std::vector<std::uint8_t>& anchor);
// An offset whose character left the block (deleted or moved with its block) lands at the
// block's start when the point sticks before, else at its end.
[[nodiscard]] ModelResult<LocalTextPoint> resolve_point(const crdt::TransactionView& txn,
                                                        const crdt::XmlFragment& content,
                                                        const RelativeTextPoint& point);
// Both ends resolved, start first.
[[nodiscard]] ModelResult<std::pair<LocalTextPoint, LocalTextPoint>> normalize_range(
    const crdt::TransactionView& txn, const crdt::XmlFragment& content, const RelativeTextSelection& selection);

}  // namespace varkel_core::yrs_map::text_anchor
