// The incremental frame build against a full rebuild of the same world, step by step.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime_fixture.hpp"

namespace varkel_renderer::runtime::testing {
namespace {

// The seeds of one run: the one VARKEL_TEST_SEED names, or a few fresh ones.
std::vector<std::uint32_t> seeds_to_run() {
  if (const char* text = std::getenv("VARKEL_TEST_SEED"))
    return {static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10))};
  std::random_device device;
  std::vector<std::uint32_t> seeds;
  for (int i = 0; i < 6; ++i) seeds.push_back(device());
  return seeds;
}

// One seeded walk of edits, camera moves and foreground changes over three plugins besides
// the test rectangles: one whose items reach well beyond the boxes, one that keeps its own
// z and adds an overlay item (on marked rectangles only), one on the back layer. Every step
// compares the incremental build with a build from scratch; the first difference stops it.
void walk(std::uint32_t seed, int steps) {
  std::mt19937 rng(seed);
  const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };

  Board board;
  (void)board.add_kit({.id = "test.shadow", .grow_min = {-40, -25}, .grow_max = {260, 60}});
  (void)board.add_kit({.id = "test.flat",
                       .z_order = false,
                       .grow_max = {0, 140},
                       .z = 4294967294,
                       .layer = 1,
                       .overlay_item = true,
                       .needs_marker = true});
  (void)board.add_kit({.id = "test.back", .grow_min = {-15, -15}, .grow_max = {15, 15}, .z = -5, .layer = 0});
  std::vector<EntityId> alive;
  for (int step = 0; step < steps; ++step) {
    const std::size_t op = alive.size() < 4 ? 0 : pick(14);
    std::string what;
    if (op == 0 || op == 13) {
      const EntityId spawned =
          spawn_rect(board.world, uniform(-700, 600), uniform(-500, 400), uniform(1, 120), uniform(1, 120));
      if (pick(3) == 0) board.world.put(spawned, Shadowed{});
      alive.push_back(spawned);
      what = "spawn";
    } else {
      const EntityId target = alive[pick(alive.size())];
      switch (op) {
        case 1:
        case 2:
          (void)board.world.patch<Transform>(target, [&](Transform& t) {
            t.position = {uniform(-700, 600), uniform(-500, 400)};
            t.rotation = pick(3) == 0 ? uniform(-3, 3) : 0.0f;
          });
          what = "move";
          break;
        case 3:
          board.world.put(target, ZIndex{static_cast<std::int32_t>(pick(7)) - 3,
                                                  static_cast<std::uint8_t>(pick(3))});
          what = "z index";
          break;
        case 4:
          board.world.put(target, ZOrder{static_cast<std::uint32_t>(pick(20))});
          what = "z order";
          break;
        case 5: {
          const EntityId parent = alive[pick(alive.size())];
          if (parent != target && pick(4) != 0) {
            board.world.put(target, Parent{parent});
            what = "parent";
          } else {
            (void)board.world.remove<Parent>(target);
            what = "unparent";
          }
          break;
        }
        case 6:
          (void)board.world.despawn(target);
          std::erase(alive, target);
          what = "despawn";
          break;
        case 7:
          board.camera.centre_x = uniform(-300, 300);
          board.camera.centre_y = uniform(-200, 200);
          if (pick(3) == 0) board.camera.zoom = uniform(0.5f, 2.0f);
          what = "camera";
          break;
        case 8:
          board.camera.centre_x += uniform(-80, 80);
          board.camera.centre_y += uniform(-60, 60);
          what = "pan";
          break;
        case 9:
          if (board.world.get<Shadowed>(target) != nullptr) {
            (void)board.world.remove<Shadowed>(target);
            what = "unmark";
          } else {
            board.world.put(target, Shadowed{});
            what = "mark";
          }
          break;
        case 10:
          board.preview.add_foreground_entity(target);
          what = "foreground";
          break;
        case 11:
          // Also silently: the set is the preview's own field.
          board.preview.foreground.erase(target);
          if (pick(2) == 0) board.preview.dirty = true;
          what = "background";
          break;
        default:
          (void)board.world.patch<BoundingBox>(target, [&](BoundingBox& box) {
            box.max = {box.min.x + uniform(1, 160), box.min.y + uniform(1, 160)};
          });
          what = "resize";
          break;
      }
    }

    const RenderFrame incremental = board.runtime.build_frame(board.world, board.camera, &board.context,
                                                              board.preview, 1.0f);
    const RenderFrame full = board.rebuilt();
    board.world.dirty.clear();
    ASSERT_EQ(describe(incremental), describe(full)) << "seed " << seed << ", step " << step << " (" << what << ")";
  }
}

TEST(FrameBuildDifferential, IncrementalBuildEqualsAFullRebuildAtEveryStep) {
  for (const std::uint32_t seed : seeds_to_run()) {
    std::printf("seed %u (VARKEL_TEST_SEED=%u repeats it)\n", seed, seed);
    walk(seed, 600);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace varkel_renderer::runtime::testing
