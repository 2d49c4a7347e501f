// The file system's frame after 100 cards moved, on a board of 1,000 cards and on one of
// 10,000: the sync follows the changed cards, not the board. Prints
//   file sync cards=10000 a_us=<1,000 cards> b_us=<10,000 cards> ratio=<b_us / a_us>
#include <cstdio>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_file/factory.hpp>
#include <varkel_plugin_file/plugin.hpp>

namespace {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;

// Ids k * 97 + round stay distinct within a round, since 97 shares no factor with 1,000 or 10,000,
// so exactly this many cards move on either board.
constexpr std::size_t kMoved = 100;
// An odd count leaves one middle sample for the median.
constexpr int kRounds = 31;

double moved_frame_us(std::size_t cards) {
  varkel_core::world::VoskWorld world;
  const varkel_plugin_file::factory::FileComponentFactory factory;
  varkel_plugin_file::plugin::FileSystem system;
  varkel_core::preview::PreviewState preview;
  std::vector<EntityId> board;
  for (std::size_t i = 0; i < cards; ++i) {
    const EntityId card = world.spawn_empty();
    // Cards stand in rows of 100, 300 apart: card 250 lands at x = 15000, y = 600. Card 0 gets
    // size 0, which counts as unknown.
    const Json record{{"type", "file"},
                      {"x", static_cast<double>(i % 100) * 300.0},
                      {"y", static_cast<double>(i / 100) * 300.0},
                      {"fileName", "report " + std::to_string(i) + ".pdf"},
                      {"sizeBytes", 1024 * i}};
    if (!factory.add_to_entity(world, card, record)) std::fprintf(stderr, "card %zu refused\n", i);
    board.push_back(card);
  }
  // Untimed: every card is new here and gets its children built. Clearing the marks afterwards
  // keeps that work out of the first timed round.
  system.update(world, preview);
  world.dirty.clear();
  std::vector<double> frames;
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t k = 0; k < kMoved; ++k) {
      // In round 0 on 1,000 cards, k = 11 gives 1067 and wraps to card 67; each later round shifts
      // the whole pick by one.
      const EntityId card = board[(k * 97 + static_cast<std::size_t>(round)) % board.size()];
      world.get_mut<varkel_core::components::Transform>(card)->position.x += 1.0f;
      world.dirty.mark_component_changed<varkel_core::components::Transform>(card);
    }
    frames.push_back(varkel_base::testing::time_us([&] { system.update(world, preview); }));
    // Cleared outside the timed call, so the next round sees its own moves and not those of
    // earlier rounds.
    world.dirty.clear();
  }
  return varkel_base::testing::median(frames);
}

}  // namespace

int main() {
  const double a_us = moved_frame_us(1000);
  const double b_us = moved_frame_us(10000);
  // A ratio near 1 means the cost follows the moved cards; near 10, the board. A zero first time
  // prints 0 instead of dividing by it.
  std::printf("file sync cards=10000 a_us=%.1f b_us=%.1f ratio=%.2f\n", a_us, b_us, a_us > 0.0 ? b_us / a_us : 0.0);
  return 0;
}
