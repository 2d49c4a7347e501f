/*
 * Describes the change between two block snapshots as a batch of patches that moves a reader from
 * one revision to the next.
 */
#include <varkel_core/yrs_map/text_patches.hpp>

#include <map>

namespace varkel_core::yrs_map::text_patches {

TextPatchBatch patches(std::uint64_t session, std::uint64_t epoch, std::uint64_t revision,
                       std::span<const TextBlockSnapshot> before, std::span<const TextBlockSnapshot> after) {
  // Blocks are matched by anchor, not position. The index points into the caller's snapshots, so
  // it must not outlive them.
  auto by_anchor = [](std::span<const TextBlockSnapshot> list) {
    std::map<std::vector<std::uint8_t>, const TextBlockSnapshot*> index;
    for (const auto& block : list) index.emplace(block.anchor, &block);
    return index;
  };
  const auto old_index = by_anchor(before);
  const auto new_index = by_anchor(after);
  TextPatchBatch batch{{}, session, epoch, revision, revision + 1};
  // Removals come first, so insert positions refer to the final list: A, B to A, D gives Remove B,
  // then Insert D at 1.
  for (const auto& block : before) {
    if (!new_index.contains(block.anchor)) batch.patches.emplace_back(Remove{block.anchor});
  }
  for (std::uint32_t i = 0; i < after.size(); ++i) {
    const auto found = old_index.find(after[i].anchor);
    if (found == old_index.end()) {
      batch.patches.emplace_back(Insert{after[i], i});
    } else if (found->second->length != after[i].length || !(found->second->block == after[i].block)) {
      batch.patches.emplace_back(Update{after[i]});
    }
  }
  return batch;
}

}  // namespace varkel_core::yrs_map::text_patches
