// The audio plugin's world update while one of 1,000 cards plays and was moved, against its
// first full update that lays out all 1,000: medians of rounds.
//   audio playing cards=1000 a_us=<t> b_us=<t> ratio=<r>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_audio_element/factory.hpp>
#include <varkel_plugin_audio_element/render_plugin.hpp>

namespace {

using varkel_base::testing::median;
using namespace varkel_plugin_audio_element;
using varkel_core::components::Transform;
using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

constexpr int kCards = 1000;
// An odd count, so the median has a middle round.
constexpr int kRounds = 9;

}  // namespace

int main() {
  const factory::AudioSourceFactory factory;
  std::vector<double> full_us;
  std::vector<double> playing_us;
  // A new plugin and world each round, so the first update has every card to lay out again.
  for (int round = 0; round < kRounds; ++round) {
    renderer::AudioPlugin plugin;
    VoskWorld world;
    std::vector<EntityId> cards;
    for (int i = 0; i < kCards; ++i) {
      const EntityId card = world.spawn_empty();
      // Forty cards to a row, 320 by 120 apart, wider than a default card: card 41 stands at (320,
      // 120).
      const varkel_base::json::Json record{{"url", "/a/" + std::to_string(i) + ".mp3"},
                                           {"filename", "Track number " + std::to_string(i) + " of the long list"},
                                           {"duration", 200}, {"x", (i % 40) * 320}, {"y", (i / 40) * 120}};
      if (!factory.add_to_entity(world, card, record)) return 1;
      cards.push_back(card);
    }
    // The dirty state is cleared after the clock stops, so the next update sees just what changed
    // since and the clearing is not timed.
    const auto update = [&] {
      const auto start = std::chrono::steady_clock::now();
      plugin.update_world(world, {}, 0.0);
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      world.dirty.clear();
      return us;
    };
    full_us.push_back(update());
    const EntityId playing = cards[kCards / 2];
    // Starting playback gets its own untimed update; the timed one then covers a card already
    // playing that advances by 0.08 s and moves.
    world.put(playing, components::AudioPlayback{10.0f, true});
    (void)update();
    world.put(playing, components::AudioPlayback{10.08f, true});
    world.put(playing, Transform{{5.0f, 5.0f}, {1, 1}, 0, 0});
    playing_us.push_back(update());
    // Fails the run if the plugin does not treat the card as playing, since the timing would then
    // describe another case.
    if (!plugin.requires_continuous_update()) {
      std::fprintf(stderr, "the playing card asks for no updates\n");
      return 1;
    }
  }
  const double a = median(playing_us);
  const double b = median(full_us);
  // A ratio below 1 means the playing update costs less than the full layout.
  std::printf("audio playing cards=%d a_us=%.1f b_us=%.1f ratio=%.4f\n", kCards, a, b, a / b);
  return 0;
}
