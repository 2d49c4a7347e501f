// Pictures that would exhaust the machine of whoever opens their board, their files made as
// the test runs, drawn as `varkel-board render` draws a board: what the pictures hold is the
// textures of the size they are drawn at, counted exactly, and within the board's budgets.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_board/load.hpp>
#include <varkel_board/render.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_plugin_image_element/render_plugin.hpp>
#include <varkel_renderer/budgets.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/testing/image_files.hpp>
#include <varkel_utils/testing/served_assets.hpp>

#include "board_gpu.hpp"

namespace varkel_board {
namespace {

using varkel_base::json::Json;
using varkel_plugin_image_element::renderer::BudgetUse;
using varkel_plugin_image_element::renderer::ImagePlugin;
using varkel_plugin_image_element::renderer::texture_bytes;
namespace budgets = varkel_renderer::budgets;

using Files = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

struct Drawn {
  BudgetUse use;
  std::size_t left_out = 0;
};

Json picture(const std::string& file, double x, double y, double side) {
  return {{"type", "image.source"}, {"url", "/assets/img/" + file}, {"width", side}, {"height", side}, {"x", x}, {"y", y}};
}

// The board drawn to its end, framed on its content as the command frames it.
Drawn draw(const Files& files, const std::vector<Json>& records) {
  const auto root = std::filesystem::temp_directory_path() / ("varkel_budget_" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "assets" / "img");
  for (const auto& [file, bytes] : files) {
    std::ofstream(root / "assets" / "img" / file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Drawn drawn;
  {
    const varkel_utils::testing::ServedAssets served(root);
    varkel_utils::net::local_tasks::LocalTaskSet tasks;
    const auto entered = tasks.enter();
    const varkel_base::clock::ManualClock clock;
    auto [host, refused] = load::load_board(gpu_testing::board_of(records), {},
                                            varkel_renderer::gpu::GpuContext::for_board(varkel_gpu::harness::test_gpu()),
                                            clock);
    EXPECT_TRUE(refused.empty());
    render::RenderOptions options;
    options.out = root / "drawn.png";
    const auto settled = render::draw_host(*host, tasks, options);
    EXPECT_TRUE(settled && *settled);
    for (const auto& plugin : host->runtime->plugins()) {
      if (const auto* images = dynamic_cast<const ImagePlugin*>(plugin.get())) {
        drawn.use = images->budget_use();
        drawn.left_out = images->omissions(host->world).size();
      }
    }
  }
  std::filesystem::remove_all(root);
  return drawn;
}

// Twelve 1000 × 1000 pictures of 64 frames drawn at 300: eleven keep their frames at 300 × 300,
// and the twelfth, which would pass the budget, shows its first frame.
TEST(PictureBudgets, AnimatedPicturesKeepFramesOfTheSizeDrawnWithinTheirBudget) {
  const auto gif = varkel_utils::testing::gif_of_pixels(1000, 1000, 64, 5);
  Files files;
  std::vector<Json> records;
  for (int i = 0; i < 12; ++i) {
    files.emplace_back("frames" + std::to_string(i) + ".gif", gif);
    records.push_back(picture(files.back().first, 150.0 + 320.0 * (i % 4), 150.0 + 320.0 * (i / 4), 300));
  }
  const Drawn drawn = draw(files, records);
  EXPECT_EQ(drawn.use, (BudgetUse{texture_bytes(300, 300), 11 * 64 * texture_bytes(300, 300)}));
  EXPECT_LE(drawn.use.animation_bytes, budgets::kAnimationFrameBytes);
  EXPECT_EQ(drawn.left_out, 1u);
}

// An 11500 × 11500 picture drawn 400 wide is decoded at its sixteenth, 718 × 718, the
// smallest halving that still covers it; the far picture keeps the view from zooming in.
TEST(PictureBudgets, HugePictureIsDecodedAtTheHalvingItIsDrawnAt) {
  const Files files{{"huge.png", varkel_utils::testing::flat_png(11500, 11500, {200, 60, 20, 255})},
                    {"small.png", varkel_utils::testing::flat_png(16, 16, {20, 60, 200, 255})}};
  const Drawn drawn = draw(files, {picture("huge.png", 200, 200, 400), picture("small.png", 1500, 200, 16)});
  EXPECT_EQ(drawn.use, (BudgetUse{texture_bytes(718, 718) + texture_bytes(16, 16), 0}));
  EXPECT_LE(drawn.use.picture_bytes, budgets::kPictureBytes);
  EXPECT_EQ(drawn.left_out, 0u);
}

}  // namespace
}  // namespace varkel_board
