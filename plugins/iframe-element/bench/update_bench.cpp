// 1,000 embed cards: the plugin's first full pass builds them all; then a frame after one
// card moved, and an unchanged frame, which must mark nothing (the run fails when one does).
// Prints
//   iframe update cards=1000 full_us=<t> move_us=<t> ratio=<move_us/full_us>
#include <cstdio>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_iframe_element/factory.hpp>
#include <varkel_plugin_iframe_element/render_plugin.hpp>

namespace {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;

constexpr std::size_t kCards = 1000;
// An odd number of rounds has a single middle value for the median.
constexpr int kRounds = 31;

}  // namespace

int main() {
  std::vector<double> full, moved;
  std::uint64_t idle_marks = 0;
  for (int round = 0; round < kRounds; ++round) {
    // World and plugin are made anew in each round; with a kept plugin the cards' children would
    // already exist and the full pass would measure far less.
    varkel_core::world::VoskWorld world;
    const varkel_plugin_iframe_element::factory::IframeSourceFactory factory;
    varkel_plugin_iframe_element::renderer::IframePlugin plugin;
    std::vector<EntityId> cards;
    for (std::size_t i = 0; i < kCards; ++i) {
      const EntityId card = world.spawn_empty();
      // Kinds alternate and every third card has a preview, so different card layouts are built.
      // The cards stand 40 to a row, 600 by 400 apart, which keeps cards of the default 480 by 340
      // from overlapping.
      const Json record{{"type", "iframe.source"},
                        {"url", "https://site.example/page/" + std::to_string(i)},
                        {"title", "Page " + std::to_string(i)},
                        {"provider", "Site"},
                        {"kind", i % 2 == 0 ? "site" : "video"},
                        {"preview_url", i % 3 == 0 ? "https://site.example/p.png" : ""},
                        {"favicon_url", "https://site.example/favicon.ico"},
                        {"x", static_cast<double>(i % 40) * 600.0},
                        {"y", static_cast<double>(i / 40) * 400.0}};
      if (!factory.add_to_entity(world, card, record)) std::fprintf(stderr, "card %zu refused\n", i);
      cards.push_back(card);
    }
    full.push_back(varkel_base::testing::time_us([&] { plugin.update_world(world, {}, 0.0); }));
    // Without this the timed move would also see the marks left by building all the cards.
    world.dirty.clear();
    // Rounds 0 to 30 give the cards 0, 31, 62 and so on up to 930, a different one in each round.
    const EntityId card = cards[static_cast<std::size_t>(round) * 31 % kCards];
    world.get_mut<varkel_core::components::Transform>(card)->position.x += 10.0f;
    // The position is written in place, so the change is marked by hand for the next pass to find.
    world.dirty.mark_component_changed<varkel_core::components::Transform>(card);
    moved.push_back(varkel_base::testing::time_us([&] { plugin.update_world(world, {}, 0.0); }));
    world.dirty.clear();
    // This pass is not timed. It starts with no marks, so whatever is marked afterwards was
    // written by the plugin itself, and the round is counted once.
    plugin.update_world(world, {}, 0.0);
    idle_marks += world.dirty.is_empty() ? 0 : 1;
  }
  const double full_us = varkel_base::testing::median(full), move_us = varkel_base::testing::median(moved);
  std::printf("iframe update cards=%zu full_us=%.1f move_us=%.1f ratio=%.4f\n", kCards, full_us, move_us,
              full_us > 0.0 ? move_us / full_us : 0.0);
  // The times are printed before this check, so a failing run still reports them.
  if (idle_marks != 0) {
    std::fprintf(stderr, "iframe_bench: %llu unchanged frames marked components\n",
                 static_cast<unsigned long long>(idle_marks));
    return 1;
  }
  return 0;
}
