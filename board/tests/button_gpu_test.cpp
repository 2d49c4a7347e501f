// "button" records drawn by a loaded board against a stored reference: a label alone, an
// icon alone, both in one centred row, a Cyrillic label (as wide as its letters, not its
// bytes), and the same buttons with the pointer over one, which shows its hover colour.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_board/load.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_editor/host/id_translation.hpp>

#include "board_gpu.hpp"

namespace varkel_board {
namespace {

using varkel_base::json::Json;

constexpr const char* kAtlas = "/assets/svg/icons.atlas";

Json button(double x, double y, Json extra) {
  Json record{{"type", "button"}, {"x", x},         {"y", y},          {"width", 140},
              {"height", 48},     {"fontSize", 16}, {"color", "#FFFFFF"}, {"hoverColor", "#A8C8F0"}};
  record.update(extra);
  return record;
}

TEST(BoardButtonGpu, RowsOfIconAndLabelAndTheHoveredButton) {
  const std::vector<Json> records{
      button(90, 50, {{"label", "OK"}}),
      button(250, 50, {{"icon", "star"}, {"iconAtlas", kAtlas}}),
      button(410, 50, {{"icon", "star"}, {"iconAtlas", kAtlas}, {"label", "Save"}, {"textColor", "#1040A0"}}),
      button(90, 130, {{"label", "Привет"}}),
      // The pointer rests on this one.
      button(250, 130, {{"icon", "star"}, {"iconAtlas", kAtlas}, {"label", "Save"}}),
      button(410, 130, {{"label", "Wide label"}, {"color", "#F4E0B0"}, {"cornerRadius", 20}}),
  };
  const auto texels = gpu_testing::draw_board(
      varkel_renderer::gpu::Backend::WebGPU, gpu_testing::board_of(records), 500, 180,
      [](load::RenderHost& host) {
        const auto hovered = varkel_editor::host::id_translation::local_of_wire(host.world, gpu_testing::kEntityBase + 5);
        ASSERT_TRUE(hovered);
        host.world.insert_resource(varkel_core::hovered::HoveredEntity{hovered, {250.0f, 130.0f}, 1.0f});
      });
  const varkel_gpu::RgbaImage image{texels.width, texels.height, texels.bytes};
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(
      image, varkel_base::testing::source_path("board/tests/references") / "buttons.png"));
}

}  // namespace
}  // namespace varkel_board
