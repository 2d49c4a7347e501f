/*
 * Turns component records into pixels. board_of wraps the records as snapshot entities, and
 * draw_board loads such a snapshot into a host, lets the caller change it, draws up to twelve
 * frames into one texture and reads that texture back. Problems are reported with EXPECT, so the
 * caller still gets an image to work with, an empty one when the readback fails.
 */
#include "board_gpu.hpp"

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/testing/served_assets.hpp>

namespace varkel_board::gpu_testing {

varkel_base::json::Json board_of(const std::vector<varkel_base::json::Json>& records) {
  auto entities = varkel_base::json::Json::array();
  std::uint64_t n = 1;
  for (const auto& record : records) {
    entities.push_back({{"id", kEntityBase + n++}, {"components", varkel_base::json::Json::array({record})}});
  }
  return varkel_base::json::Json{{"entities", std::move(entities)}};
}

varkel_gpu::TexelImage draw_board(varkel_renderer::gpu::Backend backend, const varkel_base::json::Json& snapshot,
                                  std::uint32_t width, std::uint32_t height,
                                  const std::function<void(load::RenderHost&)>& adjust, bool keeps_moving) {
  const varkel_utils::testing::ServedAssets assets(varkel_base::testing::build_path("asset-root"));
  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  // Entered before the host is made. Locals go in reverse order, so the task set also outlives the
  // host.
  const auto entered = tasks.enter();
  const varkel_gpu::Gpu& gpu = varkel_gpu::harness::test_gpu();
  auto context = varkel_renderer::gpu::GpuContext::for_board(gpu);
  context.backend = backend;
  context.resize(width, height);
  varkel_base::clock::ManualClock clock;
  auto [host, refused] = load::load_board(snapshot, {}, std::move(context), clock);
  EXPECT_TRUE(refused.empty());
  adjust(*host);
  host->resize(width, height, width, height, 1.0f);
  // Half the size at zoom 1: a 480 x 240 image is centred on world (240, 120).
  load::set_view(*host, {static_cast<float>(width) / 2.0f, static_cast<float>(height) / 2.0f, 1.0f});
  const auto target = varkel_gpu::create_texture_2d(
      gpu.device(), {.label = "board_test_target",
                     .width = width,
                     .height = height,
                     .format = WGPUTextureFormat_RGBA8UnormSrgb,
                     .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc});
  // Each frame asks for fonts; the loads run to their end before the next one.
  for (int frame = 0; frame < 12; ++frame) {
    (void)host->render_to_texture(target, width, height);
    // Leaves before running the tasks, so the target keeps the frame after which nothing more was
    // asked for.
    if (!host->needs_continuous_update()) break;
    tasks.run();
  }
  // Fails for a still board that never settled in twelve frames and for a playing one that did.
  EXPECT_EQ(host->needs_continuous_update(), keeps_moving);
  auto texels = varkel_gpu::read_texture(gpu, target);
  EXPECT_TRUE(texels);
  EXPECT_TRUE(gpu.take_errors().empty());
  return texels ? std::move(*texels) : varkel_gpu::TexelImage{};
}

}  // namespace varkel_board::gpu_testing
