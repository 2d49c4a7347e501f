#pragma once
// Every struct of the document, per client in clock order with no gaps.
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "block.hpp"
#include "id.hpp"
#include "state_vector.hpp"

namespace crdt {

class StructStore {
 public:
  using Blocks = std::vector<std::unique_ptr<Block>>;

  [[nodiscard]] Clock state(ClientId client) const;
  [[nodiscard]] StateVector state_vector() const;
  [[nodiscard]] Blocks* blocks(ClientId client);
  [[nodiscard]] const Blocks* blocks(ClientId client) const;
  [[nodiscard]] const std::unordered_map<ClientId, Blocks>& clients() const { return clients_; }

  // The index of the block holding the clock, which must lie below the client's state.
  [[nodiscard]] static std::size_t find_index(const Blocks& blocks, Clock clock);
  // The block holding the id, or none when the id lies beyond the client's state.
  [[nodiscard]] Block* find(Id id);

  // Appends a block at its client's state.
  void push(std::unique_ptr<Block> block);
  // Puts a block right after the one at the index.
  void insert_after(Blocks& blocks, std::size_t index, std::unique_ptr<Block> block);
  // Swaps a block for another covering the same range; the old one is destroyed.
  void replace(Block* old, std::unique_ptr<Block> fresh);

 private:
  std::unordered_map<ClientId, Blocks> clients_;
};

}  // namespace crdt
