#pragma once
// Dragging one element into, within and out of a container, and pasting into the container
// under the pointer: the select tool's drag and paste slots of the layout descriptor, with the
// operations they share.
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_plugin_layout/components.hpp>
#include <varkel_plugin_layout/drag_state.hpp>

namespace varkel_plugin_layout::drag {

using drag_state::ItemEntry;
using drag_state::ItemList;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::bounds_provider_registry::BoundsProviderRegistry;
using varkel_core::components::BoundingBox;
using varkel_core::entity::EntityId;
using varkel_core::tools::ToolContext;
using varkel_core::world::VoskWorld;

// Stickers and files by their selection box, everything else by its world bounds.
[[nodiscard]] std::optional<BoundingBox> selection_like_bounds(const VoskWorld& world,
                                                               const BoundsProviderRegistry& registry, EntityId entity);
// The container's items by order, then entity id, without the one left out.
[[nodiscard]] ItemList sorted_layout_entities_for_container(VoskWorld& world, const BoundsProviderRegistry& registry,
                                                            EntityId container, std::optional<EntityId> left_out);
// The smallest grid container whose box holds the point: the innermost of nested ones.
[[nodiscard]] std::optional<EntityId> pick_layout_container_at_point(VoskWorld& world, Vec2 point);
// Items naming a container entity that its synced id no longer maps to follow the live one.
void repair_layout_item_container_refs(VoskWorld& world);

// Where a dragged element would land among a container's items.
struct Slot {
  std::size_t index = 0;
  std::optional<BoundingBox> indicator;
};
// A container with a column or row count: the cell under the drag centre.
[[nodiscard]] Slot grid_slot(const components::LayoutContainer& container, const varkel_core::components::Transform& t,
                             const BoundingBox& box, std::size_t items, Vec2 drag_centre, Vec2 dragged_size);
// Items in rows: a line is the items whose vertical extents overlap, each ordered left to right.
[[nodiscard]] std::vector<ItemList> group_layout_lines(const ItemList& items);
// The automatic flow: the line nearest the pointer, before its first item right of it; the
// lines are those of group_layout_lines, holding `items` items in all.
[[nodiscard]] Slot flow_slot(const std::vector<ItemList>& lines, std::size_t items, Vec2 pointer, float gap_x,
                             Vec2 dragged_size);

void init_drag_preview(ToolContext& ctx, std::span<const EntityId> entities);
void update_drag_preview(ToolContext& ctx);
void clear_drag_preview(ToolContext& ctx);
// The "world_commit" payload of the drop, the world already in its forward state; none when
// the drop changes nothing here.
[[nodiscard]] std::optional<Json> finish_drag(ToolContext& ctx);

[[nodiscard]] std::optional<varkel_core::plugin_registry::PasteTarget> paste_target(ToolContext& ctx, Vec2 point);
// One pasted element's records: an item of the target at its index, or no item without one.
void adjust_paste_components(ToolContext& ctx, std::optional<EntityId> target, std::vector<Json>& records,
                             const Json& paste);

}  // namespace varkel_plugin_layout::drag
