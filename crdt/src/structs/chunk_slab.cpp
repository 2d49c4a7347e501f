#include "structs/chunk_slab.hpp"

#include <algorithm>
#include <cstring>

#include <varkel_base/check.hpp>

namespace crdt {

void* ChunkSlab::take() {
  if (free_ != nullptr) {
    void* slot = free_;
    free_ = load<void*>(slot);
    return slot;
  }
  if (used_ == chunk_slots_) {
    const std::size_t least = sizeof(ChunkHead) + slot_size_;
    auto next = reinterpret_cast<std::uintptr_t>(chunk_) + kChunkBytes;
    if (chunk_ == nullptr || next >= region_end_ || region_end_ - next < least) {
      const std::size_t bytes = std::min(kMostRegionBytes, kFirstRegionBytes << std::min(regions_.size(), std::size_t{kRegionDoublings})) - kAllocatorRoom;
      const auto& region = regions_.emplace_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
      const auto address = reinterpret_cast<std::uintptr_t>(region.get());
      region_end_ = address + bytes;
      next = (address + kChunkBytes - 1) & ~std::uintptr_t{kChunkBytes - 1};
      VARKEL_CHECK(next < region_end_ && region_end_ - next >= least, "a region without room for a chunk");
    }
    chunk_ = regions_.back().get() + (next - reinterpret_cast<std::uintptr_t>(regions_.back().get()));
    chunk_slots_ = std::min(slots_per_chunk_, (region_end_ - next - sizeof(ChunkHead)) / slot_size_);
    VARKEL_CHECK(chunks_->size() < (kGcNumber >> slot_bits(slots_per_chunk_)), "more structs than a document numbers");
    new (chunk_) ChunkHead{tables_, static_cast<std::uint32_t>(chunks_->size())};
    chunks_->push_back(chunk_);
    used_ = 0;
  }
  std::launder(reinterpret_cast<ChunkHead*>(chunk_))->taken = static_cast<std::uint32_t>(used_ + 1);
  return chunk_ + sizeof(ChunkHead) + slot_size_ * used_++;
}

void ChunkSlab::give(void* slot) {
  // Slots are aligned as their structs, which may be less than a pointer.
  std::memcpy(slot, &free_, sizeof free_);
  free_ = slot;
}

}  // namespace crdt
