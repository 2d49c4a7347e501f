#pragma once
// What brings an editor's copy of a block list up to date: the blocks that left, the blocks
// that arrived at their new index, and the blocks that changed, matched by their anchors.
// Every batch raises the list's revision by one, also an empty one, so that the editor
// can tell a missed batch.
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include <varkel_core/yrs_map/text/blocks.hpp>

namespace varkel_core::yrs_map::text_patches {

using text::TextBlockSnapshot;

struct Insert {
  TextBlockSnapshot block;
  std::uint32_t index = 0;  // in the new list
};
struct Remove {
  std::vector<std::uint8_t> anchor;
};
struct Update {
  TextBlockSnapshot block;
};
using TextPatch = std::variant<Insert, Remove, Update>;

struct TextPatchBatch {
  std::vector<TextPatch> patches;
  std::uint64_t session = 0;
  std::uint64_t epoch = 0;
  std::uint64_t base_revision = 0;
  std::uint64_t revision = 0;  // base_revision + 1
};

// Removals in old order first, then insertions and updates in new order.
[[nodiscard]] TextPatchBatch patches(std::uint64_t session, std::uint64_t epoch, std::uint64_t revision,
                                     std::span<const TextBlockSnapshot> before,
                                     std::span<const TextBlockSnapshot> after);

}  // namespace varkel_core::yrs_map::text_patches
