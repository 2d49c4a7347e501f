#pragma once
// Slots of one size for a document's structs and types, in chunks aligned to their size
// that start with a ChunkHead.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "structs/block.hpp"

namespace crdt {

// The chunks of one document, for all its slabs: cut from plain allocations, from the
// first aligned address on, the last one cut short where the allocation ends. Shared, so
// that a small document's slabs take their first chunks from one allocation.
class ChunkRegions {
 public:
  ChunkRegions() = default;
  ChunkRegions(const ChunkRegions&) = delete;
  ChunkRegions& operator=(const ChunkRegions&) = delete;

  // A chunk of at least `least` bytes and at most kChunkBytes: its start and its end.
  [[nodiscard]] std::pair<std::byte*, std::byte*> cut(std::size_t least);

 private:
  // The allocations double up to kMostRegionBytes and no further: memory a document frees
  // in pieces this small is found again by the next one, where larger or aligned
  // allocations went back to the system or lay scattered, and the next document touched
  // fresh pages. The room before the first aligned address is lost, a kilobyte on average:
  // pieces of 64 KiB lose a sixtieth of what they hold where pieces of 16 KiB lost a
  // fifteenth.
  static constexpr std::size_t kFirstRegionBytes = 4096;
  static constexpr std::size_t kMostRegionBytes = 65536;
  static constexpr std::size_t kRegionDoublings = std::countr_zero(kMostRegionBytes / kFirstRegionBytes);
  // Asked for less by the allocator's own room beside each allocation.
  static constexpr std::size_t kAllocatorRoom = 32;
  std::vector<std::unique_ptr<std::byte[]>> regions_;
  std::byte* next_ = nullptr;  // where the next chunk starts, aligned
  std::byte* end_ = nullptr;  // where the last region ends
};

// Slots of one size, carved from chunks that start with a ChunkHead; a free slot holds
// the next free one.
class ChunkSlab {
 public:
  // Its chunks are listed in order in `chunks`, their numbers.
  ChunkSlab(std::size_t slot_size, DocTables& tables, std::vector<std::byte*>& chunks, ChunkRegions& regions)
      : slot_size_(slot_size),
        slots_per_chunk_((kChunkBytes - sizeof(ChunkHead)) / slot_size),
        tables_(&tables),
        chunks_(&chunks),
        regions_(&regions) {}
  ChunkSlab(const ChunkSlab&) = delete;
  ChunkSlab& operator=(const ChunkSlab&) = delete;

  [[nodiscard]] void* take();
  void give(void* slot);
  // Visits each slot ever taken, for slabs whose slots are never given back.
  template <typename F>
  void for_each_taken(F&& visit) const {
    for (std::byte* chunk : *chunks_) {
      const std::uint32_t taken = std::launder(reinterpret_cast<const ChunkHead*>(chunk))->taken;
      for (std::uint32_t i = 0; i < taken; ++i) visit(chunk + sizeof(ChunkHead) + i * slot_size_);
    }
  }

 private:
  std::size_t slot_size_;
  std::size_t slots_per_chunk_;
  DocTables* tables_;
  std::vector<std::byte*>* chunks_;
  ChunkRegions* regions_;
  std::byte* chunk_ = nullptr;  // the chunk slots are handed out of
  std::size_t chunk_slots_ = 0;  // slots of that chunk
  std::size_t used_ = 0;  // slots handed out of that chunk
  void* free_ = nullptr;
};

}  // namespace crdt
