/*
 * Turns JSON records into layout containers and layout items on entities, and back into JSON.
 * Parsing is lenient: a field that is absent or of the wrong kind falls back to a default, so a
 * store fails only when the world refuses the insert. Both factories follow one path: parse the
 * record, insert or overwrite the component, then mark it changed in world.dirty, which the layout
 * system reads to decide what to lay out. Containers also pass through settle_container, which
 * adds the companion components an entity needs to count as a layout. The shared length and
 * z-index helpers are used outside the factories too.
 */
#include <varkel_plugin_layout/factory.hpp>

#include <string>

#include <fmt/format.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>

#include "values.hpp"

namespace varkel_plugin_layout::factory {
namespace {

using components::LayoutMode;
using components::Padding;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::SuppressInlineText;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;

float number_or(const Json* value, float fallback) { return values::number(value).value_or(fallback); }

// Sides inherit from one another: right and bottom fall back to top, left falls back to right. So
// {"top": 10, "right": 4} gives top 10, right 4, bottom 10, left 4. A "padding" that is present
// but not an object acts as an empty one and gives 24 on each side.
Padding read_padding(const Json& record) {
  if (const Json* padding = member(record, "padding")) {
    const Json object = padding->is_object() ? *padding : Json::object();
    Padding out;
    out.top = number_or(member(object, "top"), 24.0f);
    out.right = number_or(member(object, "right"), out.top);
    out.bottom = number_or(member(object, "bottom"), out.top);
    out.left = number_or(member(object, "left"), out.right);
    return out;
  }
  // Consulted only when there is no "padding" member; the two forms are not merged.
  const float all = number_or(member(record, "paddingAll"), 24.0f);
  return {all, all, all, all};
}

// Keeps the low 32 bits of a count, so 4294967297 becomes 1. Anything that is not a count gives 0,
// which the layout system reads as "no fixed number of tracks".
std::uint32_t low_32_bits(const Json* value) {
  return static_cast<std::uint32_t>(varkel_core::tagged_json::count(value).value_or(0));
}

ComponentError layout_error(std::string_view what, const varkel_core::world::WorldError& error) {
  return ComponentError::parse_error(fmt::format("{}: {}", what, varkel_core::world::to_string(error)));
}

// Steps after the settings are stored: the marker, the text suppressor, the kind and the depth.
void settle_container(VoskWorld& world, EntityId entity) {
  // These two are added only when absent, so components already on the entity are not replaced.
  if (world.get<ElementMarker>(entity) == nullptr) world.put(entity, ElementMarker{});
  if (world.get<SuppressInlineText>(entity) == nullptr) world.put(entity, SuppressInlineText{});
  // Unlike the two above, an entity type of another kind is overwritten, because an entity holding
  // a container must report the layout kind.
  if (const auto* type = world.get<EntityType>(entity); type == nullptr || type->kind != components::kLayoutKind) {
    world.put(entity, EntityType{std::string(components::kLayoutKind)});
  }
  ensure_layout_z_index(world, entity);
  // Marked last, once the companion components are in place. The layout system picks containers to
  // lay out from these marks.
  world.dirty.mark_component_changed<LayoutContainer>(entity);
}

// Writes through the existing component when there is one and inserts otherwise, so setting a
// component twice is not an error. It does no dirty marking itself; the callers do that after a
// successful return.
template <class T>
ComponentResult overwrite_or_insert(VoskWorld& world, EntityId entity, T value, std::string_view what) {
  if (auto* existing = world.get_mut<T>(entity)) {
    *existing = std::move(value);
    return {};
  }
  // Only the insert path can fail. The error text carries the caller's wording in front of the
  // world's own reason.
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) {
    return std::unexpected(layout_error(what, inserted.error()));
  }
  return {};
}

}  // namespace

