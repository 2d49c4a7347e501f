// A selected table's hover controls drawn by a loaded board against a stored reference: the
// pointer left of the table on the line between its rows, so that the row's "+" buttons and
// both pills show, the "+" under the pointer in its darker highlight.
#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_board/load.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_plugin_table/tool.hpp>
#include <varkel_editor/host/id_translation.hpp>

#include "board_gpu.hpp"

namespace varkel_board {
namespace {

using varkel_base::json::Json;

// A 2 x 2 table of 220 x 120 tracks centred on (300, 200), numbered from kEntityBase + 1 (the
// table) on: its outer box runs from (79.25, 79.25) to (520.75, 320.75).
Json table_board() {
  varkel_core::world::VoskWorld scratch;
  const auto commands = varkel_plugin_table::tool::build_spawn_commands(2, 2, scratch, 300, 200);
  const auto wire = [&](std::uint64_t local) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (commands[i].entity().to_bits() == local) return gpu_testing::kEntityBase + 1 + i;
    }
    return std::uint64_t{0};
  };
  Json entities = Json::array();
  for (const auto& command : commands) {
    Json records = std::get<varkel_core::world_command::Spawn>(command.value).components;
    for (Json& record : records) {
      if (record["type"] == "group.member") record["group"] = wire(record["group"].get<std::uint64_t>());
      if (record["type"] == "group.members") {
        for (Json& member : record["members"]) member = wire(member.get<std::uint64_t>());
      }
    }
    entities.push_back(Json{{"id", wire(command.entity().to_bits())}, {"components", std::move(records)}});
  }
  return Json{{"entities", std::move(entities)}};
}

TEST(BoardTableGpu, TheHoverControlsOfASelectedTable) {
  const auto texels = gpu_testing::draw_board(
      varkel_renderer::gpu::Backend::WebGPU, table_board(), 600, 400, [](load::RenderHost& host) {
        const auto cell = varkel_editor::host::id_translation::local_of_wire(host.world, gpu_testing::kEntityBase + 2);
        ASSERT_TRUE(cell);
        host.preview().selection = {*cell};
        // On the "+" of the line between the rows, 16.5 left of the table.
        host.world.insert_resource(varkel_core::hovered::HoveredEntity{std::nullopt, {64.0f, 201.0f}, 1.0f});
      });
  const varkel_gpu::RgbaImage image{texels.width, texels.height, texels.bytes};
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(
      image, varkel_base::testing::source_path("board/tests/references") / "render_table_hover.png"));
}

}  // namespace
}  // namespace varkel_board
