/*
 * Converts between JSON records and the three table components: table size, cell slot and cell
 * span. Adding reads the numbers leniently and also puts the marker components that go with a
 * table or cell; removing takes the same markers off again; to_value writes a record that the
 * matching add can read back. Slot and span are separate components, though a slot record may also
 * carry the span.
 */
#include <varkel_plugin_table/factory.hpp>

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_core/components/core.hpp>

namespace varkel_plugin_table::factory {
namespace {

using components::TableCellMeta;
using components::TableCellSpan;
using components::TableMeta;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::OwnedGroupMember;
using varkel_core::components::SerializeTransform;
using varkel_core::components::SkipTextScaleBake;

// Anything but an unsigned number gives the fallback: a missing key, a negative number, a fraction
// or a string. A zero is a valid unsigned number and is passed on unchanged, so readers of the
// components have to cope with it.
std::uint64_t unsigned_at(const Json& record, std::string_view key, std::uint64_t fallback) {
  if (!record.is_object()) return fallback;
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number_unsigned()) return fallback;
  return it->get<std::uint64_t>();
}

ComponentError insert_failed(std::string_view component, const varkel_core::world::WorldError& error) {
  return ComponentError::parse_error(
      fmt::format("Failed to insert {}: {}", component, varkel_core::world::to_string(error)));
}

// Checks first, so removing something the entity never had is not an error.
template <class T>
void remove_if_present(VoskWorld& world, EntityId entity) {
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

}  // namespace

ComponentResult TableMetaFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const TableMeta meta{unsigned_at(record, "rows", 1), unsigned_at(record, "cols", 1)};
  if (auto inserted = world.insert(entity, meta); !inserted) {
    return std::unexpected(insert_failed("TableMeta", inserted.error()));
  }
  world.put(entity, SerializeTransform{});
  // An oversized table is kept with the numbers it came with, so its record can be written back
  // unchanged. It is only reported here; the layout functions refuse it by the same test.
  if (!components::has_layout_size(meta)) {
    varkel_base::log::logger("varkel_plugin_table")
        ->warn("table {} of {} x {} has more than {} tracks on an axis: it is not laid out",
               entity.to_bits(), meta.rows, meta.cols, components::kMaxTracks);
  }
  return {};
}

ComponentResult TableMetaFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<TableMeta>(world, entity);
  remove_if_present<SerializeTransform>(world, entity);
  return {};
}

std::optional<Json> TableMetaFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* meta = world.get<TableMeta>(entity);
  if (meta == nullptr) return std::nullopt;
  return Json{{"type", components::kTableMetaType}, {"rows", meta->rows}, {"cols", meta->cols}};
}

// The table's cells get their markers here, after the slot has been inserted; a failed insert
// therefore leaves no markers behind.
ComponentResult TableCellMetaFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const TableCellMeta meta{unsigned_at(record, "row", 0), unsigned_at(record, "col", 0)};
  const TableCellSpan span{unsigned_at(record, "rowSpan", 1), unsigned_at(record, "colSpan", 1)};
  if (auto inserted = world.insert(entity, meta); !inserted) {
    return std::unexpected(insert_failed("TableCellMeta", inserted.error()));
  }
  // The bitwise or exceeds 1 exactly when one of the spans does: 1|1 and 0|1 give 1, while 2|1
  // gives 3. A record without spans leaves a span already on the entity as it is, so a cell can be
  // moved by row and col alone.
  if ((span.row_span | span.col_span) > 1) world.put(entity, span);
  world.put(entity, SkipTextScaleBake{});
  world.put(entity, OwnedGroupMember{});
  world.put(entity, SerializeTransform{});
  return {};
}

// TableCellSpan stays on the entity, since it is removed through its own factory.
ComponentResult TableCellMetaFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<TableCellMeta>(world, entity);
  remove_if_present<SkipTextScaleBake>(world, entity);
  remove_if_present<OwnedGroupMember>(world, entity);
  remove_if_present<SerializeTransform>(world, entity);
  return {};
}

std::optional<Json> TableCellMetaFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* meta = world.get<TableCellMeta>(entity);
  if (meta == nullptr) return std::nullopt;
  Json out{{"type", components::kTableCellType}, {"row", meta->row}, {"col", meta->col}};
  if (const auto* span = world.get<TableCellSpan>(entity)) {
    // A span of 1 is left out because it is what add_to_entity assumes for a missing key.
    if (span->row_span > 1) out["rowSpan"] = span->row_span;
    if (span->col_span > 1) out["colSpan"] = span->col_span;
  }
  return out;
}

ComponentResult TableCellSpanFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const TableCellSpan span{unsigned_at(record, "rowSpan", 1), unsigned_at(record, "colSpan", 1)};
  if (auto inserted = world.insert(entity, span); !inserted) {
    return std::unexpected(insert_failed("TableCellSpan", inserted.error()));
  }
  return {};
}

ComponentResult TableCellSpanFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<TableCellSpan>(world, entity);
  return {};
}

// Replaces the span as a whole instead of merging into it: a record with only rowSpan 3 sets the
// column span back to 1, whatever it was before.
ComponentResult TableCellSpanFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  remove_if_present<TableCellSpan>(world, entity);
  return add_to_entity(world, entity, record);
}

std::optional<Json> TableCellSpanFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* span = world.get<TableCellSpan>(entity);
  if (span == nullptr) return std::nullopt;
  return Json{{"type", components::kTableCellSpanType}, {"rowSpan", span->row_span}, {"colSpan", span->col_span}};
}

}  // namespace varkel_plugin_table::factory
