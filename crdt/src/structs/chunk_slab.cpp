/*
 * Hands out fixed-size slots for structs from aligned chunks. take() reuses the slot given back
 * last before it touches a chunk; once the current chunk is full, ChunkRegions::cut() carves
 * another, which gets a ChunkHead at its start and a place in the list that serves as its number.
 * give() merely links a slot into the free list, so chunk memory goes back only with the regions.
 */
#include "structs/chunk_slab.hpp"

#include <algorithm>
#include <cstring>

#include <varkel_base/check.hpp>

namespace crdt {

std::pair<std::byte*, std::byte*> ChunkRegions::cut(std::size_t least) {
  if (next_ == nullptr || next_ >= end_ || static_cast<std::size_t>(end_ - next_) < least) {
    // Regions grow as 4096, 8192, 16384, 32768 and from then on 65536 bytes, each less 32.
    const std::size_t bytes =
        std::min(kMostRegionBytes, kFirstRegionBytes << std::min(regions_.size(), kRegionDoublings)) - kAllocatorRoom;
    std::byte* region = regions_.emplace_back(std::make_unique_for_overwrite<std::byte[]>(bytes)).get();
    const auto address = reinterpret_cast<std::uintptr_t>(region);
    end_ = region + bytes;
    next_ = region + (((address + kChunkBytes - 1) & ~std::uintptr_t{kChunkBytes - 1}) - address);
    VARKEL_CHECK(next_ < end_ && static_cast<std::size_t>(end_ - next_) >= least, "a region without room for a chunk");
  }
  std::byte* chunk = next_;
  const std::size_t room = std::min(kChunkBytes, static_cast<std::size_t>(end_ - chunk));
  next_ = chunk + room;
  return {chunk, chunk + room};
}

void* ChunkSlab::take() {
  if (free_ != nullptr) {
    void* slot = free_;
    free_ = load<void*>(slot);
    return slot;
  }
  if (used_ == chunk_slots_) {
    const auto [chunk, end] = regions_->cut(sizeof(ChunkHead) + slot_size_);
    chunk_ = chunk;
    chunk_slots_ = std::min(slots_per_chunk_, (static_cast<std::size_t>(end - chunk) - sizeof(ChunkHead)) / slot_size_);
    VARKEL_CHECK(chunks_->size() < (kGcNumber >> slot_bits(slots_per_chunk_)), "more structs than a document numbers");
    new (chunk_) ChunkHead{tables_, static_cast<std::uint32_t>(chunks_->size())};
    chunks_->push_back(chunk_);
    used_ = 0;
  }
  std::launder(reinterpret_cast<ChunkHead*>(chunk_))->taken = static_cast<std::uint32_t>(used_ + 1);
  return chunk_ + sizeof(ChunkHead) + slot_size_ * used_++;
}

// Overwrites the slot's first bytes with a pointer, so slots must be no smaller than one.
void ChunkSlab::give(void* slot) {
  // Slots are aligned as their structs, which may be less than a pointer.
  std::memcpy(slot, &free_, sizeof free_);
  free_ = slot;
}

}  // namespace crdt
