/*
 * Carries a drag of one element into, within or out of a layout container, and adapts pasted
 * elements to the container they land in. init_drag_preview stores a LayoutDragState in the
 * preview, update_drag_preview replaces it as the pointer moves and redraws the feedback, and
 * finish_drag reads it to change the world and return forward and inverse commands. Without that
 * stored state, update and finish do nothing. Item lists and lines are cached in the state for the
 * length of the drag, but the drop itself reads fresh lists from the world.
 */
#include <varkel_plugin_layout/drag.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/layout_sort.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_plugin_layout/factory.hpp>

#include "values.hpp"

namespace varkel_plugin_layout::drag {
namespace {

using components::LayoutContainer;
using components::LayoutItem;
using components::LayoutLength;
using components::LayoutMode;
using drag_state::LayoutDragState;
using varkel_core::components::EntityType;
using varkel_core::components::NonSelectable;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::layout_sort::NonLayoutItem;
using varkel_core::preview::DashedRotatedRect;
using varkel_core::preview::HighlightRect;
using varkel_core::preview::OverlayPrimitive;
using varkel_core::preview::WorldRect;
using varkel_core::tagged_json::member;
namespace world_command = varkel_core::world_command;

// Width and height assumed for a dragged element that has no bounds.
constexpr float kUnboundedSize = 80.0f;

// Equal orders are settled by entity bits, so the result does not depend on the order in which the
// world is visited.
bool before(const ItemEntry& a, const ItemEntry& b) {
  if (a.order != b.order) return a.order < b.order;
  return a.entity.to_bits() < b.entity.to_bits();
}

std::optional<BoundingBox> container_world_bounds(const VoskWorld& world, EntityId container) {
  const auto* box = world.get<BoundingBox>(container);
  const auto* transform = world.get<Transform>(container);
  if (box == nullptr || transform == nullptr) return std::nullopt;
  return box->to_world(transform->position, transform->scale);
}

// Feedback is recognised by kind alone, so remove_feedback erases all overlays of these three
// kinds, whoever added them.
bool is_feedback(const OverlayPrimitive& overlay) {
  return std::holds_alternative<HighlightRect>(overlay) || std::holds_alternative<DashedRotatedRect>(overlay) ||
         std::holds_alternative<WorldRect>(overlay);
}

void remove_feedback(varkel_core::preview::PreviewState& preview) {
  std::erase_if(preview.overlays, is_feedback);
}

BoundingBox rect(float x, float y, float w, float h) { return {{x, y}, {x + w, y + h}}; }

float not_nan_or(float value, float fallback) { return std::isnan(value) ? fallback : value; }

// The list leaves out the dragged element and is built on the first visit to a container, then
// reused for the rest of the drag. The reference points into the state, so a caller must be done
// with it before moving the state away.
const ItemList& cached_items(ToolContext& ctx, LayoutDragState& state, EntityId container) {
  for (const auto& [cached, list] : state.item_cache) {
    if (cached == container) return list;
  }
  state.item_cache.emplace_back(container,
                                sorted_layout_entities_for_container(ctx.world, ctx.bounds, container, state.dragged));
  return state.item_cache.back().second;
}

// items is read only on the first call for a container; it must be that container's own list,
// because the lines are stored under its id.
const std::vector<ItemList>& cached_lines(LayoutDragState& state, EntityId container, const ItemList& items) {
  for (const auto& [cached, lines] : state.line_cache) {
    if (cached == container) return lines;
  }
  state.line_cache.emplace_back(container, group_layout_lines(items));
  return state.line_cache.back().second;
}

// Items are equal when their order, container and lengths are.
bool same_item(const LayoutItem& a, const LayoutItem& b) { return a == b; }

Json item_record(const LayoutItem& item) { return factory::item_to_json(item); }

Json set_command(EntityId entity, Json record) {
  return factory::serialize_command({world_command::SetComponent{entity, std::move(record)}});
}

Json transform_record(const Transform& t) {
  using varkel_base::json::from_f32;
  return Json{{"type", "transform"},
              {"position", Json::array({from_f32(t.position.x), from_f32(t.position.y)})},
              {"rotation", from_f32(t.rotation)},
              {"scale", Json::array({from_f32(t.scale.x), from_f32(t.scale.y)})}};
}

Json commit_payload(Json forward, Json inverse) {
  return Json{{"actions", Json::array({Json{{"forward", std::move(forward)}, {"inverse", std::move(inverse)}}})}};
}

// Inserts the element at the stored index and renumbers items from zero. Dropping X at index 1
// among A, B, C with orders 0, 1, 2 leaves A at 0, puts X at 1 and moves B and C to 2 and 3. Only
// items whose component differs afterwards are written and recorded.
std::optional<Json> drop_into(ToolContext& ctx, const LayoutDragState& state, EntityId target) {
  VoskWorld& world = ctx.world;
  const EntityId element = state.dragged;
  const auto* current = world.get<LayoutItem>(element);
  // Copied because the component is rewritten further down.
  const std::optional<LayoutItem> old = current != nullptr ? std::optional(*current) : std::nullopt;
  std::optional<EntityId> source = state.source_container;
  if (!source && old) source = old->container;
  const ItemList source_list =
      source ? sorted_layout_entities_for_container(world, ctx.bounds, *source, element) : ItemList{};
  // The dragged element is left out of both lists, matching how insert_index was counted.
  ItemList target_list = source == target ? source_list
                                          : sorted_layout_entities_for_container(world, ctx.bounds, target, element);
  // The index was computed from a list cached during the drag, and the list read now may be
  // shorter.
  const auto at = static_cast<std::ptrdiff_t>(std::min(state.insert_index, target_list.size()));
  // Only the entity of this entry is used below, so its bounds and order can stay blank.
  target_list.insert(target_list.begin() + at, ItemEntry{element, {}, 0});

  std::vector<std::tuple<EntityId, LayoutItem, LayoutItem>> changes;
  std::vector<std::pair<EntityId, LayoutItem>> additions;
  // Closes the hole in a container the element has left: orders 0, 1, 2 without the middle item
  // become 0, 1. When source and target are the same, the loop over the target list already does
  // this.
  if (!source || *source != target) {
    for (std::size_t p = 0; p < source_list.size(); ++p) {
      const auto* item = world.get<LayoutItem>(source_list[p].entity);
      if (item == nullptr) continue;
      LayoutItem next = *item;
      next.order = static_cast<std::int32_t>(p);
      if (!same_item(next, *item)) changes.emplace_back(source_list[p].entity, *item, next);
    }
  }
  for (std::size_t p = 0; p < target_list.size(); ++p) {
    const EntityId entity = target_list[p].entity;
    // An existing item keeps its width and height and changes only container and order; an element
    // that was no item is added with automatic lengths.
    if (const auto* item = world.get<LayoutItem>(entity)) {
      LayoutItem next = *item;
      next.container = target;
      next.order = static_cast<std::int32_t>(p);
      if (!same_item(next, *item)) changes.emplace_back(entity, *item, next);
    } else if (entity == element) {
      additions.emplace_back(entity, LayoutItem{LayoutLength::automatic(), LayoutLength::automatic(), target,
                                                static_cast<std::int32_t>(p)});
    }
  }
  // Dropped back where it was, so there is no command to record.
  if (changes.empty() && additions.empty()) {
    clear_drag_preview(ctx);
    return std::nullopt;
  }
  Json forward = Json::array(), inverse = Json::array();
  // Each change is applied to the world at once and also recorded, with the old value kept for the
  // inverse.
  for (const auto& [entity, before_item, after_item] : changes) {
    world.put(entity, after_item);
    world.dirty.mark_component_changed<LayoutItem>(entity);
    forward.push_back(set_command(entity, item_record(after_item)));
    inverse.push_back(set_command(entity, item_record(before_item)));
  }
  for (const auto& [entity, item] : additions) {
    world.put(entity, item);
    world.dirty.mark_component_changed<LayoutItem>(entity);
    forward.push_back(factory::serialize_command({world_command::AddComponent{entity, item_record(item)}}));
    inverse.push_back(factory::serialize_command(
        {world_command::RemoveComponent{entity, std::string(components::kLayoutItemType)}}));
  }
  // Undo has to run the steps backwards.
  std::ranges::reverse(inverse);
  // The previewed position is discarded here, whereas drop_outside writes it into the element's
  // Transform.
  ctx.preview.clear_transforms();
  ctx.preview.dragging = false;
  clear_drag_preview(ctx);
  return commit_payload(std::move(forward), std::move(inverse));
}

// Takes the element out of its container and leaves it where it was dropped. An element that was
// not an item yields no layout command.
std::optional<Json> drop_outside(ToolContext& ctx, const LayoutDragState& state) {
  VoskWorld& world = ctx.world;
  const EntityId element = state.dragged;
  const auto* current = world.get<LayoutItem>(element);
  if (current == nullptr) {
    clear_drag_preview(ctx);
    return std::nullopt;
  }
  // The copy outlives the removal below and is what the inverse command restores.
  const LayoutItem old = *current;
  const auto* stored = world.get<Transform>(element);
  const std::optional<Transform> t0 = stored != nullptr ? std::optional(*stored) : std::nullopt;
  // t1 is the previewed transform, or the stored one if the preview has none. t0 has to be copied
  // before the component is overwritten, or the inverse would record the new position.
  const std::optional<Transform> t1 = ctx.preview.get_transform(element).has_value() ? ctx.preview.get_transform(element) : t0;
  if (t1 && stored != nullptr) {
    *world.get_mut<Transform>(element) = *t1;
    world.dirty.mark_component_changed<Transform>(element);
  }
  (void)world.remove<LayoutItem>(element);
  world.dirty.mark_component_changed<LayoutItem>(element);
  clear_drag_preview(ctx);
  Json forward = Json::array(
      {factory::serialize_command({world_command::RemoveComponent{element, std::string(components::kLayoutItemType)}})});
  Json inverse = Json::array({factory::serialize_command({world_command::AddComponent{element, item_record(old)}})});
  // Without an actual move, the commands cover only the item component.
  if (t0 && t1 && !(*t0 == *t1)) {
    forward.push_back(set_command(element, transform_record(*t1)));
    inverse.push_back(set_command(element, transform_record(*t0)));
  }
  return commit_payload(std::move(forward), std::move(inverse));
}

}  // namespace

std::optional<BoundingBox> selection_like_bounds(const VoskWorld& world, const BoundsProviderRegistry& registry,
                                                 EntityId entity) {
  // Stickers and files prefer their selection bounds and fall back to the world bounds when there
  // are none.
  if (const auto* type = world.get<EntityType>(entity); type != nullptr && (type->kind == "sticker" || type->kind == "file")) {
    if (const auto selection = registry.selection_bounds(world, entity)) return selection->bounds;
  }
  return registry.world_bounds(world, entity);
}

// Entities without bounds and those marked NonLayoutItem are missing from the list, so drop_into
// does not renumber them. An empty left_out leaves nobody out.
ItemList sorted_layout_entities_for_container(VoskWorld& world, const BoundsProviderRegistry& registry,
                                              EntityId container, std::optional<EntityId> left_out) {
  ItemList items;
  world.each<LayoutItem>([&](EntityId entity, const LayoutItem& item) {
    if (item.container != container || entity == left_out || world.get<NonLayoutItem>(entity) != nullptr) return;
    if (const auto bounds = selection_like_bounds(world, registry, entity)) items.push_back({entity, *bounds, item.order});
  });
  std::ranges::stable_sort(items, before);
  return items;
}

std::optional<EntityId> pick_layout_container_at_point(VoskWorld& world, Vec2 point) {
  std::optional<EntityId> best;
  float best_area = 0.0f;
  world.each<LayoutContainer, BoundingBox, Transform>(
      [&](EntityId entity, const LayoutContainer& container, const BoundingBox& box, const Transform& transform) {
        if (container.mode == LayoutMode::None) return;
        const BoundingBox placed = box.to_world(transform.position, transform.scale);
        if (!placed.contains_point(point.x, point.y)) return;
        const float area = (placed.max.x - placed.min.x) * (placed.max.y - placed.min.y);
        // The smallest container under the point wins, so one nested inside another can be
        // reached: 100 by 100 beats 400 by 300. On equal areas the first one visited stays.
        if (!best || area < best_area) {
          best = entity;
          best_area = area;
        }
      });
  return best;
}

// Points items at the entity that now stands for their container's synced id, when that is a
// different entity from the one they refer to. The repairs are collected first and applied
// afterwards, so no component is modified during the iteration.
void repair_layout_item_container_refs(VoskWorld& world) {
  std::vector<std::tuple<EntityId, EntityId, EntityId>> repairs;  // item, old container, live container
  world.each<LayoutItem>([&](EntityId entity, const LayoutItem& item) {
    const auto synced = world.synced_of(item.container);
    if (!synced) return;
    const auto live = world.lookup_synced(*synced);
    if (!live || *live == item.container) return;
    // The reference moves only to an entity that exists, is materialized and really is a
    // container; otherwise the old one is kept.
    if (!world.contains(*live) || !world.is_synced_materialized(*live) || world.get<LayoutContainer>(*live) == nullptr) {
      return;
    }
    repairs.emplace_back(entity, item.container, *live);
  });
  for (const auto& [entity, old, live] : repairs) {
    auto* item = world.get_mut<LayoutItem>(entity);
    if (item == nullptr || item->container != old) continue;
    item->container = live;
    world.dirty.mark_component_changed<LayoutItem>(entity);
  }
}

// Finds the cell under the dragged element's centre. With 4 other items, automatic columns, no
// gaps or padding and a 300 by 200 box, 5 slots give round(sqrt(7.5)) = 3 columns and 2 rows of
// 100 by 100 cells. A centre 20 right of and 150 below the top left corner is in column 0, row 1,
// so the index is 3.
Slot grid_slot(const LayoutContainer& c, const Transform& t, const BoundingBox& box, std::size_t items, Vec2 centre,
               Vec2 dragged_size) {
  // The absolute scale keeps the size positive for a mirrored container.
  const float w = (box.max.x - box.min.x) * std::fabs(t.scale.x), h = (box.max.y - box.min.y) * std::fabs(t.scale.y);
  const auto& p = c.padding;
  const float pl = std::max(p.left, 0.0f), pr = std::max(p.right, 0.0f);
  const float pt = std::max(p.top, 0.0f), pb = std::max(p.bottom, 0.0f);
  // The transform's position is the centre of the box, so half the size leads to its corner.
  const float left = t.position.x - w / 2.0f + pl, top = t.position.y - h / 2.0f + pt;
  // A minimum of 1 keeps the ratio below from dividing by zero when the padding uses up the box.
  const float inner_w = std::max(w - pl - pr, 1.0f), inner_h = std::max(h - pt - pb, 1.0f);
  // The extra slot is for the dragged element, which is not counted in items.
  const auto slots = static_cast<float>(items + 1);
  float columns = static_cast<float>(std::min(c.grid_columns, components::kMaxTracks));
  // Zero columns means automatic: the count is chosen so that the cells come out roughly square.
  if (columns == 0.0f) columns = std::clamp(std::round(std::sqrt(inner_w / inner_h * slots)), 1.0f, slots);
  const float rows = std::ceil(slots / columns);
  const float cell_w = (inner_w - std::max(columns - 1.0f, 0.0f) * c.gap_x) / columns;
  const float cell_h = (inner_h - std::max(rows - 1.0f, 0.0f) * c.gap_y) / rows;
  float row = std::floor((centre.y - top) / (cell_h + c.gap_y));
  // Rows are limited only from below; a centre beneath the last row is handled by the limit on the
  // index.
  if (std::isnan(row) || row < 0.0f) row = 0.0f;
  float column = not_nan_or(std::floor((centre.x - left) / (cell_w + c.gap_x)), 0.0f);
  column = std::clamp(column, 0.0f, columns - 1.0f);
  const double index = static_cast<double>(row) * static_cast<double>(columns) + static_cast<double>(column);
  Slot slot;
  // Compared while still a double, because converting a value too large for size_t would be
  // undefined.
  slot.index = index >= static_cast<double>(items) ? items : static_cast<std::size_t>(index);
  slot.indicator = rect(left + column * (cell_w + c.gap_x), top + row * (cell_h + c.gap_y),
                        not_nan_or(std::min(cell_w, dragged_size.x), cell_w),
                        not_nan_or(std::min(cell_h, dragged_size.y), cell_h));
  return slot;
}

// Gathers items into lines by vertical overlap, going from top to bottom. A line's range grows
// with each item, so spans 0 to 50, 40 to 90 and 85 to 120 form one line although the first and
// last do not touch.
std::vector<ItemList> group_layout_lines(const ItemList& items) {
  ItemList ordered = items;
  std::ranges::stable_sort(ordered, [](const ItemEntry& a, const ItemEntry& b) {
    if (a.bounds.min.y != b.bounds.min.y) return a.bounds.min.y < b.bounds.min.y;
    return a.bounds.min.x < b.bounds.min.x;
  });
  std::vector<ItemList> lines;
  float line_top = 0.0f, line_bottom = 0.0f;
  for (const ItemEntry& item : ordered) {
    if (!lines.empty() && item.bounds.min.y <= line_bottom && item.bounds.max.y >= line_top) {
      lines.back().push_back(item);
      line_top = std::min(line_top, item.bounds.min.y);
      line_bottom = std::max(line_bottom, item.bounds.max.y);
      continue;
    }
    lines.push_back({item});
    line_top = item.bounds.min.y;
    line_bottom = item.bounds.max.y;
  }
  for (ItemList& line : lines) {
    // Items joined the line by their top edge, but flow_slot walks it from left to right.
    std::ranges::stable_sort(line, [](const ItemEntry& a, const ItemEntry& b) { return a.bounds.min.x < b.bounds.min.x; });
  }
  return lines;
}

// Picks the line whose vertical middle is nearest the pointer, then the place before the first
// item whose centre lies to the right of it. With lines of 3 and 2 items and the pointer past the
// first centre of the second line, the index is 3 + 1 = 4. lines must not be empty; the caller
// handles an empty container separately.
Slot flow_slot(const std::vector<ItemList>& lines, std::size_t items, Vec2 pointer, float gap_x,
               Vec2 dragged_size) {
  std::size_t chosen = 0, earlier = 0, counted = 0;
  float nearest = 0.0f;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    float top = lines[l].front().bounds.min.y, bottom = lines[l].front().bounds.max.y;
    for (const ItemEntry& item : lines[l]) {
      top = std::min(top, item.bounds.min.y);
      bottom = std::max(bottom, item.bounds.max.y);
    }
    const float distance = std::fabs((top + bottom) / 2.0f - pointer.y);
    if (l == 0 || distance < nearest) {
      chosen = l;
      nearest = distance;
      // Items in the lines before the chosen one; counted is increased only after this test, so
      // the line's own items are not included.
      earlier = counted;
    }
    counted += lines[l].size();
  }
  const ItemList& line = lines[chosen];
  std::size_t i = 0;
  while (i < line.size() && !((line[i].bounds.min.x + line[i].bounds.max.x) / 2.0f > pointer.x)) ++i;
  Slot slot;
  slot.index = std::min(earlier + i, items);
  // The marker covers the start of the item that would be pushed along, cut to that item's size.
  // Past the end of the line it sits one gap after the last item at full size.
  if (i < line.size()) {
    const BoundingBox& at = line[i].bounds;
    slot.indicator = rect(at.min.x, at.min.y, std::min(dragged_size.x, at.max.x - at.min.x),
                          std::min(dragged_size.y, at.max.y - at.min.y));
  } else {
    const BoundingBox& last = line.back().bounds;
    slot.indicator = rect(last.max.x + gap_x, last.min.y, dragged_size.x, dragged_size.y);
  }
  return slot;
}

