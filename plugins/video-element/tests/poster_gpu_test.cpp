// Posters fetched from a folder served on the loopback interface, through the plugin's own
// fetch, and drawn.
#include <varkel_plugin_video_element/render_plugin.hpp>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <varkel_base/testing/paths.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_image_element/render_plugin.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/testing/served_assets.hpp>

namespace varkel_plugin_video_element::renderer {
namespace {

using components::VideoSource;
using varkel_core::components::Transform;
namespace runtime = varkel_renderer::runtime;

// A poster arrives with its lower mip levels already made, a still's and a moving picture's
// first frame alike, so that drawing it only copies them to the GPU.
TEST(VideoPosters, ArriveWithTheirMipLevels) {
  // A machine where no GPU can be had fails here with the error's text, before anything is built
  // on it.
  auto gpu = varkel_gpu::shared_gpu();
  ASSERT_TRUE(gpu) << to_string(gpu.error());
  varkel_renderer::backend::WgpuBackend backend;
  backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(**gpu));
  VideoPlugin plugin;
  plugin.init(*backend.gpu_context());
  const varkel_utils::testing::ServedAssets served(varkel_base::testing::source_path("board/tests/image_assets"));
  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  // The returned object is named so that it lives to the end of the test, keeping the task set
  // entered while prepare starts the fetches and poll drives them.
  const auto entered = tasks.enter();

  VoskWorld world;
  std::vector<EntityId> cards;
  float x = -100;
  // One still and one animated file, because both have to end up as a single image with levels.
  for (const char* poster : {"/assets/img/natural.png", "/assets/img/anim.gif"}) {
    VideoSource source;
    source.url = "/v/clip.mp4";
    source.poster_url = poster;
    cards.push_back(world.spawn(Transform{{x, 0}, {1, 1}, 0, 0}, source));
    x += 200;
  }
  // Called twice with the same cards and camera: the first call starts the fetches, the second one
  // works with the posters that have arrived.
  const auto prepare = [&] {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.camera = {800, 600, 0, 0, 1};
    std::vector<runtime::RenderItem> items;
    plugin.prepare(world, cards, context, items);
    return items;
  };
  (void)prepare();
  // A reference to the plugin's own queue, so the loop sees arrivals without another prepare.
  const auto& pending = *plugin.pending_queue();
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // Sleeps only when poll had nothing to do. The one-minute limit turns a fetch that never
  // finishes into a failed assertion instead of a hang.
  while (pending.size() < 2 && std::chrono::steady_clock::now() < until) {
    if (tasks.poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(pending.size(), 2u);
  for (const PendingPoster& arrived : pending) {
    namespace image_renderer = varkel_plugin_image_element::renderer;
    // mips holds only the levels below full size, hence the 1 added for the image itself.
    ASSERT_EQ(arrived.mips.size() + 1, image_renderer::mip_level_count(arrived.image.width, arrived.image.height))
        << arrived.url;
    std::uint32_t width = arrived.image.width, height = arrived.image.height;
    for (const auto& level : arrived.mips) {
      // Each side is halved rounding down but never below 1, so 5x1 is followed by 2x1 and then
      // 1x1.
      width = std::max(width / 2, 1u);
      height = std::max(height / 2, 1u);
      EXPECT_EQ(std::pair(level.width, level.height), std::pair(width, height)) << arrived.url;
      // Four bytes per pixel with no row padding; size_t comes first so the product is not
      // computed in 32 bits.
      EXPECT_EQ(level.pixels.size(), std::size_t{width} * height * 4);
    }
  }
  EXPECT_EQ(prepare().size(), 2u);
  for (const EntityId card : cards) EXPECT_NE(plugin.instance(card), nullptr);
  // GPU validation errors do not show in the results of the calls above, so they are collected at
  // the end.
  EXPECT_TRUE((*gpu)->take_errors().empty());
}

}  // namespace
}  // namespace varkel_plugin_video_element::renderer
