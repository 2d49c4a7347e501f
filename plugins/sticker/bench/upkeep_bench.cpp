// 10,000 notes with text and authors: the plugin's first full pass over them (authors dirty,
// as after the board opened), then the frame after one note moved. Prints
//   sticker upkeep stickers=10000 full_us=<t> moved_us=<t> ratio=<moved_us/full_us>
// and fails when the moved frame marked any other note.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_sticker/factory.hpp>
#include <varkel_plugin_sticker/render_plugin.hpp>
#include <varkel_base/testing/timing.hpp>

namespace {

using varkel_base::testing::median;
using varkel_base::testing::time_us;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_plugin_sticker::plugin::StickerPlugin;

constexpr std::size_t kStickers = 10000;
// An odd count, so the middle of the sorted times is a single measured round.
constexpr int kRounds = 31;

}  // namespace

int main() {
  varkel_core::world::VoskWorld world;
  const varkel_plugin_sticker::factory::StickerFactory factory;
  const varkel_base::clock::SteadyClock clock;
  std::vector<EntityId> notes;
  for (std::size_t i = 0; i < kStickers; ++i) {
    const EntityId entity = world.spawn_empty();
    // Rows of 100 notes, 200 apart across and 220 down, with seven authors taking turns: note 250
    // lands at x 10000, y 440, by "user-5".
    const Json record{{"type", "sticker"},
                      {"x", static_cast<double>(i % 100) * 200.0},
                      {"y", static_cast<double>(i / 100) * 220.0},
                      {"text", "Note " + std::to_string(i) + " with a line of text"},
                      {"authorUserId", "user-" + std::to_string(i % 7)},
                      {"authorDisplayName", "Author " + std::to_string(i % 7)}};
    if (!factory.add_to_entity(world, entity, record)) {
      std::fprintf(stderr, "note %zu refused\n", i);
      return 1;
    }
    notes.push_back(entity);
  }

  std::vector<double> full;
  for (int round = 0; round < kRounds; ++round) {
    // A new plugin each round, so nothing it remembers carries over from the round before; the
    // world itself is shared by all rounds.
    StickerPlugin plugin(clock);
    world.dirty.clear();
    full.push_back(time_us([&] { plugin.update_world(world, {}, 0.0); }));
  }

  StickerPlugin plugin(clock);
  // Untimed: this plugin gets its first pass over all notes here, so that the rounds below measure
  // only the frame after a move.
  plugin.update_world(world, {}, 0.0);
  std::vector<double> moved;
  for (int round = 0; round < kRounds; ++round) {
    // 7919 shares no factor with 10000, so no note repeats within the 31 rounds: 0, 7919, 5838 and
    // so on.
    const EntityId note = notes[(static_cast<std::size_t>(round) * 7919) % kStickers];
    // Must come before the move: the count below takes every mark still in the set as this
    // round's.
    world.dirty.clear();
    world.get_mut<varkel_core::components::Transform>(note)->position.x += 10.0f;
    world.dirty.mark_component_changed<varkel_core::components::Transform>(note);
    moved.push_back(time_us([&] { plugin.update_world(world, {}, 0.0); }));
    // Anything but the moved note counts, even a child of it.
    const auto others = std::ranges::count_if(world.dirty.changed, [&](EntityId marked) { return marked != note; });
    if (others != 0) {
      std::fprintf(stderr, "the moved frame marked %td other entities\n", others);
      return 1;
    }
  }
  const double full_us = median(full);
  const double moved_us = median(moved);
  std::printf("sticker upkeep stickers=%zu full_us=%.1f moved_us=%.1f ratio=%.4f\n", kStickers, full_us, moved_us,
              moved_us / full_us);
  return 0;
}
