#pragma once
// The frame graph: the ordered items of a frame grouped into batches, each drawn by one
// render call of one plugin, and the key that tells when a graph can be reused.
#include <cstdint>
#include <span>
#include <vector>

#include <varkel_renderer/runtime/render_item.hpp>

namespace varkel_renderer::runtime {

using RenderGraph = std::vector<RenderBatch>;

// Independent of the order of the items.
struct GraphKey {
  std::uint64_t sum = 0;  // wrapping
  std::uint64_t xor_ = 0;
  std::uint64_t count = 0;
  friend bool operator==(const GraphKey&, const GraphKey&) = default;
};

[[nodiscard]] std::uint64_t item_hash(const RenderItem& item);
[[nodiscard]] GraphKey graph_key(std::span<const RenderItem> items);
// The key with the items added (sign +1) or taken out (sign -1).
void update_graph_key(GraphKey& key, std::span<const RenderItem> items, int sign);

// The drawing order of items: layer, z, sub-order, entity key. Items of one entity that
// tie keep their relative order only under a stable sort.
[[nodiscard]] bool batch_order_before(const RenderItem& a, const RenderItem& b);

// Orders the items (layer, z, sub-order, entity key) and groups consecutive items of one
// plugin with equal batch key and pass, joining items across other plugins' batches where
// no overlap forbids it.
[[nodiscard]] RenderGraph build_render_graph(std::vector<RenderItem> items);
// The same grouping for items already in drawing order (stable-sorted by batch_order_before).
[[nodiscard]] RenderGraph batch_sorted_items(std::span<const RenderItem> items);

// The batches reduced to the items of the entities in the set (keep) or not in it (drop);
// overlay-layer items go with keep. Batches left empty are dropped.
[[nodiscard]] RenderGraph filter_graph(std::span<const RenderBatch> batches, const EntitySet& entities, bool keep);

// The frame reduced to the moving entities' items outside the overlay layer.
[[nodiscard]] RenderFrame moving_elements_graph(const RenderFrame& frame, const EntitySet& moving);

}  // namespace varkel_renderer::runtime
