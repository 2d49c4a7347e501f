#include "structs/store.hpp"

#include <algorithm>

namespace crdt {

std::size_t BlockList::find_index(Clock clock) const {
  // Integration mostly looks up the struct written just before (an item's origin), and
  // clocks grow evenly in most documents: try the last block, then where an even spread
  // puts the clock, before searching.
  const std::size_t last = clocks_.size() - 1;
  if (clock >= clocks_[last]) return last;
  const Block& tail = *blocks_[last];
  const double end = static_cast<double>(tail.id.clock + tail.length);
  const auto guess = static_cast<std::size_t>(static_cast<double>(clock) / end * static_cast<double>(last));
  if (guess < last && clocks_[guess] <= clock && clock < clocks_[guess + 1]) return guess;
  // The last block starting at or before the clock. Branch-free: where the clock falls
  // is unpredictable, and mispredicted branches cost more than the comparisons.
  const Clock* base = clocks_.data();
  for (std::size_t n = clocks_.size(); n > 1;) {
    const std::size_t half = n / 2;
    base = base[half] <= clock ? base + half : base;
    n -= half;
  }
  return static_cast<std::size_t>(base - clocks_.data());
}

BlockList& BlockList::operator=(BlockList&& other) noexcept {
  if (this != &other) {
    destroy();
    blocks_ = std::move(other.blocks_);
    clocks_ = std::move(other.clocks_);
  }
  return *this;
}

BlockList::~BlockList() { destroy(); }

void BlockList::destroy() {
  for (Block* block : blocks_) delete block;
  blocks_.clear();
  clocks_.clear();
}

void BlockList::push_back(std::unique_ptr<Block> block) {
  clocks_.push_back(block->id.clock);
  blocks_.push_back(block.release());
}

void BlockList::insert_after(std::size_t index, std::unique_ptr<Block> block) {
  const auto at = static_cast<std::ptrdiff_t>(index) + 1;
  clocks_.insert(clocks_.begin() + at, block->id.clock);
  blocks_.insert(blocks_.begin() + at, block.release());
}

void BlockList::replace(std::size_t index, std::unique_ptr<Block> block) {
  delete blocks_[index];
  blocks_[index] = block.release();
}

void BlockList::erase(std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last; ++i) delete blocks_[i];
  const auto a = static_cast<std::ptrdiff_t>(first);
  const auto b = static_cast<std::ptrdiff_t>(last);
  clocks_.erase(clocks_.begin() + a, clocks_.begin() + b);
  blocks_.erase(blocks_.begin() + a, blocks_.begin() + b);
}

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

Block* StructStore::find(Id id) {
  Blocks* list = blocks(id.client);
  if (list == nullptr || list->empty() || id.clock >= state(id.client)) return nullptr;
  return (*list)[list->find_index(id.clock)];
}

void StructStore::push(std::unique_ptr<Block> block) {
  clients_[block->id.client].push_back(std::move(block));
}

void StructStore::replace(Block* old, std::unique_ptr<Block> fresh) {
  Blocks& list = clients_[old->id.client];
  list.replace(list.find_index(old->id.clock), std::move(fresh));
}

}  // namespace crdt