void init_drag_preview(ToolContext& ctx, std::span<const EntityId> entities) {
  // Runs before any container id is read, so the drag starts from references to live containers.
  repair_layout_item_container_refs(ctx.world);
  VoskWorld& world = ctx.world;
  // Only a single element that is neither a container nor marked NonLayoutItem takes part;
  // otherwise state left from an earlier drag is erased so that update and finish stay idle.
  if (entities.size() != 1 || world.get<LayoutContainer>(entities[0]) != nullptr ||
      world.get<NonLayoutItem>(entities[0]) != nullptr) {
    ctx.preview.custom.erase(std::string(drag_state::kLayoutDragKey));
    return;
  }
  const EntityId element = entities[0];
  LayoutDragState state;
  state.dragged = element;
  if (const auto bounds = selection_like_bounds(world, ctx.bounds, element)) {
    state.dragged_size = {bounds->max.x - bounds->min.x, bounds->max.y - bounds->min.y};
    // Distance from the pointer to the element's centre. Grabbed at (90, 95) with its centre at
    // (100, 100), the offset is (10, 5), and adding it to the pointer later gives the centre
    // again.
    state.grab_offset = {(bounds->min.x + bounds->max.x) / 2.0f - ctx.input.world_position.x,
                         (bounds->min.y + bounds->max.y) / 2.0f - ctx.input.world_position.y};
  } else {
    state.dragged_size = {kUnboundedSize, kUnboundedSize};
  }
  if (const auto* item = world.get<LayoutItem>(element)) {
    state.source_container = item->container;
    const ItemList all = sorted_layout_entities_for_container(world, ctx.bounds, item->container, std::nullopt);
    const auto found = std::ranges::find(all, element, &ItemEntry::entity);
    // The number of items before the element, which is also its index once it is left out: third
    // of five becomes index 2 among the other four. If it is not in the list, this is the list's
    // length.
    state.insert_index = static_cast<std::size_t>(found - all.begin());
    state.item_cache.emplace_back(item->container,
                                  sorted_layout_entities_for_container(world, ctx.bounds, item->container, element));
  }
  // Starting with the source as target means that a drop without any update keeps the element in
  // its container.
  state.target_container = state.source_container;
  // Copied out because the state is moved into the preview on the next line.
  const std::optional<EntityId> source = state.source_container;
  ctx.preview.set_custom_silent(drag_state::kLayoutDragKey, std::move(state));
  if (!source) return;
  // The element and what is stacked above it on the container stay above the other items.
  ctx.preview.add_foreground_entity(element);
  const auto* own = world.get<ZIndex>(element);
  const std::int32_t z = own != nullptr ? own->value : 0;
  const auto area = container_world_bounds(world, *source);
  if (!area) return;
  std::vector<EntityId> above;
  // Only non-selectable entities with a strictly higher z than the element, overlapping the
  // container's area, are brought along.
  world.each<NonSelectable, ZIndex, BoundingBox, Transform>(
      [&](EntityId entity, const NonSelectable&, const ZIndex& depth, const BoundingBox& box, const Transform& t) {
        if (depth.value <= z) return;
        const BoundingBox placed = box.to_world_rotated(t.position, t.scale, t.rotation);
        if (placed.min.x <= area->max.x && placed.max.x >= area->min.x && placed.min.y <= area->max.y &&
            placed.max.y >= area->min.y) {
          above.push_back(entity);
        }
      });
  for (const EntityId entity : above) ctx.preview.add_foreground_entity(entity);
}

