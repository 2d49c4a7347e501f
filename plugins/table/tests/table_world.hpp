#pragma once
// A world with the core, shape and table records registered, for tables built the way the
// tool builds them and cells placed by hand.
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_plugin_shape/factory.hpp>
#include <varkel_plugin_shape/inline_text.hpp>
#include <varkel_plugin_table/components.hpp>
#include <varkel_plugin_table/factory.hpp>
#include <varkel_plugin_table/grid.hpp>
#include <varkel_plugin_table/tool.hpp>

namespace varkel_plugin_table::testing {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

struct TableWorld {
  VoskWorld world;
  varkel_core::component_registry::ComponentRegistry registry;
  varkel_base::clock::ManualClock clock;

  TableWorld() {
    varkel_core::components::register_core_factories(registry);
    registry.register_factory(std::make_unique<varkel_plugin_shape::inline_text::ShapeInlineTextSuppressorFactory>());
    registry.register_factory(std::make_unique<varkel_plugin_shape::factory::ShapeFactory>());
    registry.register_factory(std::make_unique<factory::TableMetaFactory>());
    registry.register_factory(std::make_unique<factory::TableCellMetaFactory>());
    registry.register_factory(std::make_unique<factory::TableCellSpanFactory>());
  }

  void apply(const std::vector<varkel_core::world_command::WorldCommand>& commands) {
    varkel_core::world_command::prepare_spawn_entities(world, commands);
    for (const auto& command : commands) {
      const auto applied = varkel_core::world_command::apply_command(world, registry, command);
      ASSERT_TRUE(applied.has_value()) << varkel_core::world_command::to_string(applied.error());
    }
  }
  // A table as the tool places it, centred on (x, y); its entity.
  EntityId table(std::uint64_t rows, std::uint64_t cols, float x = 0.0f, float y = 0.0f) {
    const auto commands = tool::build_spawn_commands(rows, cols, world, x, y);
    apply(commands);
    world.dirty.clear();
    return commands.front().entity();
  }
  [[nodiscard]] grid::CellList cells(EntityId table) const {
    const auto& meta = *world.get<components::TableMeta>(table);
    return grid::collect_table_cells(world, table, meta.rows, meta.cols);
  }
  [[nodiscard]] grid::TableLayout layout(EntityId table) const {
    const auto& meta = *world.get<components::TableMeta>(table);
    const auto found = cells(table);
    auto computed = grid::compute_table_layout(world, meta.rows, meta.cols, found);
    EXPECT_TRUE(computed.has_value());
    return computed.value_or(grid::TableLayout{});
  }
  // The cell of the slot as the grid sees it.
  [[nodiscard]] EntityId cell(EntityId table, std::uint64_t row, std::uint64_t col) const {
    for (const auto& found : cells(table)) {
      if (found.slot.row == row && found.slot.col == col) return found.entity;
    }
    ADD_FAILURE() << "no cell at " << row << ", " << col;
    return {};
  }
  // An entity read from records through the registry.
  EntityId spawn(const std::vector<Json>& records) {
    const EntityId entity = world.spawn_empty();
    const auto spawned = registry.spawn_entity_at(world, entity, records);
    EXPECT_TRUE(spawned.has_value());
    return entity;
  }
};

}  // namespace varkel_plugin_table::testing

namespace varkel_plugin_table::testing {

// A hand-made cell: its box of width x height centred at (x, y) and its record of "table.cell".
struct CellPlan {
  float x = 0.0f, y = 0.0f, width = 221.5f, height = 121.5f;
  std::string slot = R"({"type": "table.cell"})";
};

// A table of rows x cols whose group lists the given cells, none of them a shape.
inline EntityId hand_made_table(TableWorld& t, std::uint64_t rows, std::uint64_t cols,
                                const std::vector<CellPlan>& cells, std::vector<EntityId>* made = nullptr) {
  const EntityId table = t.spawn({parse(R"({"type": "entity_type", "entity_type": "table"})"),
                                  parse(R"({"type": "group"})"),
                                  Json{{"type", "table.meta"}, {"rows", rows}, {"cols", cols}}});
  varkel_core::components::GroupMembers members;
  for (const CellPlan& plan : cells) {
    const EntityId cell = t.spawn({parse(R"({"type": "entity_type", "entity_type": "table-cell"})"),
                                   Json{{"type", "transform"}, {"position", {plan.x, plan.y}}},
                                   Json{{"type", "bounds"}, {"size", {plan.width, plan.height}}},
                                   Json{{"type", "group.member"}, {"group", varkel_core::entity::to_json(table)}},
                                   parse(plan.slot)});
    members.members.push_back(cell);
    if (made != nullptr) made->push_back(cell);
  }
  EXPECT_TRUE(t.world.insert(table, std::move(members)));
  return table;
}

}  // namespace varkel_plugin_table::testing
