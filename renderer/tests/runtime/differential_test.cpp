// The incremental frame build against a full rebuild of the same world, step by step.
#include <cstdlib>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "runtime_fixture.hpp"

namespace varkel_renderer::runtime::testing {
namespace {

// Everything of a frame that drawing depends on, as text, so that a difference reads well.
std::string describe(const RenderFrame& frame) {
  std::ostringstream out;
  for (const RenderBatch& batch : frame.batches) {
    out << batch.plugin_id << " layer=" << int(batch.layer) << " key=" << batch.batch_key << " pass=" << batch.pass
        << " z=" << batch.z << ":";
    for (const RenderItem& item : batch.items)
      out << " " << item.entity.to_bits() << "@" << item.z << "/" << int(item.layer) << "/" << item.sub_order << "["
          << item.bounds.min.x << "," << item.bounds.min.y << "," << item.bounds.max.x << "," << item.bounds.max.y
          << "]";
    out << "\n";
  }
  return out.str();
}

std::uint32_t seed_from_env() {
  if (const char* text = std::getenv("VARKEL_TEST_SEED")) return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
  return std::random_device{}();
}

TEST(FrameBuildDifferential, IncrementalBuildEqualsAFullRebuildAtEveryStep) {
  const std::uint32_t seed = seed_from_env();
  std::printf("seed %u (VARKEL_TEST_SEED=%u repeats it)\n", seed, seed);
  std::mt19937 rng(seed);
  const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };

  Board board;
  std::vector<EntityId> alive;
  for (int step = 0; step < 400; ++step) {
    const std::size_t op = alive.size() < 4 ? 0 : pick(8);
    std::string what;
    if (op == 0) {
      alive.push_back(spawn_rect(board.world, uniform(-700, 600), uniform(-500, 400), uniform(1, 120),
                                 uniform(1, 120)));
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
          (void)board.world.insert(target, ZIndex{static_cast<std::int32_t>(pick(7)) - 3,
                                                  static_cast<std::uint8_t>(pick(3))});
          what = "z index";
          break;
        case 4:
          (void)board.world.insert(target, ZOrder{static_cast<std::uint32_t>(pick(20))});
          what = "z order";
          break;
        case 5: {
          const EntityId parent = alive[pick(alive.size())];
          if (parent != target && pick(4) != 0) {
            (void)board.world.insert(target, Parent{parent});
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
        default:
          board.camera.centre_x = uniform(-300, 300);
          board.camera.centre_y = uniform(-200, 200);
          if (pick(3) == 0) board.camera.zoom = uniform(0.5f, 2.0f);
          what = "camera";
          break;
      }
    }

    const RenderFrame incremental = board.runtime.build_frame(board.world, board.camera, &board.context,
                                                              board.preview, 1.0f);
    RenderRuntime fresh;
    fresh.register_plugin(std::make_unique<TestRectPlugin>(nullptr));
    PreviewState fresh_preview;
    const RenderFrame full = fresh.build_frame(board.world, board.camera, &board.context, fresh_preview, 1.0f);
    board.world.dirty.clear();
    ASSERT_EQ(describe(incremental), describe(full)) << "seed " << seed << ", step " << step << " (" << what << ")";
  }
}

}  // namespace
}  // namespace varkel_renderer::runtime::testing
