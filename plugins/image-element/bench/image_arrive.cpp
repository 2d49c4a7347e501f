// The frame after one 64 x 64 picture arrives on a board of 1,000 drawn images (its upload,
// mip levels, uniform and bind group included), against the frame that builds all 1,000 as
// they arrive together: the plugin's prepare, timed as the host calls it, medians of rounds.
//   image arrive images=1000 a_us=<t> b_us=<t> ratio=<r>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_image_element/render_plugin.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>
#include <varkel_base/testing/timing.hpp>

namespace {

using varkel_base::testing::median;
using namespace varkel_plugin_image_element;
using varkel_core::components::Transform;
namespace runtime = varkel_renderer::runtime;

// The size of the standing board; each round spawns one entity more, the newcomer.
constexpr int kImages = 1000;
// An odd count, so that the sorted rounds have a single middle value.
constexpr int kRounds = 9;

// Fills 16,384 bytes (64 × 64 × 4) with i * 7 + seed, cut to a byte: at i = 40 and seed 0, 280
// becomes 24. Seeds 256 apart therefore give the same pixels.
varkel_utils::image::RgbaImage picture(int seed) {
  varkel_utils::image::RgbaImage image{64, 64, std::vector<std::uint8_t>(64 * 64 * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return image;
}

}  // namespace

int main() {
  const auto gpu = varkel_renderer::test_scene::or_exit(varkel_gpu::shared_gpu());
  varkel_renderer::backend::WgpuBackend backend;
  backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(*gpu));
  const varkel_base::clock::ManualClock clock(1.7e12);
  std::vector<double> all_us;
  std::vector<double> one_us;
  for (int round = 0; round < kRounds; ++round) {
    // A new plugin each round, so no picture is carried over from the last. Its fetch callback
    // does nothing; pictures arrive only when the loop below pushes them into the pending queue.
    renderer::ImagePlugin plugin(clock, [](std::string, std::uint32_t, renderer::PendingQueue, renderer::FailedQueue) {});
    plugin.init(*backend.gpu_context());
    runtime::VoskWorld world;
    std::vector<runtime::EntityId> entities;
    for (int i = 0; i < kImages + 1; ++i) {
      // Forty columns, 30 units apart: i = 41 lands at (-570, -320). At 28 units a side, the
      // images do not overlap.
      const float x = static_cast<float>(i % 40) * 30.0f - 600.0f;
      const float y = static_cast<float>(i / 40) * 30.0f - 350.0f;
      entities.push_back(world.spawn(Transform{{x, y}, {1, 1}, 0, 0},
                                     components::ImageSource{"/img/" + std::to_string(i) + ".png", "", "", 28, 28, 0}));
    }
    // Only the plugin's prepare lies between the two clock readings. The wait for the GPU comes
    // after the second, so one call's submitted work is neither counted nor left running into the
    // next.
    const auto prepare = [&](std::span<const runtime::EntityId> handed) {
      runtime::PrepareContext context;
      context.gpu = backend.gpu_context();
      context.camera = {1280, 720, 0, 0, 1};
      std::vector<runtime::RenderItem> items;
      const auto start = std::chrono::steady_clock::now();
      plugin.prepare(world, handed, context, items);
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      (void)gpu->wait_for_submitted_work();
      return std::pair{us, items.size()};
    };
    const std::span<const runtime::EntityId> board(entities.data(), kImages);
    (void)prepare(board);  // every fetch starts
    // Queued under the same paths the entities were spawned with, all before the next prepare, so
    // that a single timed call takes in the whole board.
    for (int i = 0; i < kImages; ++i) {
      plugin.pending_queue()->push_back({"/img/" + std::to_string(i) + ".png", varkel_utils::image::Static{picture(i)}});
    }
    const auto [built_us, built] = prepare(board);
    // The last entity, which the board span leaves out; its first prepare is untimed, like the
    // board's.
    const std::span<const runtime::EntityId> newcomer(&entities.back(), 1);
    (void)prepare(newcomer);
    plugin.pending_queue()->push_back({"/img/" + std::to_string(kImages) + ".png", varkel_utils::image::Static{picture(kImages)}});
    const auto [arrived_us, arrived] = prepare(newcomer);
    // A round counts only if the board gave 1,000 items, the newcomer one, and the plugin's own
    // count is 1,001; otherwise the run ends with 1 and prints no timing.
    if (built != static_cast<std::size_t>(kImages) || arrived != 1 || plugin.stats()[1] != kImages + 1) {
      std::fprintf(stderr, "the images were not all drawn (%zu, %zu, %u)\n", built, arrived, plugin.stats()[1]);
      return 1;
    }
    all_us.push_back(built_us);
    one_us.push_back(arrived_us);
  }
  // If cost followed the number of pictures alone, a / b would be near 0.001; work that each frame
  // does regardless of arrivals pushes it up.
  const double a = median(one_us);
  const double b = median(all_us);
  std::printf("image arrive images=%d a_us=%.1f b_us=%.1f ratio=%.4f\n", kImages, a, b, a / b);
  return 0;
}