void update_drag_preview(ToolContext& ctx) {
  const auto* stored = ctx.preview.get_custom<LayoutDragState>(drag_state::kLayoutDragKey);
  if (stored == nullptr) return;
  // Works on a copy, which is stored back at the end together with any lists cached on the way.
  LayoutDragState state = *stored;
  VoskWorld& world = ctx.world;
  const Vec2 pointer = ctx.input.world_position;
  const auto container = pick_layout_container_at_point(world, pointer);
  std::optional<EntityId> target;
  // Outside a container the old index is kept, so moving about there does not count as a change.
  std::size_t index = state.insert_index;
  std::optional<BoundingBox> indicator;
  if (container) {
    target = container;
    // pick_layout_container_at_point only returns entities that have a LayoutContainer, a box and
    // a transform.
    const ItemList& items = cached_items(ctx, state, *container);
    const auto* settings = world.get<LayoutContainer>(*container);
    const auto* box = world.get<BoundingBox>(*container);
    const auto* transform = world.get<Transform>(*container);
    // An empty container has no neighbour to measure against, so the marker goes to its padded top
    // left corner.
    if (items.empty()) {
      index = 0;
      if (const auto area = container_world_bounds(world, *container)) {
        indicator = rect(area->min.x + std::max(settings->padding.left, 0.0f),
                         area->min.y + std::max(settings->padding.top, 0.0f), state.dragged_size.x,
                         state.dragged_size.y);
      }
    } else if (settings->mode != LayoutMode::Grid || box == nullptr || transform == nullptr) {
      index = 0;
    } else {
      // A fixed column or row count gives regular cells, judged by the element's centre. With
      // neither set, the place is found among the items' actual positions, judged by the pointer.
      const Slot slot = settings->grid_columns != 0 || settings->grid_rows != 0
                            ? grid_slot(*settings, *transform, *box, items.size(),
                                        {pointer.x + state.grab_offset.x, pointer.y + state.grab_offset.y},
                                        state.dragged_size)
                            : flow_slot(cached_lines(state, *container, items), items.size(), pointer,
                                        settings->gap_x, state.dragged_size);
      index = slot.index;
      indicator = slot.indicator;
    }
  }
  // Has to be compared before the fields are overwritten. The state is stored even if nothing
  // changed, to keep newly filled caches, but the overlays are rebuilt only on a change.
  const bool same = target == state.target_container && index == state.insert_index && indicator == state.indicator;
  state.target_container = target;
  state.insert_index = index;
  state.indicator = indicator;
  ctx.preview.set_custom_silent(drag_state::kLayoutDragKey, std::move(state));
  if (same) return;
  remove_feedback(ctx.preview);
  if (target) {
    if (const auto area = container_world_bounds(world, *target)) {
      ctx.preview.add_overlay(HighlightRect{area->min.x, area->min.y, area->max.x, area->max.y});
    }
  }
  if (indicator) {
    ctx.preview.add_overlay(DashedRotatedRect{0.0f, indicator->min.x, indicator->min.y, indicator->max.x, indicator->max.y});
  }
  ctx.preview.dirty = true;
}

