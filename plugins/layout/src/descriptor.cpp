/*
 * Connects layout containers and items to the editor's plugin hooks. Options are read out of the
 * components as JSON, and update_selection writes JSON changes back and marks what it changed as
 * dirty. The drag and paste hooks pass straight on to the drag functions, while the remaining
 * hooks answer questions about a selection from the components its entities carry. The descriptor
 * uses no state of its own here: everything comes from the world or the tool context.
 */
#include <varkel_plugin_layout/descriptor.hpp>

#include <algorithm>
#include <memory>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/component_type.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/layout_sort.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_layout/drag.hpp>
#include <varkel_plugin_layout/factory.hpp>
#include <varkel_plugin_layout/update.hpp>

namespace varkel_plugin_layout {
namespace {

using components::LayoutContainer;
using components::LayoutItem;
using components::LayoutMode;
using varkel_core::component_type::key_of;
using varkel_core::components::EntityType;
using varkel_core::components::layout_sort::LayoutSortMetadata;
using varkel_core::components::layout_sort::NonLayoutItem;
using varkel_core::tagged_json::member;

bool is_layout_kind(const VoskWorld& world, EntityId entity) {
  const auto* type = world.get<EntityType>(entity);
  return type != nullptr && type->kind == components::kLayoutKind;
}

// Two built-in keys come first, followed by the metadata fields of the container's items. A key is
// listed once, with the label of the first item that supplied it, and a field that reuses "manual"
// or "added_to_layout" is dropped. Items marked NonLayoutItem contribute nothing.
Json available_sort_keys(VoskWorld& world, EntityId container) {
  Json keys = Json::array({Json{{"key", "manual"}, {"label", "Manual"}},
                           Json{{"key", "added_to_layout"}, {"label", "Added To Layout"}}});
  const auto listed = [&](const std::string& key) {
    return std::ranges::any_of(keys, [&](const Json& entry) { return entry["key"] == key; });
  };
  world.each<LayoutItem, LayoutSortMetadata>(
      [&](EntityId entity, const LayoutItem& item, const LayoutSortMetadata& metadata) {
        if (item.container != container || world.get<NonLayoutItem>(entity) != nullptr) return;
        for (const auto& field : metadata.fields) {
          if (!listed(field.key)) keys.push_back(Json{{"key", field.key}, {"label", field.label}});
        }
      });
  return keys;
}

}  // namespace

bool LayoutPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  // The kind check keeps an entity owned even when it has no LayoutContainer.
  return world.get<LayoutContainer>(entity) != nullptr || is_layout_kind(world, entity);
}

std::optional<Json> LayoutPluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  Json out = Json::object();
  if (const auto* container = world.get<LayoutContainer>(entity)) {
    Json layout = factory::container_to_json(*container);
    // The type tag belongs to a component record, and this object is a block of options.
    layout.erase("type");
    layout["availableSortKeys"] = available_sort_keys(world, entity);
    out["layout"] = std::move(layout);
  }
  if (const auto* item = world.get<LayoutItem>(entity)) {
    out["layoutItem"] = Json{{"container", item->container.to_bits()},
                             {"width", factory::layout_length_to_json(item->width)},
                             {"height", factory::layout_length_to_json(item->height)}};
  }
  // An entity can be container and item at once and then gets both blocks; one that is neither
  // gets no options at all.
  if (out.empty()) return std::nullopt;
  return out;
}

Capabilities LayoutPluginDescriptor::get_capabilities(VoskWorld& world, EntityId entity) const {
  Capabilities out;
  // This assignment replaces the whole set, so it has to come before the insert below.
  if (world.get<LayoutContainer>(entity) != nullptr) out = {Capability::Layout, Capability::Shape};
  if (world.get<LayoutItem>(entity) != nullptr) out.insert(Capability::LayoutItem);
  return out;
}

void LayoutPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& registry) const {
  registry.register_factory(std::make_unique<factory::LayoutComponentFactory>());
  registry.register_factory(std::make_unique<factory::LayoutItemComponentFactory>());
}

// One JSON message can carry container settings and item lengths together, and each entity takes
// the parts that apply to it. Container changes start from the entity's current settings, so keys
// absent from the message are meant to stay as they are.
void LayoutPluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& json) const {
  const auto change = update::LayoutContainerUpdate::read(json);
  const Json* item_keys = member(json, "layoutItem");
  // Lengths may be nested under "layoutItem" or sit at the top level; when the nested form is
  // present, top-level width and height are not read as item lengths.
  const Json& lengths = item_keys != nullptr ? *item_keys : json;
  const auto width = lengths.is_object() ? update::parse_length_update(member(lengths, "width")) : std::nullopt;
  const auto height = lengths.is_object() ? update::parse_length_update(member(lengths, "height")) : std::nullopt;
  for (const EntityId entity : entities) {
    if (!change.empty()) {
      const auto* current = world.get<LayoutContainer>(entity);
      const LayoutContainer next = update::apply_layout_update(current != nullptr ? *current : LayoutContainer{}, change);
      // A container read without a mode keeps its settings through a change of its gap or sort.
      if (change.mode && *change.mode != LayoutMode::Grid) {
        if (current != nullptr) (void)world.remove<LayoutContainer>(entity);
      } else if (current != nullptr || next.mode == LayoutMode::Grid) {
        if (auto* stored = world.get_mut<LayoutContainer>(entity)) {
          *stored = next;
        } else {
          world.put(entity, next);
        }
        world.dirty.mark_component_changed<LayoutContainer>(entity);
      }
    }
    // Lengths are applied only to entities that already are items; none is made an item here.
    if ((width || height) && world.get<LayoutItem>(entity) != nullptr) {
      auto* item = world.get_mut<LayoutItem>(entity);
      if (width) item->width = *width;
      if (height) item->height = *height;
      world.dirty.mark_component_changed<LayoutItem>(entity);
    }
  }
}

