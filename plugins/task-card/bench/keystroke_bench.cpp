// 1,000 task cards with titles, status, dates, an assignee and tags, laid out and settled: the
// plugin's update after one character typed into one card's title (a), against the full rebuild
// of all 1,000 (b). Prints
//   taskcard keystroke cards=1000 a_us=<t> b_us=<t> ratio=<a/b>
// and fails when the typed frame rebuilt the card differently from the full rebuild.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <varkel_base/testing/paths.hpp>
#include <varkel_base/testing/timing.hpp>
#include <varkel_plugin_task_card/factory.hpp>
#include <varkel_plugin_task_card/render_plugin.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/local_fonts.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace {

using varkel_base::json::Json;
using varkel_base::testing::median;
using varkel_base::testing::time_us;
using varkel_core::entity::EntityId;
using varkel_plugin_task_card::components::TaskCard;
using varkel_plugin_task_card::renderer::RebuildScope;
using varkel_plugin_task_card::renderer::TaskCardPlugin;
using varkel_plugin_text::components::TextBoxContent;

// The cards fill 25 rows of 40.
constexpr std::size_t kCards = 1000;
// An odd number of rounds, so the median is a single middle sample, the 16th of 31.
constexpr int kRounds = 31;

// Runs updates until the plugin reports its layouts settled and an update leaves nothing dirty, at
// most 20 times. The first pass always runs, since the plugin may look settled before it has seen
// any change.
void settle(TaskCardPlugin& plugin, varkel_core::world::VoskWorld& world) {
  for (int i = 0; i < 20 && (i == 0 || !plugin.layouts_settled() || !world.dirty.is_empty()); ++i) {
    // Cleared before each update, so that the loop's test sees only what that update itself
    // marked.
    world.dirty.clear();
    plugin.update_world(world, {}, 0.0);
  }
  // The caller's next timed call must start without marks left over from here.
  world.dirty.clear();
}

}  // namespace

int main() {
  varkel_core::world::VoskWorld world;
  auto fonts = varkel_plugin_text::local_fonts::read_font(varkel_base::testing::build_path("asset-root"), "roboto");
  if (!fonts) {
    std::fprintf(stderr, "no fonts under the build's asset-root\n");
    return 1;
  }
  // The fonts are moved into the shared manager, so the local value must not be used after this.
  // The world has its fonts before the first card is added or laid out.
  varkel_plugin_text_element::font_loading::share_with_world(
      world, std::make_shared<varkel_plugin_text_element::font_manager::FontManager>(std::move(*fonts)));
  const varkel_plugin_task_card::factory::TaskCardFactory factory;
  std::vector<EntityId> cards;
  for (std::size_t i = 0; i < kCards; ++i) {
    const EntityId entity = world.spawn_empty();
    // Cards stand 400 apart across and 200 down: card 999 is at column 39, row 24, so x 15600 and
    // y 4800. Assignee ids repeat after nine cards.
    const Json record{{"type", "task-card"},
                      {"x", static_cast<double>(i % 40) * 400.0},
                      {"y", static_cast<double>(i / 40) * 200.0},
                      {"title", "Task " + std::to_string(i) + " with a title of a few words"},
                      {"status", "s1"},
                      {"statusLabel", "In progress"},
                      {"startDate", "2024-03-05"},
                      {"endDate", "2024-03-20"},
                      {"assignee", "u" + std::to_string(i % 9)},
                      {"assigneeName", "Anna Maria"},
                      {"tags", Json::array({Json{{"id", "a"}, {"label", "Docs"}}, Json{{"id", "b"}, {"label", "Q1"}}})}};
    if (!factory.add_to_entity(world, entity, record)) {
      std::fprintf(stderr, "card %zu refused\n", i);
      return 1;
    }
    cards.push_back(entity);
  }
  TaskCardPlugin plugin;
  settle(plugin, world);

  std::vector<double> typed;
  std::vector<double> full;
  for (int round = 0; round < kRounds; ++round) {
    // Stepping by 7919 modulo 1000 moves 919 cards on each round: 0, 919, 838 and so on. As 919
    // and 1000 share no factor, the 31 rounds type into 31 different cards.
    const EntityId card = cards[(static_cast<std::size_t>(round) * 7919) % kCards];
    auto* box = world.get_mut<TextBoxContent>(card);
    box->set_text(box->content.to_plain_text() + "x");
    // The text is edited through a plain pointer, so the change is marked by hand. Edit and mark
    // stay outside the timed call, which measures the update alone.
    world.dirty.mark_component_changed<TextBoxContent>(card);
    typed.push_back(time_us([&] { plugin.update_world(world, {}, 0.0); }));
    // Taken before settling, because the typed frame itself must already give the final height.
    const float height = world.get<TaskCard>(card)->height;
    settle(plugin, world);
    // Timed from a settled world, so the rebuild does not also pay for work left by the typed
    // frame.
    full.push_back(time_us([&] { plugin.rebuild(world, RebuildScope::Every); }));
    // Compared without tolerance: both paths lay out the same text and must reach the same value.
    if (world.get<TaskCard>(card)->height != height) {
      std::fprintf(stderr, "the full rebuild gave card %zu another height\n", static_cast<std::size_t>(card.to_bits()));
      return 1;
    }
    // Marks left by the full rebuild would otherwise enter the next round's typed update and
    // inflate its time.
    world.dirty.clear();
  }
  const double a_us = median(typed);
  const double b_us = median(full);
  std::printf("taskcard keystroke cards=%zu a_us=%.1f b_us=%.1f ratio=%.4f\n", kCards, a_us, b_us, a_us / b_us);
  return 0;
}
