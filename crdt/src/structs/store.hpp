#pragma once
// Every struct of the document, per client in clock order with no gaps.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "structs/block.hpp"
#include "structs/chunk_slab.hpp"
#include <crdt/id.hpp>
#include <crdt/state_vector.hpp>
#include <boost/container/deque.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

namespace crdt {

// The structs of one document, placed side by side in the order they are created: lists
// and integration walk neighbours, which then lie near each other instead of scattered
// over the heap. Slots of destroyed structs are used again.
class BlockArena {
 public:
  BlockArena() = default;
  BlockArena(const BlockArena&) = delete;
  BlockArena& operator=(const BlockArena&) = delete;
  // Structs still alive are not destroyed: their lists destroy them first.
  ~BlockArena() = default;

  [[nodiscard]] Item* make_item(Id id, Content&& content);
  [[nodiscard]] Gc* make_gc(Id id, std::uint64_t length);
  void destroy(Block* block);
  // The document's one copy of a map key, with the copy's number in the document's key
  // table (KeyTable), which the copy takes when it is made: the items of a key share the
  // copy and hold its number, and equal keys are the same pointer. Keys stay until the
  // document ends. XML node names share these copies.
  struct NumberedKey {
    const std::string* text;
    std::uint32_t number;
  };
  [[nodiscard]] NumberedKey numbered_key(std::string_view key);
  // The copy of a key some item (or node name) has had, or none.
  [[nodiscard]] const std::string* find_key(std::string_view key) const;
  // The document's one copy of a formatting mark held apart, which its items share: see
  // FormatContent::share. Marks stay until the document ends, as keys do.
  [[nodiscard]] const FormatContent& format(const FormatContent& mark);
  // The item that restored this one's content after it was deleted, for positions that
  // follow content across an undo. Only undone deletions have one, so it is kept here
  // rather than in every item; it goes with the item.
  [[nodiscard]] MaybeId redone(const Item* item) const;
  // A struct made here by its number, which is 32 bits where a pointer takes 64.
  [[nodiscard]] static std::uint32_t number(const Block* block) {
    return block->kind == Block::Kind::Gc ? kGcNumber | slot_number(static_cast<const Gc*>(block))
                                          : slot_number(static_cast<const Item*>(block));
  }
  [[nodiscard]] Block* block(std::uint32_t number) const {
    if ((number & kGcNumber) != 0) return numbered<Gc>(tables_.gc_chunks, number & ~kGcNumber);
    return numbered<Item>(tables_.item_chunks, number);
  }
  void set_redone(Item* item, Id id);
  [[nodiscard]] const ClientTable& clients() const { return tables_.clients; }
  // The tables the document's structs and types hold numbers into.
  [[nodiscard]] DocTables& tables() { return tables_; }
  // Where the document's chunks are cut, the types' included.
  [[nodiscard]] ChunkRegions& regions() { return regions_; }

 private:
  // A key's copy with its hash, so that the text is hashed once however the set grows; a
  // key looked up is hashed once too.
  struct KnownKey {
    std::size_t hash;
    const std::string* copy;
    std::uint32_t number;
  };
  struct SoughtKey {
    std::size_t hash;
    std::string_view text;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(const KnownKey& key) const { return key.hash; }
    std::size_t operator()(const SoughtKey& key) const { return key.hash; }
  };
  struct KeyEqual {
    using is_transparent = void;
    static std::string_view text(const KnownKey& key) { return *key.copy; }
    static std::string_view text(const SoughtKey& key) { return key.text; }
    bool operator()(const auto& a, const auto& b) const { return text(a) == text(b); }
  };

  DocTables tables_;
  ChunkRegions regions_;
  ChunkSlab items_{sizeof(Item), tables_, tables_.item_chunks, regions_};
  ChunkSlab gcs_{sizeof(Gc), tables_, tables_.gc_chunks, regions_};
  // A deque never moves what it holds; this one allocates nothing until it holds some.
  boost::container::deque<std::string> key_copies_;
  boost::unordered_flat_set<KnownKey, KeyHash, KeyEqual> keys_;
  boost::container::deque<FormatContent> formats_;
  // The marks by their key and value, which are views of the marks in formats_.
  boost::unordered_flat_map<std::pair<std::string_view, std::string_view>, const FormatContent*> format_index_;
  std::unordered_map<const Item*, Id> redone_;
};

// One client's blocks in clock order. Their first clocks are kept beside them in a dense
// array: finding a clock is the commonest store operation, and searching the blocks
// themselves would touch one scattered allocation per step. The list owns its blocks
// through plain pointers, so that inserting in the middle moves words, not owners.
//
// Both arrays keep a gap where the last insertion or removal took place: edits cluster,
// so splits and joins near the previous one move a few words instead of the whole tail.
// Appending, the other common change, uses the room past the end and leaves the gap where
// it is. Slots: [0, gap_) the first blocks, [gap_end_, end_) the rest, then spare room.
class BlockList {
 public:
  explicit BlockList(BlockArena& arena) : arena_(&arena) {}
  BlockList(BlockList&& other) noexcept;
  BlockList& operator=(BlockList&& other) noexcept;
  BlockList(const BlockList&) = delete;
  BlockList& operator=(const BlockList&) = delete;
  ~BlockList();

