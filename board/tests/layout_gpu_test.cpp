// A rectangle dragged over a grid container of three items, drawn by a loaded board: the items
// make room at the slot under the pointer, the slot is outlined dashed and the container is
// highlighted.
#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_board/load.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_plugin_layout/drag.hpp>
#include <varkel_plugin_layout/system.hpp>

#include "board_gpu.hpp"

namespace varkel_board {
namespace {

using varkel_base::json::Json;

// Entity `n` of the board: offsetting by kEntityBase gives the id that `item_of` links to and the
// drag later looks up, so all three must use the same base.
Json numbered(std::uint64_t n, Json records) {
  return Json{{"id", gpu_testing::kEntityBase + n}, {"components", std::move(records)}};
}

// `x` and `y` are the rectangle's centre, not a corner: the container at (180, 160) sized 320 ×
// 200 spans x 20 to 340 and y 60 to 260.
Json layout_rect(double x, double y, double w, double h, const char* fill) {
  return Json{{"type", "shape"},  {"shape", "rect"}, {"position", Json::array({x, y})}, {"size", Json::array({w, h})},
              {"fillColor", fill}, {"strokeColor", "#334155"}, {"strokeWidth", 2}};
}

// Takes the container's small number, as passed to `numbered`, not its full id; `order` is the
// item's place in the flow, from 0.
Json item_of(std::uint64_t container, int order) {
  return Json{{"type", "layout-item"}, {"container", gpu_testing::kEntityBase + container}, {"order", order}};
}

TEST(BoardLayoutGpu, ADragOpensADashedSlotInTheHighlightedContainer) {
  Json container = layout_rect(180, 160, 320, 200, "#F1F5F9");
  // Must precede the snapshot, which copies `container`.
  container["strokeColor"] = "#94A3B8";
  // Entities 2 to 4 are linked to container 1 and start at (0, 0), leaving their places to the
  // layout pass. Entity 5 has no layout-item, so it starts as a free rectangle, right of the
  // container's edge at x 340.
  const Json snapshot{
      {"entities",
       Json::array({numbered(1, Json::array({Json{{"type", "entity_type"}, {"entity_type", "layout"}},
                                             Json{{"type", "disable-shape-text"}},
                                             Json{{"type", "layout"}, {"mode", "grid"}, {"gridColumns", 3},
                                                  {"paddingAll", 16}, {"gap", 12}},
                                             container})),
                    numbered(2, Json::array({layout_rect(0, 0, 70, 50, "#F97316"), item_of(1, 0)})),
                    numbered(3, Json::array({layout_rect(0, 0, 70, 50, "#22C55E"), item_of(1, 1)})),
                    numbered(4, Json::array({layout_rect(0, 0, 70, 50, "#60A5FA"), item_of(1, 2)})),
                    numbered(5, Json::array({layout_rect(420, 60, 50, 50, "#A78BFA")}))})}};
  const auto texels = gpu_testing::draw_board(
      varkel_renderer::gpu::Backend::WebGPU, snapshot, 480, 320, [&](load::RenderHost& host) {
        // The items settled in their cells, then the rectangle picked up and carried over the
        // second cell.
        varkel_plugin_layout::system::LayoutSystem settle;
        // Runs before the pickup, so that the drag starts from items in their cells rather than
        // stacked at (0, 0).
        for (int i = 0; i < 2; ++i) settle.update(host.world, host.preview());
        const auto rectangle = varkel_core::entity::EntityId::from_bits(gpu_testing::kEntityBase + 5);
        const auto dragged = host.world.lookup_synced({gpu_testing::kEntityBase + 5});
        ASSERT_TRUE(dragged || rectangle);
        const auto element = dragged.value_or(*rectangle);
        varkel_core::tools::ToolContext ctx{host.world, host.input_state, *host.bounds_providers, host.preview()};
        // The pickup point is the rectangle's own centre, so pointer and rectangle then move by
        // the same (-250, 40).
        host.input_state.world_position = {420, 60};
        const varkel_core::entity::EntityId ids[] = {element};
        varkel_plugin_layout::drag::init_drag_preview(ctx, ids);
        host.input_state.world_position = {170, 100};
        // A copy, so that only the position changes and the world keeps the rectangle at (420,
        // 60); the move lives in the preview alone.
        varkel_core::components::Transform carried = *host.world.get<varkel_core::components::Transform>(element);
        carried.position = {170, 100};
        host.preview().set_transform(element, carried);
        varkel_plugin_layout::drag::update_drag_preview(ctx);
      });
  // The image is the only check on the slot, the highlight and the shifted items, so a change to
  // any of them shows up here.
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(
      varkel_gpu::RgbaImage{texels.width, texels.height, texels.bytes},
      varkel_base::testing::source_path("board/tests/references") / "layout_drag_slot.png"));
}

}  // namespace
}  // namespace varkel_board
