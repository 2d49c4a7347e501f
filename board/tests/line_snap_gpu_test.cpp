// A line end dragged near a rectangle, drawn by a loaded board: the four side markers of the
// rectangle (white, the proposed side blue, blue rims) and the line drawn to the snapped end.
#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_board/load.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_plugin_line_element/binding_snap.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/handle_edit.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>

#include "board_gpu.hpp"

namespace varkel_board {
namespace {

using varkel_base::json::Json;
namespace line = varkel_plugin_line_element;

// The end dragged 10 units outside the rectangle's top side, at its centre: the top centre is
// proposed, so its marker is the blue one.
TEST(BoardLineGpu, SnapMarkersOfADraggedEnd) {
  const Json rect{{"type", "shape"},
                  {"shape", "rect"},
                  {"position", Json::array({150, 100})},
                  {"size", Json::array({120, 80})},
                  {"fill", "#E8E8E8"},
                  {"stroke", {{"color", "#606060"}, {"width", 2}, {"style", "solid"}}}};
  const Json segment{{"type", "line.element.geometry"}, {"startX", 30}, {"startY", 190}, {"endX", 60}, {"endY", 160},
                     {"color", "#303040"}, {"thickness", 3}};
  std::optional<line::binding_snap::LineHandleSnapPreview> proposal;
  const auto texels = gpu_testing::draw_board(
      varkel_renderer::gpu::Backend::WebGPU, gpu_testing::board_of({rect, segment}), 300, 220, [&](load::RenderHost& host) {
        varkel_core::entity::EntityId dragged;
        host.world.each<line::components::LineGeometry>([&](auto e, const auto&) { dragged = e; });
        const std::uint32_t end = line::handle_ids::LineHandle::end().encode();
        auto& preview = host.preview();
        const auto snapped =
            line::handle_edit::preview_handle_edit(end, host.world, dragged, preview, {150.0f, 150.0f}, 1.0f);
        preview.set_custom(varkel_core::preview::kHandleEditPreviewKey,
                           varkel_core::components::handles::HandleEditPreview{dragged, end, snapped});
        using line::binding_snap::LineHandleSnapPreview;
        if (const auto* p = preview.get_custom<LineHandleSnapPreview>(line::binding_snap::kLineSnapKey)) proposal = *p;
      });
  ASSERT_TRUE(proposal);
  EXPECT_EQ(proposal->anchor_kind, line::binding_snap::kAutoCenter);
  EXPECT_EQ(proposal->side, 0);  // top
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(
      varkel_gpu::RgbaImage{texels.width, texels.height, texels.bytes},
      varkel_base::testing::source_path("board/tests/references") / "line_snap_markers.png"));
}

}  // namespace
}  // namespace varkel_board