void clear_drag_preview(ToolContext& ctx) {
  // The foreground is emptied only if a layout drag is stored, so entries made without one
  // survive. The check must come before the state is erased below.
  if (ctx.preview.get_custom<LayoutDragState>(drag_state::kLayoutDragKey) != nullptr &&
      !ctx.preview.foreground.empty()) {
    ctx.preview.foreground.clear();
    ctx.preview.dirty = true;
  }
  ctx.preview.custom.erase(std::string(drag_state::kLayoutDragKey));
  remove_feedback(ctx.preview);
  ctx.preview.dirty = true;
}

std::optional<Json> finish_drag(ToolContext& ctx) {
  const auto* stored = ctx.preview.get_custom<LayoutDragState>(drag_state::kLayoutDragKey);
  if (stored == nullptr) return std::nullopt;
  // A copy is needed because both drop functions call clear_drag_preview, which erases the stored
  // state.
  const LayoutDragState state = *stored;
  if (state.target_container) return drop_into(ctx, state, *state.target_container);
  return drop_outside(ctx, state);
}

std::optional<varkel_core::plugin_registry::PasteTarget> paste_target(ToolContext& ctx, Vec2 point) {
  const auto container = pick_layout_container_at_point(ctx.world, point);
  if (!container) return std::nullopt;
  return varkel_core::plugin_registry::PasteTarget{
      *container, sorted_layout_entities_for_container(ctx.world, ctx.bounds, *container, std::nullopt).size()};
}

