/*
 * Encodes what a document holds beyond a given state and carries a write transaction from its
 * opening to its commit. Both encoders send structs through write_structs and then a delete set; a
 * full state also merges in the content still pending. Commit runs in a fixed order: formatting
 * cleanup, sealing, early observers, collection, then the deep and final observers. Readers are
 * counted on the document and a writer sets its writing flag, and the state of a finished
 * transaction is kept there for the next one.
 */
#include <crdt/transaction.hpp>

#include <algorithm>

#include "utils/doc_state.hpp"
#include "structs/integrate.hpp"
#include "encoding/merge.hpp"
#include "types/event.hpp"
#include "types/text.hpp"
#include <varkel_base/try.hpp>

namespace crdt {

namespace {

// The offset counts clock units to skip at the front of the block and must stay below its length,
// since the remaining length is an unsigned subtraction.
void write_block(lib0::Encoder& encoder, const Block& block, std::uint64_t offset) {
  if (block.kind == Block::Kind::Gc) {
    encoder.write_u8(static_cast<std::uint8_t>(wire::ContentRef::Gc));
    encoder.write_var_uint(block.length - offset);
    return;
  }
  const auto& item = static_cast<const Item&>(block);
  // Written from an offset, the item continues the part before it.
  const std::optional<Id> origin = offset > 0 ? std::optional<Id>(Id{item.client(), item.clock + offset - 1}) : item.origin().optional();
  write_item_header(encoder, ItemHeader{origin, item.right_origin().optional(), item.parent_sub() != nullptr},
                    content_ref(item.content));
  // The parent is written only when neither neighbour is named, as a reader can otherwise take it
  // from the neighbour. A block written from an offset has an origin, so it never names its
  // parent.
  if (!origin && !item.right_origin()) {
    const Branch& parent = *item.parent;
    if (parent.root_name()) {
      encoder.write_var_uint(wire::kParentIsRootName);
      encoder.write_string(*parent.root_name());
    } else {
      encoder.write_var_uint(wire::kParentIsItem);
      encoder.write_var_uint(parent.item_id()->client);
      encoder.write_var_uint(parent.item_id()->clock);
    }
    if (item.parent_sub()) encoder.write_string(*item.parent_sub());
  }
  write_content(encoder, item.content, offset);
}

constexpr std::size_t kPrefetchAhead = 8;

// Touches a whole Item's worth of cache lines even when the block is a smaller one: a prefetch is
// only a hint and does not fault on an address past the block.
void prefetch_block(const Block* block) {
  const auto* bytes = reinterpret_cast<const char*>(block);
  for (std::size_t line = 0; line < sizeof(Item); line += 64) __builtin_prefetch(bytes + line);
}

// Every struct beyond the state vector, clients in descending order.
void write_structs(lib0::Encoder& encoder, const StructStore& store, const StateVector& since) {
  std::vector<std::pair<ClientId, Clock>> targets;
  for (const auto& [client, blocks] : store.clients()) {
    if (blocks.empty()) continue;
    const Clock from = since.get(client);
    // Clients with nothing new are dropped here rather than in the writing loop, because the
    // number of clients goes out before the first of them.
    if (store.state(client) > from) targets.emplace_back(client, from);
  }
  std::sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  encoder.write_var_uint(targets.size());
  for (const auto& [client, from] : targets) {
    const auto& blocks = *store.blocks(client);
    // The store may begin later than the clock asked for: from 0 with a first block at 5 starts at
    // 5, which is also the clock written in the header.
    const Clock clock = std::max(from, blocks.front()->id().clock);
    const std::size_t start = blocks.find_index(clock);
    encoder.write_var_uint(blocks.size() - start);
    encoder.write_var_uint(client);
    encoder.write_var_uint(clock);
    // Only the first block can be cut. With a start clock of 12 and a block beginning at 10 the
    // offset is 2, and its origin becomes clock 11 of the same client.
    write_block(encoder, *blocks[start], clock - blocks[start]->id().clock);
    for (std::size_t i = start + 1; i < blocks.size(); ++i) {
      // The blocks lie scattered over the heap and each is read once: ask for the ones
      // ahead while this one is written, so that encoding does not wait on each in turn.
      if (i + kPrefetchAhead < blocks.size()) prefetch_block(blocks[i + kPrefetchAhead]);
      write_block(encoder, *blocks[i], 0);
    }
  }
}

// Joins neighbouring deleted blocks into one range, the inner loop moving i past them: deleted
// blocks of lengths 2 and 3 from clock 10 give a single range of length 5.
DeleteSet deleted_in_store(const StructStore& store) {
  DeleteSet out;
  for (const auto& [client, blocks] : store.clients()) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (!blocks[i]->is_deleted()) continue;
      const Clock clock = blocks[i]->id().clock;
      Clock length = blocks[i]->length;
      while (i + 1 < blocks.size() && blocks[i + 1]->is_deleted()) length += blocks[++i]->length;
      out.add(client, clock, length);
    }
  }
  return out;
}

}  // namespace

StateVector TransactionView::state_vector() const { return doc_->store.state_vector(); }

std::vector<std::uint8_t> TransactionView::encode_state_vector() const { return state_vector().encode(); }

