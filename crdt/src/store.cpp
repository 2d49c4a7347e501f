/*
 * Holds each client's blocks in a vector sorted by clock and finds a block from an id. A client's
 * state is the end of its last block; find checks the id against it before find_index picks the
 * block. push and insert_after do not check clocks, so callers must keep the order on which the
 * search depends.
 */
#include "store.hpp"

#include <algorithm>

namespace crdt {

Clock StructStore::state(ClientId client) const {
  const auto it = clients_.find(client);
  if (it == clients_.end() || it->second.empty()) return 0;
  const Block& last = *it->second.back();
  return last.id.clock + last.length;
}

StateVector StructStore::state_vector() const {
  StateVector::Clocks clocks;
  for (const auto& [client, list] : clients_) {
    if (!list.empty()) clocks.emplace(client, list.back()->id.clock + list.back()->length);
  }
  return StateVector(std::move(clocks));
}

StructStore::Blocks* StructStore::blocks(ClientId client) {
  const auto it = clients_.find(client);
  return it == clients_.end() ? nullptr : &it->second;
}

const StructStore::Blocks* StructStore::blocks(ClientId client) const {
  const auto it = clients_.find(client);
  return it == clients_.end() ? nullptr : &it->second;
}

std::size_t StructStore::find_index(const Blocks& blocks, Clock clock) {
  // Integration mostly looks up the struct written just before (an item's origin), and
  // clocks grow evenly in most documents: try the last block, then where an even spread
  // puts the clock, before searching.
  const Block& last = *blocks.back();
  if (clock >= last.id.clock) return blocks.size() - 1;
  const double end = static_cast<double>(last.id.clock + last.length);
  // With 101 blocks ending at clock 1000, clock 500 gives index 50. The guess is checked below,
  // since blocks may be spread unevenly.
  const auto guess = static_cast<std::size_t>(static_cast<double>(clock) / end *
                                              static_cast<double>(blocks.size() - 1));
  if (guess < blocks.size()) {
    const Block& block = *blocks[guess];
    if (block.id.clock <= clock && clock < block.id.clock + block.length) return guess;
  }
  const auto after = std::upper_bound(
      blocks.begin(), blocks.end(), clock,
      [](Clock c, const std::unique_ptr<Block>& block) { return c < block->id.clock; });
  // For blocks starting at 0, 8 and 9 and ending at 10, clock 7 guesses index 1 and misses; the
  // first start above 7 is at index 1, so index 0 is returned.
  return static_cast<std::size_t>(after - blocks.begin()) - 1;
}

Block* StructStore::find(Id id) {
  Blocks* list = blocks(id.client);
  if (list == nullptr || list->empty() || id.clock >= state(id.client)) return nullptr;
  return (*list)[find_index(*list, id.clock)].get();
}

void StructStore::push(std::unique_ptr<Block> block) {
  clients_[block->id.client].push_back(std::move(block));
}

void StructStore::insert_after(Blocks& list, std::size_t index, std::unique_ptr<Block> block) {
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(block));
}

void StructStore::replace(Block* old, std::unique_ptr<Block> fresh) {
  Blocks& list = clients_[old->id.client];
  // The assignment destroys `old`, so its clock is read first and the pointer must not be used
  // afterwards.
  list[find_index(list, old->id.clock)] = std::move(fresh);
}

}  // namespace crdt
