// The video plugin's frame after one of 1,000 cards moved (its world update and the prepare of
// the card the host hands it), against the first full pass that gives every card its action,
// texts and drawn instance: medians of rounds.
//   video move cards=1000 a_us=<t> b_us=<t> ratio=<r>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_video_element/factory.hpp>
#include <varkel_plugin_video_element/render_plugin.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>

namespace {

using varkel_base::testing::median;
using namespace varkel_plugin_video_element;
using varkel_core::components::Transform;
namespace runtime = varkel_renderer::runtime;

constexpr int kCards = 1000;
// An odd count makes the median the time of one actual round.
constexpr int kRounds = 9;

// The cast keeps the low byte, so the values wrap: byte 37 is 259, stored as 3.
varkel_utils::image::RgbaImage poster() {
  varkel_utils::image::RgbaImage image{64, 36, std::vector<std::uint8_t>(64 * 36 * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 7);
  return image;
}

}  // namespace

int main() {
  const auto gpu = varkel_renderer::test_scene::or_exit(varkel_gpu::shared_gpu());
  varkel_renderer::backend::WgpuBackend backend;
  backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(*gpu));
  const factory::VideoSourceFactory factory;
  std::vector<double> full_us;
  std::vector<double> moved_us;
  for (int round = 0; round < kRounds; ++round) {
    // The fetch does nothing, so no loading enters the timing and the poster arrives only through
    // the pending queue below. Plugin and world are new in each round, otherwise only the first
    // would measure a full build.
    renderer::VideoPlugin plugin([](std::string, renderer::PendingQueue, renderer::FailedQueue) {});
    plugin.init(*backend.gpu_context());
    runtime::VoskWorld world;
    std::vector<runtime::EntityId> cards;
    for (int i = 0; i < kCards; ++i) {
      const runtime::EntityId card = world.spawn_empty();
      // The cards share one poster URL but differ in video and duration. They stand 40 to a row,
      // 40 apart across and 30 down: card 41 is at (-760, -370).
      const varkel_base::json::Json record{{"url", "/v/" + std::to_string(i) + ".mp4"}, {"poster_url", "/v/poster.png"},
                                           {"duration", i}, {"width", 32}, {"height", 18},
                                           {"x", (i % 40) * 40 - 800}, {"y", (i / 40) * 30 - 400}};
      if (!factory.add_to_entity(world, card, record)) return 1;
      cards.push_back(card);
    }
    const auto frame = [&](std::span<const runtime::EntityId> handed) {
      runtime::PrepareContext context;
      context.gpu = backend.gpu_context();
      context.camera = {1280, 720, 0, 0, 1};
      std::vector<runtime::RenderItem> items;
      const auto start = std::chrono::steady_clock::now();
      plugin.update_world(world, {}, 0.0);
      plugin.prepare(world, handed, context, items);
      // The clock stops before the wait for the GPU, so only the time spent in the two calls
      // counts.
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      (void)gpu->wait_for_submitted_work();
      // Without this the second frame would still find the marks left by building the cards, not
      // just the move.
      world.dirty.clear();
      return std::pair{us, items.size()};
    };
    // The poster is known before the timed pass, as on a board whose posters were cached.
    plugin.pending_queue()->push_back({"/v/poster.png", poster()});
    const auto [built_us, built] = frame(cards);
    // Card 500 was placed at (0, -40), so this really changes its transform.
    world.put(cards[kCards / 2], Transform{{5.0f, 5.0f}, {1, 1}, 0, 0});
    const auto [one_us, moved] = frame(std::span(&cards[kCards / 2], 1));
    // The times mean something only if the poster was ready and the cards drawn: 1,000 items from
    // the first pass, one from the second.
    if (built != static_cast<std::size_t>(kCards) || moved != 1 || plugin.stats()[1] != kCards) {
      std::fprintf(stderr, "the cards were not all drawn (%zu, %zu, %u)\n", built, moved, plugin.stats()[1]);
      return 1;
    }
    full_us.push_back(built_us);
    moved_us.push_back(one_us);
  }
  // The ratio is the moved frame over the full pass: 5 us against 1,000 us would print 0.0050.
  const double a = median(moved_us);
  const double b = median(full_us);
  std::printf("video move cards=%d a_us=%.1f b_us=%.1f ratio=%.4f\n", kCards, a, b, a / b);
  return 0;
}