std::vector<std::uint8_t> TransactionView::encode_state_as_update(const StateVector& since) const {
  lib0::Encoder encoder;
  write_structs(encoder, doc_->store, since);
  deleted_in_store(doc_->store).write(encoder);
  const detail::Pending& pending = doc_->pending;
  if (pending.empty()) return encoder.take();
  // Content that waits for its dependencies travels too, so that a peer syncing from this
  // document can integrate it when it has them.
  std::vector<Update> parts;
  // The bytes just written are decoded again so that they can be merged as an update; value()
  // throws should that ever fail.
  parts.push_back(decode_update(encoder.bytes()).value());
  if (!pending.delete_set.empty()) parts.push_back(Update{{}, {}, pending.delete_set});
  // Pending structs are cut to what the peer lacks, while the pending deletions above go out
  // whole.
  if (!pending.structs.empty()) parts.push_back(diff_update(Update{pending.structs, pending.parents, {}}, since));
  return encode_update(merge_updates(std::move(parts)));
}

std::expected<std::vector<std::uint8_t>, Error> TransactionView::encode_state_as_update(
    std::span<const std::uint8_t> encoded_since) const {
  return encode_state_as_update(VARKEL_TRY(StateVector::decode(encoded_since)));
}

bool TransactionView::has_pending() const { return !doc_->pending.empty(); }

ReadTransaction::ReadTransaction(detail::DocState* doc) : TransactionView(doc) { ++doc_->readers; }

// The count passes to the new object with the pointer; the emptied one skips its decrement, so one
// reader is counted once.
ReadTransaction::ReadTransaction(ReadTransaction&& other) noexcept : TransactionView(other.doc_) {
  other.doc_ = nullptr;
}

ReadTransaction::~ReadTransaction() {
  if (doc_ != nullptr) --doc_->readers;
}

// Takes over the spare state if the document has one. The clocks are copied before any change is
// made, as encode_update later measures what is new against them.
Transaction::Transaction(detail::DocState* doc, Origin origin)
    : TransactionView(doc),
      state_(doc->spare_transaction ? std::move(doc->spare_transaction) : std::make_unique<detail::TransactionState>()) {
  doc->writing = true;
  state_->doc = doc;
  state_->origin = std::move(origin);
  state_->before_state = doc->store.state_vector();
}

Transaction::Transaction(Transaction&& other) noexcept
    : TransactionView(other.doc_), state_(std::move(other.state_)) {}

// Commits if the caller did not. A moved-from transaction has no state left, so it neither commits
// nor hands anything back.
Transaction::~Transaction() {
  commit();
  if (!state_) return;
  state_->reset();
  doc_->spare_transaction = std::move(state_);
}

std::expected<void, Error> Transaction::apply_update(std::span<const std::uint8_t> update) {
  return detail::apply_update(*state_, VARKEL_TRY(decode_update(update)));
}

void Transaction::commit() {
  if (!state_ || state_->committed) return;
  // Formatting that a peer's update made redundant is removed in a transaction of its own,
  // which commits after this one; its deletions are made before this one collects.
  std::optional<Transaction> tidy;
  if (detail::needs_formatting_cleanup(*state_)) {
    // Opening this sets the writing flag again and records its own starting clocks. It commits
    // when it goes out of scope, after the observers of this transaction have run.
    tidy.emplace(doc_, Origin{});
    detail::clean_formatting(*state_, detail::Access::state(*tidy));
  }
  detail::seal(*state_);
  const detail::Observers* observed = doc_->observers.get();
  // Before collection, so that these observers can still protect deleted content.
  if (observed != nullptr && !observed->before_cleanup.empty()) {
    // The shared pointers are copied, so an observer that unsubscribes itself or another neither
    // breaks the loop nor destroys a function still running.
    std::vector<std::shared_ptr<detail::AfterTransaction>> early;
    for (const auto& [id, observer] : observed->before_cleanup) early.push_back(observer);
    for (const auto& observer : early) (*observer)(*this);
  }
  detail::cleanup(*state_);
  state_->committed = true;
  // Released before the remaining observers are called, unless the tidying transaction is still
  // open and holds the document.
  doc_->writing = tidy.has_value();
  if (observed == nullptr) return;
  if (!observed->deep.empty()) detail::call_deep_observers(*this, *state_);
  // A copy: observers may subscribe or unsubscribe while they run.
  std::vector<std::shared_ptr<detail::AfterTransaction>> observers;
  for (const auto& [id, observer] : observed->after_transaction) observers.push_back(observer);
  for (const auto& observer : observers) (*observer)(*this);
}

const Origin& Transaction::origin() const { return state_->origin; }
bool Transaction::is_local() const { return state_->local; }
const StateVector& Transaction::before_state() const { return state_->before_state; }
const StateVector& Transaction::after_state() const { return state_->after_state; }
const DeleteSet& Transaction::delete_set() const { return state_->delete_set; }

// Returns no bytes at all, rather than an encoded empty update, when no clock moved and nothing
// was deleted. Otherwise the structs are read from the store, starting at before_state.
std::vector<std::uint8_t> Transaction::encode_update() const {
  if (state_->delete_set.empty() && state_->before_state == state_->after_state) return {};
  lib0::Encoder encoder;
  write_structs(encoder, doc_->store, state_->before_state);
  state_->delete_set.write(encoder);
  return encoder.take();
}

}  // namespace crdt
