/*
 * Tells the editor which entities belong to the table plugin, what can be done with them and which
 * option values to show for them. Ownership, options and capabilities all rest on the two entity
 * tests for tables and cells, so an entity is judged the same way in each. The two register
 * methods hand the component factories and the bounds providers to the core registries.
 */
#include <varkel_plugin_table/descriptor.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_table/bounds.hpp>
#include <varkel_plugin_table/components.hpp>
#include <varkel_plugin_table/factory.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/ui_json.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace varkel_plugin_table {
namespace {

using components::is_table_cell_entity;
using components::is_table_entity;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::components::GroupMember;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_text::components::TextBoxContent;

Json point(float x, float y) { return Json{{"x", from_f32(x)}, {"y", from_f32(y)}}; }

// Sizes are the box scaled by the absolute scale, so a mirrored cell still reports positive
// extents. With width 50, scale.x -2, position.x 100 and no offset, ew is 100 and the bounds run
// from 50 to 150. The content offset is added unscaled, and rotation is not taken into account.
Json text_options(const VoskWorld& world, const TextBoxContent& box, const Transform& transform) {
  const auto* fonts = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
  Json out = varkel_plugin_text::ui_json::build_text_ui_json(box, fonts != nullptr ? fonts->manager.get() : nullptr);
  const float ew = box.width * std::fabs(transform.scale.x);
  // A box without a height of its own is treated as a square of its width.
  const float eh = box.height.value_or(box.width) * std::fabs(transform.scale.y);
  const auto [ox, oy] = box.contentOffset;
  const float tx = transform.position.x, ty = transform.position.y;
  out["textWorldBounds"] = Json{
      {"min", point(tx + std::min(ox - ew / 2.0f, ox + ew / 2.0f), ty + std::min(oy - eh / 2.0f, oy + eh / 2.0f))},
      {"max", point(tx + std::max(ox - ew / 2.0f, ox + ew / 2.0f), ty + std::max(oy - eh / 2.0f, oy + eh / 2.0f))}};
  out["boxWidth"] = from_f32(ew);
  out["boxHeight"] = from_f32(eh);
  out["effectiveBoxWidth"] = from_f32(ew);
  out["effectiveBoxHeight"] = from_f32(eh);
  return out;
}

}  // namespace

bool TablePluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return is_table_entity(world, entity) || is_table_cell_entity(world, entity);
}

// Only cells have options: the table itself, and a cell lacking its text box or transform, give
// nullopt.
std::optional<Json> TablePluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  if (!is_table_cell_entity(world, entity)) return std::nullopt;
  const auto* box = world.get<TextBoxContent>(entity);
  const auto* transform = world.get<Transform>(entity);
  if (box == nullptr || transform == nullptr) return std::nullopt;
  Json out{{"text", text_options(world, *box, *transform)}};
  // A group member can count as a cell without holding a slot; it then reports its text and group
  // but no tableCellMeta.
  if (const auto* slot = world.get<components::TableCellMeta>(entity)) {
    const auto* span = world.get<components::TableCellSpan>(entity);
    out["tableCellMeta"] = Json{{"row", slot->row},
                                {"col", slot->col},
                                {"rowSpan", span != nullptr ? span->row_span : 1},
                                {"colSpan", span != nullptr ? span->col_span : 1}};
  }
  if (const auto* member = world.get<GroupMember>(entity)) out["groupId"] = varkel_core::entity::to_json(member->group);
  return out;
}

Capabilities TablePluginDescriptor::get_capabilities(VoskWorld& world, EntityId entity) const {
  // The cell test comes first because a table grouped under another table passes both tests, and
  // is then reported as a cell.
  if (is_table_cell_entity(world, entity)) return {Capability::Table, Capability::Shape, Capability::Text};
  if (is_table_entity(world, entity)) return {Capability::Table};
  return {};
}

void TablePluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& registry) const {
  // Spans have a factory of their own, so a record can change a cell's span without touching its
  // slot.
  registry.register_factory(std::make_unique<factory::TableMetaFactory>());
  registry.register_factory(std::make_unique<factory::TableCellMetaFactory>());
  registry.register_factory(std::make_unique<factory::TableCellSpanFactory>());
}

void TablePluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& registry) const {
  // Each registration goes to the front: the cell entry ends up first.
  registry.register_matcher(is_table_entity,
                            std::make_shared<const bounds::TableBoundsProvider>(bounds::Instance::Table, clock_));
  registry.register_matcher(is_table_cell_entity,
                            std::make_shared<const bounds::TableBoundsProvider>(bounds::Instance::Cell, clock_));
}

}  // namespace varkel_plugin_table