LayoutContainer parse_layout_container(const Json& record) {
  LayoutContainer out;
  out.mode = values::mode_named(values::text(member(record, "mode")));
  out.wrap = values::text(member(record, "wrap")) == "wrap";
  // "gap" is just the fallback for the two axes: {"gap": 8, "gapY": 4} gives 8 across and 4 down.
  const float gap = number_or(member(record, "gap"), 16.0f);
  out.gap_x = number_or(member(record, "gapX"), gap);
  out.gap_y = number_or(member(record, "gapY"), gap);
  out.padding = read_padding(record);
  out.justify = values::justify_named(values::text(member(record, "justify")));
  out.align = values::align_named(values::text(member(record, "align")));
  out.align_content = values::align_content_named(values::text(member(record, "alignContent")));
  out.grid_columns = low_32_bits(member(record, "gridColumns"));
  out.grid_rows = low_32_bits(member(record, "gridRows"));
  const Json* sort = member(record, "sort");
  // A "sort" that is missing or not an object means no rule, and items then follow their order
  // numbers.
  out.sort = sort != nullptr && sort->is_object() ? values::sort_rule(*sort) : std::nullopt;
  return out;
}

// Writes both axis gaps beside the single "gap", which repeats the horizontal one. Reading the
// result back keeps unequal gaps, since gapX and gapY win over "gap" in parse_layout_container.
Json container_to_json(const LayoutContainer& c) {
  return Json{{"type", components::kLayoutType},
              {"mode", c.mode == LayoutMode::Grid ? "grid" : "none"},
              {"wrap", c.wrap ? "wrap" : "no-wrap"},
              {"gap", from_f32(c.gap_x)},
              {"gapX", from_f32(c.gap_x)},
              {"gapY", from_f32(c.gap_y)},
              {"padding",
               {{"top", from_f32(c.padding.top)},
                {"right", from_f32(c.padding.right)},
                {"bottom", from_f32(c.padding.bottom)},
                {"left", from_f32(c.padding.left)}}},
              {"justify", components::justify_name(c.justify)},
              {"align", components::align_name(c.align)},
              {"alignContent", components::align_content_name(c.align_content)},
              {"gridColumns", c.grid_columns},
              {"gridRows", c.grid_rows},
              {"sort", c.sort ? Json{{"key", c.sort->key}, {"direction", c.sort->descending ? "desc" : "asc"}}
                              : Json(nullptr)}};
}

LayoutItem parse_layout_item(const Json& record, EntityId entity) {
  LayoutItem item;
  const auto container = varkel_core::tagged_json::count(member(record, "container"));
  // An absent container, or bits that form no valid id, makes the item point at its own entity, so
  // the field holds some id in either case.
  item.container = container ? EntityId::from_bits(*container).value_or(entity) : entity;
  item.width = parse_layout_length(member(record, "width"));
  item.height = parse_layout_length(member(record, "height"));
  // A fractional or non-numeric order is ignored and the default stays.
  if (const Json* order = member(record, "order"); order != nullptr && order->is_number_integer()) {
    // Going through the unsigned type keeps the low 32 bits and then reads them as signed:
    // 4294967295 becomes -1 and 4294967297 becomes 1.
    item.order = static_cast<std::int32_t>(static_cast<std::uint32_t>(order->get<std::int64_t>()));
  }
  return item;
}

Json item_to_json(const LayoutItem& item) {
  return Json{{"type", components::kLayoutItemType},
              {"container", item.container.to_bits()},
              {"order", item.order},
              {"width", layout_length_to_json(item.width)},
              {"height", layout_length_to_json(item.height)}};
}

Json layout_length_to_json(const LayoutLength& length) {
  switch (length.kind) {
    case LayoutLength::Kind::Px: return Json{{"kind", "px"}, {"value", from_f32(length.value)}};
    case LayoutLength::Kind::Percent: return Json{{"kind", "percent"}, {"value", from_f32(length.value)}};
    case LayoutLength::Kind::Auto: break;
  }
  // Auto carries no value; parse_layout_length needs only the kind to restore it.
  return Json{{"kind", "auto"}};
}

// Accepts a bare number as pixels, or an object with "kind" and "value". So 120 and {"kind": "px",
// "value": 120} mean the same, and other shapes or unknown kinds fall back to automatic.
LayoutLength parse_layout_length(const Json* value) {
  if (value == nullptr) return LayoutLength::automatic();
  if (value->is_number()) return LayoutLength::px(static_cast<float>(value->get<double>()));
  if (!value->is_object()) return LayoutLength::automatic();
  const std::string_view kind = values::text(member(*value, "kind"));
  // Percent values stay on the 0 to 100 scale here; dimension_from_length divides and clamps them
  // during layout.
  const float number = number_or(member(*value, "value"), 0.0f);
  if (kind == "px") return LayoutLength::px(number);
  if (kind == "percent") return LayoutLength::percent(number);
  return LayoutLength::automatic();
}

