#pragma once
// Every struct of the document, per client in clock order with no gaps.
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "structs/block.hpp"
#include <crdt/id.hpp>
#include <crdt/state_vector.hpp>

namespace crdt {

// One client's blocks in clock order. Their first clocks are kept beside them in a dense
// array: finding a clock is the commonest store operation, and searching the blocks
// themselves would touch one scattered allocation per step. The list owns its blocks
// through plain pointers, so that inserting in the middle moves words, not owners.
class BlockList {
 public:
  BlockList() = default;
  BlockList(BlockList&& other) noexcept = default;
  BlockList& operator=(BlockList&& other) noexcept;
  BlockList(const BlockList&) = delete;
  BlockList& operator=(const BlockList&) = delete;
  ~BlockList();

  [[nodiscard]] std::size_t size() const { return blocks_.size(); }
  [[nodiscard]] bool empty() const { return blocks_.empty(); }
  [[nodiscard]] Block* operator[](std::size_t index) const { return blocks_[index]; }
  [[nodiscard]] Block* front() const { return blocks_.front(); }
  [[nodiscard]] Block* back() const { return blocks_.back(); }

  // The index of the block holding the clock, which must lie below the client's state.
  [[nodiscard]] std::size_t find_index(Clock clock) const;

  void push_back(std::unique_ptr<Block> block);
  // Puts a block right after the one at the index.
  void insert_after(std::size_t index, std::unique_ptr<Block> block);
  // Swaps the block at the index for another covering the same range; the old one is
  // destroyed.
  void replace(std::size_t index, std::unique_ptr<Block> block);
  // Destroys the blocks in [first, last).
  void erase(std::size_t first, std::size_t last);

 private:
  void destroy();

  std::vector<Block*> blocks_;
  std::vector<Clock> clocks_;
};

class StructStore {
 public:
  using Blocks = BlockList;

  [[nodiscard]] Clock state(ClientId client) const;
  [[nodiscard]] StateVector state_vector() const;
  [[nodiscard]] Blocks* blocks(ClientId client);
  [[nodiscard]] const Blocks* blocks(ClientId client) const;
  [[nodiscard]] const std::unordered_map<ClientId, Blocks>& clients() const { return clients_; }

  // The block holding the id, or none when the id lies beyond the client's state.
  [[nodiscard]] Block* find(Id id);

  // Appends a block at its client's state.
  void push(std::unique_ptr<Block> block);
  // Swaps a block for another covering the same range; the old one is destroyed.
  void replace(Block* old, std::unique_ptr<Block> fresh);

 private:
  std::unordered_map<ClientId, Blocks> clients_;
};

}  // namespace crdt