void LayoutPluginDescriptor::select_init_drag_preview(varkel_core::tools::ToolContext& ctx, Entities entities) const {
  drag::init_drag_preview(ctx, entities);
}

void LayoutPluginDescriptor::select_update_drag_preview(varkel_core::tools::ToolContext& ctx) const {
  drag::update_drag_preview(ctx);
}

void LayoutPluginDescriptor::select_clear_drag_preview(varkel_core::tools::ToolContext& ctx) const {
  drag::clear_drag_preview(ctx);
}

// An empty result means there is nothing to commit. Otherwise the world has already been changed
// and the JSON holds the forward and inverse commands.
std::optional<Json> LayoutPluginDescriptor::select_finish_drag(varkel_core::tools::ToolContext& ctx) const {
  return drag::finish_drag(ctx);
}

void LayoutPluginDescriptor::select_adjust_paste_components(varkel_core::tools::ToolContext& ctx,
                                                            std::optional<EntityId> target,
                                                            std::vector<Json>& records, const Json& paste) const {
  drag::adjust_paste_components(ctx, target, records, paste);
}

std::optional<varkel_core::plugin_registry::PasteTarget> LayoutPluginDescriptor::select_paste_target(
    varkel_core::tools::ToolContext& ctx, varkel_core::Vec2 point) const {
  return drag::paste_target(ctx, point);
}

bool LayoutPluginDescriptor::select_exclude_snap_candidate(varkel_core::tools::ToolContext& ctx, Entities moving,
                                                           EntityId candidate) const {
  // An item is ruled out as a snap candidate while its own container is among the moving entities.
  // The container must still carry a LayoutContainer, so a stale reference does not exclude
  // anything.
  const auto* item = ctx.world.get<LayoutItem>(candidate);
  if (item == nullptr) return false;
  return std::ranges::any_of(moving, [&](EntityId e) {
    return e == item->container && ctx.world.get<LayoutContainer>(e) != nullptr;
  });
}

bool LayoutPluginDescriptor::select_selection_needs_refresh(varkel_core::tools::ToolContext& ctx,
                                                            Entities entities) const {
  using varkel_core::components::BoundingBox;
  using varkel_core::components::Transform;
  const auto changed = ctx.world.dirty.entities_for_components(
      {key_of<Transform>(), key_of<BoundingBox>(), key_of<LayoutItem>(), key_of<LayoutContainer>()});
  if (changed.empty()) return false;
  // An entity counts only if it changed and also is an item or a container; a moved entity outside
  // any layout does not cause a refresh.
  return std::ranges::any_of(entities, [&](EntityId e) {
    return changed.contains(e) &&
           (ctx.world.get<LayoutItem>(e) != nullptr || ctx.world.get<LayoutContainer>(e) != nullptr);
  });
}

bool LayoutPluginDescriptor::host_blocks_z_nudge(VoskWorld& world, Entities entities) const {
  // A single container or layout-kind entity blocks the nudge for the whole selection.
  return std::ranges::any_of(
      entities, [&](EntityId e) { return world.get<LayoutContainer>(e) != nullptr || is_layout_kind(world, e); });
}

bool LayoutPluginDescriptor::host_selection_needs_frame_refresh(VoskWorld& world, Entities entities) const {
  // Unlike select_selection_needs_refresh, this ignores the dirty marks: having an item or
  // container in the selection is enough.
  return std::ranges::any_of(
      entities, [&](EntityId e) { return world.get<LayoutItem>(e) != nullptr || world.get<LayoutContainer>(e) != nullptr; });
}

// Reads the containers from the item components, so it has to run while the entities still have
// them. Each container is returned once, in the order it is first met.
std::vector<EntityId> LayoutPluginDescriptor::host_collect_despawn_refresh_targets(VoskWorld& world,
                                                                                   Entities entities) const {
  std::vector<EntityId> containers;
  for (const EntityId e : entities) {
    const auto* item = world.get<LayoutItem>(e);
    if (item != nullptr && std::ranges::find(containers, item->container) == containers.end()) {
      containers.push_back(item->container);
    }
  }
  return containers;
}

void LayoutPluginDescriptor::host_mark_refresh_targets_dirty(VoskWorld& world, Entities entities) const {
  for (const EntityId e : entities) {
    // Entities without a LayoutContainer are skipped, which matters because
    // host_collect_despawn_refresh_targets lists containers without checking that they still
    // exist.
    if (world.get<LayoutContainer>(e) != nullptr) world.dirty.mark_component_changed<LayoutContainer>(e);
  }
}

}  // namespace varkel_plugin_layout
