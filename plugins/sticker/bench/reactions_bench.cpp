// 10,000 notes of which 1,000 carry reactions: StickerReactionSystem::update with the pointer
// resting on one note, against a frame after a zoom change that rebuilds every badge.
// Prints
//   sticker reactions stickers=10000 reacted=1000 idle_us=<t> rebuild_us=<t> marks=<n> ratio=<idle_us/rebuild_us>
// with marks the changes the idle frame recorded, and fails when there are any.
#include <cstdio>
#include <string>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_sticker/factory.hpp>
#include <varkel_plugin_sticker/reaction_system.hpp>

namespace {

constexpr std::size_t kStickers = 10000;
// Has to divide kStickers evenly and not exceed it: the quotient, here 10, is the step between
// notes that carry reactions.
constexpr std::size_t kReacted = 1000;
constexpr int kRounds = 21;

}  // namespace

int main() {
  using varkel_base::json::Json;
  using varkel_core::entity::EntityId;
  varkel_core::world::VoskWorld world;
  const varkel_plugin_sticker::factory::StickerFactory factory;
  std::vector<EntityId> notes;
  const char* emoji[] = {"👍", "🎉", "🔥"};
  // The notes fill a grid of 100 columns, 300 apart and 240 wide, so they do not overlap. Note 205
  // sits at x 1500, y 600.
  for (std::size_t i = 0; i < kStickers; ++i) {
    Json record{{"type", "sticker"}, {"x", static_cast<double>(i % 100) * 300.0},
                {"y", static_cast<double>(i / 100) * 300.0}, {"width", 240}, {"height", 240}};
    if (i % (kStickers / kReacted) == 0) {
      Json reactions = Json::array();
      for (std::size_t r = 0; r < 1 + i % 5; ++r) {
        reactions.push_back({{"emoji", emoji[r % 3]}, {"userId", "u" + std::to_string(r)}, {"displayName", ""}});
      }
      record["reactions"] = std::move(reactions);
    }
    const EntityId entity = world.spawn_empty();
    if (!factory.add_to_entity(world, entity, record)) {
      std::fprintf(stderr, "note %zu refused\n", i);
      return 1;
    }
    notes.push_back(entity);
  }
  varkel_plugin_sticker::reaction::StickerReactionSystem system;
  varkel_core::preview::PreviewState preview;
  // Note 0 is one of those with reactions, so the pointer rests on a note that has something to
  // show.
  world.insert_resource(varkel_core::hovered::HoveredEntity{notes[0], {0.0f, 0.0f}, 1.0f});
  float zoom = 1.0f;
  world.insert_resource(varkel_core::components::runtime_resources::CameraZoom{zoom});
  // Two untimed passes build the badges and let the state settle, so that the first idle sample
  // does not include the initial build.
  system.update(world, preview);
  system.update(world, preview);

  std::vector<double> idle;
  std::vector<double> rebuild;
  std::uint64_t marks = 0;
  for (int round = 0; round < kRounds; ++round) {
    world.dirty.clear();
    // Read after the clear and compared right after the idle pass, so the changes recorded by the
    // rebuild below stay out of the count.
    const auto before = world.dirty.marks();
    idle.push_back(varkel_base::testing::time_us([&] { system.update(world, preview); }));
    marks += world.dirty.marks() - before;
    // Starting from 1, the zoom goes to 1.25, back to 1 and so on, so it differs from the previous
    // round each time and forces a rebuild.
    zoom = round % 2 == 0 ? 1.25f : 1.0f;
    world.insert_resource(varkel_core::components::runtime_resources::CameraZoom{zoom});
    rebuild.push_back(varkel_base::testing::time_us([&] { system.update(world, preview); }));
    // Untimed: it settles the new zoom before the next round measures an idle frame.
    system.update(world, preview);
  }
  const double idle_us = varkel_base::testing::median(idle);
  const double rebuild_us = varkel_base::testing::median(rebuild);
  std::printf("sticker reactions stickers=%zu reacted=%zu idle_us=%.2f rebuild_us=%.1f marks=%llu ratio=%.4f\n",
              kStickers, kReacted, idle_us, rebuild_us, static_cast<unsigned long long>(marks), idle_us / rebuild_us);
  // The timings are only printed; the exit code depends on the marks alone, so a slow machine does
  // not fail the run.
  return marks == 0 ? 0 : 1;
}