  [[nodiscard]] std::size_t size() const { return gap_ + (end_ - gap_end_); }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] Block* operator[](std::size_t index) const { return arena_->block(blocks_[slot(index)]); }
  [[nodiscard]] Block* front() const { return (*this)[0]; }
  [[nodiscard]] Block* back() const { return (*this)[size() - 1]; }
  // The clock after the last block, the client's state: kept as blocks are appended, since
  // splitting, joining and collecting blocks never move it.
  [[nodiscard]] Clock state() const { return state_; }

  // The index of the block holding the clock, which must lie below the client's state.
  [[nodiscard]] std::size_t find_index(Clock clock) const;
  // The same, looking first at the few blocks from a nearby index on: a client's delete
  // ranges come in clock order, each a few blocks past where the one before ended.
  [[nodiscard]] std::size_t find_index(Clock clock, std::size_t near) const;

  // Makes room for this many more blocks at once, so that a list filled from one large
  // update holds no spare room beyond it.
  void reserve(std::size_t more);
  // The list takes blocks made by its arena.
  void push_back(Block* block);
  // Puts a block right after the one at the index.
  void insert_after(std::size_t index, Block* block);
  // Swaps the block at the index for another covering the same range; the old one is
  // destroyed.
  void replace(std::size_t index, Block* block);
  // Destroys the blocks in [first, last).
  void erase(std::size_t first, std::size_t last);

 private:
  [[nodiscard]] std::size_t slot(std::size_t index) const {
    return index < gap_ ? index : index + (gap_end_ - gap_);
  }
  [[nodiscard]] Clock clock_at(std::size_t index) const { return clocks_[slot(index)]; }
  // Moves the gap to start at the index, making it at least one slot wide.
  void open_gap(std::size_t index);
  void move_gap(std::size_t index);
  void grow();
  // Closes the gap into room of the given number of slots.
  void regrow(std::size_t room);
  void destroy();

  BlockArena* arena_;
  // Numbers of the blocks (BlockArena::number).
  std::vector<std::uint32_t> blocks_;
  // 32 bits, as the blocks hold them.
  std::vector<std::uint32_t> clocks_;
  std::size_t gap_ = 0;
  std::size_t gap_end_ = 0;
  std::size_t end_ = 0;
  Clock state_ = 0;
};

class StructStore {
 public:
  using Blocks = BlockList;

  [[nodiscard]] Clock state(ClientId client) const;
  // The same through the writers' lookup cache.
  [[nodiscard]] Clock state(ClientId client);
  [[nodiscard]] StateVector state_vector() const;
  [[nodiscard]] Blocks* blocks(ClientId client);
  [[nodiscard]] const Blocks* blocks(ClientId client) const;
  [[nodiscard]] const std::unordered_map<ClientId, Blocks>& clients() const { return clients_; }

  // The block holding the id, or none when the id lies beyond the client's state.
  [[nodiscard]] Block* find(Id id);

  // Where the structs of the store are made; they are destroyed by the store.
  [[nodiscard]] BlockArena& arena() { return *arena_; }
  [[nodiscard]] const BlockArena& arena() const { return *arena_; }

  // Appends a block made by the arena at its client's state.
  void push(Block* block);
  // Makes room for this many more blocks of the client.
  void reserve(ClientId client, std::size_t more);
  // Swaps a block for another covering the same range; the old one is destroyed.
  void replace(Block* old, Block* fresh);

 private:
  // Declared before the lists, which destroy their blocks into it. Held apart so that it
  // stays in place when the store moves.
  std::unique_ptr<BlockArena> arena_ = std::make_unique<BlockArena>();
  std::unordered_map<ClientId, Blocks> clients_;
  // The lists of the two clients last looked up, the latest first: integration asks for
  // one client's list many times in a row, or alternates between two that edit together.
  // Lists are never removed, and the map's nodes stay put when it grows or moves. Only
  // writers use it, so that reading the store changes nothing in it.
  struct Recent {
    ClientId client = 0;
    Blocks* blocks = nullptr;
  };
  std::array<Recent, 2> recent_{};
};

}  // namespace crdt
