// Text runs drawn by the board as a session draws them, with the generated fonts served on
// the loopback interface: signed-distance and vector runs, bold, italic and Cyrillic, runs
// clipped by the shape they belong to (one of them turned with it about its centre) and a run
// that keeps a non-uniform scale, against stored references; the data-texture back end draws
// the same image.
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_board/load.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_plugin_text_element/components.hpp>

#include "board_gpu.hpp"

namespace varkel_board {
namespace {

using varkel_base::json::Json;
using varkel_renderer::gpu::Backend;

constexpr std::uint32_t kWidth = 480, kHeight = 300;

Json placed_at(double x, double y, double rotation = 0.0, Json scale = Json::array({1, 1})) {
  return {{"type", "transform"}, {"position", Json::array({x, y})}, {"scale", std::move(scale)}, {"rotation", rotation}};
}

Json run(const char* text, double size, const char* color, bool bold = false, bool italic = false) {
  return {{"type", "text-element.content"}, {"text", text}, {"fontSize", size}, {"color", color},
          {"bold", bold},  {"italic", italic}};
}

Json rect(double width, double height, const char* fill) {
  return Json::array({Json{{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", width}, {"height", height}},
                      Json{{"type", "shape-element.fill"}, {"color", fill}}});
}

Json parent(std::uint64_t index) { return {{"type", "parent"}, {"entity", gpu_testing::kEntityBase + index}}; }

Json entity(std::uint64_t index, Json components) { return {{"id", gpu_testing::kEntityBase + index}, {"components", std::move(components)}}; }

Json with(Json list, const Json& more) {
  list.push_back(more);
  return list;
}

// World (0, 0) at the top-left corner, one pixel per unit.
Json text_board() {
  Json entities = Json::array();
  entities.push_back(entity(1, {placed_at(12, 30), run("Regular 18, мир", 18, "#202020")}));
  entities.push_back(entity(2, {placed_at(12, 60), run("Bold 18, Жук", 18, "#202020", true)}));
  entities.push_back(entity(3, {placed_at(12, 90), run("Italic 18, щит", 18, "#2040A0", false, true)}));
  entities.push_back(entity(4, {placed_at(12, 165), run("Vector Жж", 64, "#202020")}));
  entities.push_back(entity(5, {placed_at(12, 215), run("Bold italic 56", 56, "#A03030", true, true)}));
  // A shape and the run inside it, which runs past its right edge: cut at the edge.
  entities.push_back(entity(10, with(rect(150, 40, "#E0D8C0"), placed_at(330, 40))));
  entities.push_back(entity(11, {placed_at(-65, 6), parent(10), run("Clipped by its shape", 20, "#204020")}));
  // The same, turned: the run turns about the shape's centre and stays cut at its edge.
  entities.push_back(entity(12, with(rect(150, 40, "#C8D8E8"), placed_at(360, 130, 0.4))));
  entities.push_back(entity(13, {placed_at(-65, 6), parent(12), run("Turned and clipped", 20, "#202060")}));
  // Twice as wide as tall.
  entities.push_back(entity(20, {placed_at(260, 270, 0.0, Json::array({2, 1})), run("Wide", 24, "#602060")}));
  return Json{{"entities", std::move(entities)}};
}

varkel_gpu::TexelImage draw(Backend backend, const Json& snapshot,
                            const std::function<void(load::RenderHost&)>& adjust) {
  return gpu_testing::draw_board(backend, snapshot, kWidth, kHeight, adjust);
}

TEST(BoardTextGpu, RunsOfEveryKindAgainstTheirReference) {
  const auto keep_wide = [](load::RenderHost& host) {
    using varkel_plugin_text_element::components::TextContent;
    std::optional<varkel_core::entity::EntityId> wide;
    host.world.each<TextContent>([&](varkel_core::entity::EntityId e, const TextContent& t) {
      if (t.text == "Wide") wide = e;
    });
    ASSERT_TRUE(wide);
    ASSERT_TRUE(host.world.insert(*wide, varkel_plugin_text_element::components::PreserveNonUniformTextScale{}));
  };
  const auto texels = draw(Backend::WebGPU, text_board(), keep_wide);
  const varkel_gpu::RgbaImage image{texels.width, texels.height, texels.bytes};
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(
      image, varkel_base::testing::source_path("board/tests/references") / "text_runs.png"));
  EXPECT_EQ(draw(Backend::WebGL2, text_board(), keep_wide).bytes, texels.bytes);
}

}  // namespace
}  // namespace varkel_board