// Pins the container to one fixed depth, replacing any other z-index it was given.
void ensure_layout_z_index(VoskWorld& world, EntityId container) {
  const ZIndex wanted{kContainerZ, varkel_core::components::z_index::kNormalLayer};
  // The layout pass calls this for each container it visits, so the early return keeps an
  // unchanged depth from being marked as a change every time.
  if (const auto* z = world.get<ZIndex>(container); z != nullptr && *z == wanted) return;
  world.put(container, wanted);
  world.dirty.mark_component_changed<ZIndex>(container);
}

Json serialize_command(const varkel_core::world_command::WorldCommand& command) {
  return varkel_core::world_command::to_json(command);
}

ComponentResult LayoutComponentFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  // A failed insert returns before settling, so no companion components are added and nothing is
  // marked.
  if (auto inserted = world.insert(entity, parse_layout_container(record)); !inserted) {
    return std::unexpected(layout_error("Failed to insert layout", inserted.error()));
  }
  settle_container(world, entity);
  return {};
}

// Takes away the container and the text suppressor, each marked only if it was there. The marker,
// entity type and z-index put on by settling stay on the entity.
ComponentResult LayoutComponentFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  if (world.get<LayoutContainer>(entity) != nullptr) {
    (void)world.remove<LayoutContainer>(entity);
    world.dirty.mark_component_changed<LayoutContainer>(entity);
  }
  if (world.get<SuppressInlineText>(entity) != nullptr) {
    (void)world.remove<SuppressInlineText>(entity);
    world.dirty.mark_component_changed<SuppressInlineText>(entity);
  }
  return {};
}

ComponentResult LayoutComponentFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  // The record replaces the whole container: fields it leaves out return to their defaults instead
  // of keeping the stored values.
  if (auto stored = overwrite_or_insert(world, entity, parse_layout_container(record), "Failed to set layout component");
      !stored) {
    return stored;
  }
  settle_container(world, entity);
  return {};
}

std::optional<Json> LayoutComponentFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* container = world.get<LayoutContainer>(entity);
  if (container == nullptr) return std::nullopt;
  return container_to_json(*container);
}

ComponentResult LayoutItemComponentFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  // The entity is passed along because it serves as the fallback container of a record that names
  // none.
  if (auto inserted = world.insert(entity, parse_layout_item(record, entity)); !inserted) {
    return std::unexpected(layout_error("Failed to insert layout-item", inserted.error()));
  }
  world.dirty.mark_component_changed<LayoutItem>(entity);
  return {};
}

ComponentResult LayoutItemComponentFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  // Removing an item that is not there succeeds, and the change is still marked.
  if (world.get<LayoutItem>(entity) != nullptr) (void)world.remove<LayoutItem>(entity);
  world.dirty.mark_component_changed<LayoutItem>(entity);
  return {};
}

ComponentResult LayoutItemComponentFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  if (auto stored =
          overwrite_or_insert(world, entity, parse_layout_item(record, entity), "Failed to set layout-item component");
      !stored) {
    return stored;
  }
  world.dirty.mark_component_changed<LayoutItem>(entity);
  return {};
}

std::optional<Json> LayoutItemComponentFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* item = world.get<LayoutItem>(entity);
  if (item == nullptr) return std::nullopt;
  return item_to_json(*item);
}

// Points a pasted item at the pasted copy of its container. If the container was not part of the
// paste, the map has no entry and the item keeps its link to the original one. The result is true
// in each case, including a record with no readable container.
bool LayoutItemComponentFactory::remap_pasted_refs(Json& record, const PasteIdMap& paste_ids) const {
  const auto container = varkel_core::tagged_json::count(member(record, "container"));
  if (!container) return true;
  if (const auto it = paste_ids.find(*container); it != paste_ids.end()) record["container"] = it->second.to_bits();
  return true;
}

}  // namespace varkel_plugin_layout::factory
