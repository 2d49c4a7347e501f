#pragma once
// What a drag of one element over containers shows while it runs: kept by the descriptor's
// drag slots in the preview under "layout.drag", read by the layout pass to close the gap the
// dragged item leaves and open one where it would land.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_layout::drag_state {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::entity::EntityId;

inline constexpr std::string_view kLayoutDragKey = "layout.drag";

// An item with its world bounds and its place in manual order.
struct ItemEntry {
  EntityId entity;
  BoundingBox bounds;
  std::int32_t order = 0;
  friend bool operator==(const ItemEntry&, const ItemEntry&) = default;
};
using ItemList = std::vector<ItemEntry>;

struct LayoutDragState {
  // Each container met during the drag with its items as they stood then, the dragged one
  // left out.
  std::vector<std::pair<EntityId, ItemList>> item_cache;
  // The same items of each container in automatic flow grouped into lines, also once per drag.
  std::vector<std::pair<EntityId, std::vector<ItemList>>> line_cache;
  EntityId dragged;
  std::optional<EntityId> source_container;
  std::optional<EntityId> target_container;
  std::size_t insert_index = 0;
  Vec2 dragged_size;
  Vec2 grab_offset;
  std::optional<BoundingBox> indicator;
};

}  // namespace varkel_plugin_layout::drag_state
