/*
 * Turns block and offset pairs into encoded relative positions, which keep their place while the
 * document is edited, and back into current indexes. A point is stored as two anchors, one for the
 * block in the content and one for the place in its text, and they are resolved in that order.
 * Making an anchor is strict about ranges, while resolving clamps a point to what is there now.
 */
#include <varkel_core/yrs_map/text_anchor.hpp>

#include <algorithm>
#include <tuple>

#include <varkel_base/try.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>

namespace varkel_core::yrs_map::text_anchor {

namespace {

ModelError unresolved() { return ModelError::of(ModelError::Kind::UnresolvedTextPosition); }

}  // namespace

ModelResult<std::vector<std::uint8_t>> block_anchor(const crdt::TransactionView& txn,
                                                    const crdt::XmlFragment& content, std::uint32_t index) {
  // An anchor needs a block to hold on to, so an index equal to the length is refused.
  if (index >= content.length(txn)) return std::unexpected(unresolved());
  return crdt::encode_relative_position(crdt::relative_position_from_index(txn, content, index, 0));
}

ModelResult<RelativeTextPoint> local_to_relative(const crdt::TransactionView& txn, const crdt::XmlFragment& content,
                                                 const LocalTextPoint& point) {
  if (point.block >= content.length(txn)) return std::unexpected(unresolved());
  const auto located = VARKEL_TRY(text::block_at(txn, content, point.block));
  // An offset equal to the length is valid: it is the end of the text.
  if (point.offset > located.text.length(txn)) return std::unexpected(unresolved());
  // Bias 1 ties the point to what follows it (0), other values to what precedes it (-1).
  // resolve_point maps these back to 1 and 0.
  const std::int64_t assoc = point.bias == 1 ? 0 : -1;
  return RelativeTextPoint{
      VARKEL_TRY(block_anchor(txn, content, point.block)),
      crdt::encode_relative_position(crdt::relative_position_from_index(txn, located.text, point.offset, assoc))};
}

ModelResult<RelativeTextSelection> selection_to_relative(const crdt::TransactionView& txn,
                                                         const crdt::XmlFragment& content,
                                                         const LocalTextSelection& selection) {
  auto anchor = VARKEL_TRY(local_to_relative(txn, content, selection.anchor));
  auto head = VARKEL_TRY(local_to_relative(txn, content, selection.head));
  return RelativeTextSelection{std::move(anchor), std::move(head)};
}

// Bytes that do not decode give the same error as a position that cannot be found.
ModelResult<crdt::RelativePosition> decode_anchor(const std::vector<std::uint8_t>& bytes) {
  auto position = crdt::decode_relative_position(bytes);
  if (!position) return std::unexpected(unresolved());
  return std::move(*position);
}

ModelResult<std::uint32_t> resolve_block(const crdt::TransactionView& txn, const crdt::XmlFragment& content,
                                         const std::vector<std::uint8_t>& anchor) {
  const auto position = VARKEL_TRY(decode_anchor(anchor));
  const std::uint64_t count = content.length(txn);
  const auto resolved = crdt::resolve(txn, position);
  // Empty content is ruled out before count - 1 below, which would wrap around. The type check
  // refuses an anchor made for another fragment.
  if (count == 0 || !resolved || !(resolved->type == content)) return std::unexpected(unresolved());
  // An index past the last block moves to it: with 3 blocks, 3 becomes 2.
  return static_cast<std::uint32_t>(std::min(resolved->index, count - 1));
}

ModelResult<LocalTextPoint> resolve_point(const crdt::TransactionView& txn, const crdt::XmlFragment& content,
                                          const RelativeTextPoint& point) {
  const std::uint32_t block = VARKEL_TRY(resolve_block(txn, content, point.block));
  const auto located = VARKEL_TRY(text::block_at(txn, content, block));
  const auto position = VARKEL_TRY(decode_anchor(point.offset));
  const bool after = position.assoc >= 0;
  const std::uint64_t length = located.text.length(txn);
  const auto resolved = crdt::resolve(txn, position);
  // Stands when the offset anchor does not lead into this block's text, for example because the
  // block anchor now resolves to a neighbour: the end for bias 1, else the start.
  std::uint64_t offset = after ? length : 0;
  if (resolved && resolved->type == located.text) offset = std::min(resolved->index, length);
  return LocalTextPoint{block, static_cast<std::uint32_t>(offset), static_cast<std::uint8_t>(after ? 1 : 0)};
}

ModelResult<std::pair<LocalTextPoint, LocalTextPoint>> normalize_range(const crdt::TransactionView& txn,
                                                                       const crdt::XmlFragment& content,
                                                                       const RelativeTextSelection& selection) {
  const LocalTextPoint anchor = VARKEL_TRY(resolve_point(txn, content, selection.anchor));
  const LocalTextPoint head = VARKEL_TRY(resolve_point(txn, content, selection.head));
  // Blocks are compared before offsets, so (1, 7) comes before (2, 0). Equal points stay in
  // anchor, head order, and each point keeps its own bias.
  if (std::tie(head.block, head.offset) < std::tie(anchor.block, anchor.offset)) return std::pair{head, anchor};
  return std::pair{anchor, head};
}

}  // namespace varkel_core::yrs_map::text_anchor