// A pasted container is treated as any pasted element: it joins the container it is pasted
// into, or is no item at all, whatever parent it was copied from.
void adjust_paste_components(ToolContext& ctx, std::optional<EntityId> target, std::vector<Json>& records,
                             const Json& paste) {
  // If the copied entity still exists and is marked NonLayoutItem, its records are left as they
  // are, even when there is a target.
  if (const auto source = varkel_core::tagged_json::count(member(paste, "source"))) {
    if (const auto copied = EntityId::from_bits(*source);
        copied && ctx.world.contains(*copied) && ctx.world.get<NonLayoutItem>(*copied) != nullptr) {
      return;
    }
  }
  const auto is_item_record = [](const Json& record) {
    const Json* type = record.is_object() ? member(record, "type") : nullptr;
    return type != nullptr && *type == components::kLayoutItemType;
  };
  // Pasted outside any container, the element must not keep a reference to the one it was copied
  // from.
  if (!target) {
    std::erase_if(records, is_item_record);
    return;
  }
  const std::uint64_t index = varkel_core::tagged_json::count(member(paste, "position")).value_or(0);
  bool found = false;
  for (Json& record : records) {
    if (!is_item_record(record)) continue;
    found = true;
    // Container and order are overwritten, while copied lengths survive and only missing ones
    // become automatic.
    record["container"] = target->to_bits();
    record["order"] = index;
    if (!record.contains("width")) record["width"] = Json{{"kind", "auto"}};
    if (!record.contains("height")) record["height"] = Json{{"kind", "auto"}};
  }
  // The copied element was not an item, so it becomes one in the target with automatic lengths.
  if (!found) {
    records.push_back(Json{{"type", components::kLayoutItemType},
                           {"container", target->to_bits()},
                           {"order", index},
                           {"width", {{"kind", "auto"}}},
                           {"height", {{"kind", "auto"}}}});
  }
}

}  // namespace varkel_plugin_layout::drag
