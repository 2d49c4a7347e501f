/*
 * Checks which work a tick of the runtime loop does and which it skips: plugin updates, late world
 * systems, full rebuilds, the drag-cache decision and the logging of slow stages. A LoopBoard
 * holds a loop with one rectangle plugin and one late system, and keeps raw pointers to both so
 * that tests can read their counters. The first tick with a context sees new entities and a new
 * camera, so a test that measures a later change ticks at least once before it.
 */
#include <varkel_renderer/runtime/loop.hpp>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/testing/captured_log.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_gpu/harness/offscreen.hpp>

#include "runtime_fixture.hpp"

namespace varkel_renderer::runtime::loop {
namespace {

using testing::test_gpu;
using varkel_base::testing::CapturedLog;
using testing::spawn_rect;
using testing_plugins::TestRectPlugin;
using varkel_core::components::Locked;
using varkel_core::components::Transform;
using varkel_core::components::runtime_resources::CameraViewport;

// A late world system that counts its runs and can call a hook from inside update, which lets a
// test spend clock time there.
class RecordingSystem final : public varkel_core::systems::WorldSystem {
 public:
  void update(VoskWorld&, PreviewState&) override {
    ++runs;
    if (on_update) on_update();
  }
  int runs = 0;
  std::function<void()> on_update;
};

struct LoopBoard {
  // Declared before the loop because the loop is built from it and reads it later; members are
  // destroyed in reverse order, so the clock also outlives the loop.
  varkel_base::clock::ManualClock clock{1000.0};
  GpuRuntimeLoop loop{std::make_unique<backend::WgpuBackend>(), clock};
  TestRectPlugin* plugin = nullptr;
  RecordingSystem* late = nullptr;
  VoskWorld world;
  PreviewState preview;
  camera::Camera camera{64.0f, 64.0f, 0.0f, 0.0f, 1.0f};
  varkel_gpu::harness::OffscreenTarget target{test_gpu(), 64, 64};

  explicit LoopBoard(bool with_context = true) {
    // Comes before register_plugin, so the loop initialises the plugin itself; with false the
    // plugin is registered first and the loop does not initialise it.
    if (with_context) loop.set_gpu_context(gpu::GpuContext::for_board(test_gpu()));
    auto owned = std::make_unique<TestRectPlugin>(nullptr);
    plugin = owned.get();
    loop.register_plugin(std::move(owned));
    auto system = std::make_unique<RecordingSystem>();
    late = system.get();
    loop.add_late_world_system(std::move(system));
  }
  // Waits for the frames in flight: the software driver still compiling a pipeline for one
  // when the process exits crashes in its compiler's teardown.
  ~LoopBoard() { (void)target.read(); }
  LoopBoard(const LoopBoard&) = delete;
  LoopBoard& operator=(const LoopBoard&) = delete;
  RenderFrame tick() { return loop.tick_to_texture(world, camera, preview, target.colour(), 1.0f, 64, 64); }
  // Each update_world call adds one entry, the number of entities it was given, so the length is
  // the number of calls.
  std::size_t updates() const { return plugin->update_world_sizes.size(); }
};

// Each case gets a new board and one tick to settle at one update; after the change a second tick
// must bring the count to 2 if the plugin is due, or leave it at 1.
TEST(RuntimeLoop, UpdateWorldRunsWhenItsPluginIsDue) {
  struct Case {
    const char* name;
    std::function<void(LoopBoard&, EntityId)> change;
    bool due;
  };
  const std::vector<Case> cases{
      {"nothing changed", [](LoopBoard&, EntityId) {}, false},
      {"a dependency changed",
       [](LoopBoard& b, EntityId e) { ASSERT_TRUE(b.world.patch<Transform>(e, [](Transform& t) { t.rotation = 1; })); },
       true},
      {"only a component it does not read changed",
       [](LoopBoard& b, EntityId e) { ASSERT_TRUE(b.world.insert(e, Locked{})); }, false},
      {"an entity was despawned",
       [](LoopBoard& b, EntityId) { ASSERT_TRUE(b.world.despawn(b.world.spawn_empty())); }, true},
      {"an entity was created", [](LoopBoard& b, EntityId) { (void)b.world.spawn(Locked{}); }, true},
      {"the plugin was forced", [](LoopBoard& b, EntityId) { b.loop.force_update("test.rect"); }, true},
      {"the plugin is continuous", [](LoopBoard& b, EntityId) { b.plugin->continuous = true; }, true},
      {"the viewport changed and the plugin asks for it",
       [](LoopBoard& b, EntityId) {
         b.plugin->viewport_updates = true;
         b.world.insert_resource(CameraViewport{{1, 0}, 1, 1, 1});
       },
       true},
      {"the viewport changed and the plugin does not ask",
       [](LoopBoard& b, EntityId) { b.world.insert_resource(CameraViewport{{1, 0}, 1, 1, 1}); }, false},
  };
  for (const Case& c : cases) {
    LoopBoard board;
    const EntityId rect = spawn_rect(board.world, 0, 0, 4, 4);
    (void)board.tick();
    ASSERT_EQ(board.updates(), 1u) << c.name;  // the first tick sees the new entity
    c.change(board, rect);
    (void)board.tick();
    EXPECT_EQ(board.updates(), c.due ? 2u : 1u) << c.name;
  }
}

TEST(RuntimeLoop, InitWorldOnceAndACleanTickSkipsUpdatesAndLateSystems) {
  LoopBoard board;
  (void)spawn_rect(board.world, 0, 0, 4, 4);
  (void)board.tick();
  EXPECT_EQ(board.late->runs, 1);
  for (int i = 0; i < 3; ++i) (void)board.tick();
  EXPECT_EQ(board.plugin->init_world_calls, 1);
  EXPECT_EQ(board.updates(), 1u);
  EXPECT_EQ(board.late->runs, 1);
  // The tick itself empties the change set; otherwise the rectangle would count as created again
  // and the clean ticks above would update too.
  EXPECT_TRUE(board.world.dirty.is_empty());
}

TEST(RuntimeLoop, AHoverChangeWakesThePluginsOwningTheEntitiesLeftAndEntered) {
  LoopBoard board;
  const EntityId rect = spawn_rect(board.world, 0, 0, 4, 4);
  // Has a box but no TestRect, so the plugin does not own it. Made before the first tick, so its
  // creation causes no update among the hover steps.
  const EntityId foreign = board.world.spawn(varkel_core::components::BoundingBox{{0.0f, 0.0f}, {4.0f, 4.0f}});
  (void)board.tick();
  ASSERT_EQ(board.updates(), 1u);
  const auto hover = [&](std::optional<EntityId> entity) {
    board.world.insert_resource(varkel_core::hovered::HoveredEntity{entity, {}, 1.0f});
    (void)board.tick();
  };
  hover(rect);  // entered
  EXPECT_EQ(board.updates(), 2u);
  EXPECT_EQ(board.plugin->update_world_sizes.back(), 1u);
  // Nothing changed in the world: the plugin's items stay as they were.
  EXPECT_EQ(board.loop.runtime().last_build().prepare_calls, 0u);
  // Writes the resource again with the same entity: only a different entity wakes a plugin, so the
  // count stays at 2.
  hover(rect);  // still there
  EXPECT_EQ(board.updates(), 2u);
  hover(foreign);  // left for an entity of no plugin
  EXPECT_EQ(board.updates(), 3u);
  hover(std::nullopt);  // left that one: no owner to wake
  EXPECT_EQ(board.updates(), 3u);
}

TEST(RuntimeLoop, TheFullRebuildCountdownGivesTwoAllChangedTicks) {
  LoopBoard board;
  (void)spawn_rect(board.world, 0, 0, 4, 4);
  (void)board.tick();
  // What configuring a plugin that needs a full rebuild does.
  board.loop.force_update("test.rect");
  board.loop.set_full_rebuild_countdown(2);
  std::vector<bool> full;
  for (int i = 0; i < 3; ++i) {
    // Guards the check below: in a tick without a prepare call, back() would still be the record
    // of an earlier tick and could report a full regather wrongly.
    const std::size_t before = board.plugin->prepares.size();
    (void)board.tick();
    full.push_back(board.plugin->prepares.size() > before && board.plugin->prepares.back().full_regather);
  }
  EXPECT_EQ(full, (std::vector{true, true, false}));
  // The forced plugin's update runs once; an all-changed world alone makes no update due.
  EXPECT_EQ(board.updates(), 2u);
  EXPECT_EQ(board.loop.full_rebuild_countdown(), 0u);
  EXPECT_FALSE(board.loop.runtime().forced("test.rect"));
}

TEST(RuntimeLoop, WithoutAContextChangesAccumulateAndNothingIsDrawn) {
  LoopBoard board(false);
  const EntityId rect = spawn_rect(board.world, 0, 0, 4, 4);
  const RenderFrame frame = board.tick();
  EXPECT_TRUE(frame.batches.empty());
  EXPECT_EQ(frame.draw_calls, 0u);
  // Without a context the tick must not clear the change set, or the rectangle would not be seen
  // as new once the context arrives.
  EXPECT_TRUE(board.world.dirty.created.contains(rect));
  EXPECT_EQ(board.plugin->init_calls, 0);

  // The context arrives: the kept changes are seen and then cleared.
  board.loop.set_gpu_context(gpu::GpuContext::for_board(test_gpu()));
  board.loop.resize_plugins(64, 64);
  EXPECT_EQ(board.plugin->resizes.size(), 1u);
  EXPECT_EQ(testing::drawn_entities(board.tick()), std::vector{rect});
  EXPECT_TRUE(board.world.dirty.is_empty());
}

TEST(RuntimeLoop, ThePluginRegisteredAfterTheContextIsInitialised) {
  LoopBoard board(false);
  board.loop.set_gpu_context(gpu::GpuContext::for_board(test_gpu()));
  auto late = std::make_unique<TestRectPlugin>(nullptr, "late");
  TestRectPlugin* raw = late.get();
  board.loop.register_plugin(std::move(late));
  EXPECT_EQ(raw->init_calls, 1);
  EXPECT_EQ(board.plugin->init_calls, 0);  // registered before the context: the host initialises it
  EXPECT_EQ(board.loop.plugin("late"), raw);
  EXPECT_EQ(board.loop.plugins().size(), 2u);
}

// ---- the drag-cache decision ----

TEST(RuntimeLoop, AMovedCameraKeepsTheMovingSetEmptyForTwoStillFrames) {
  LoopBoard board;
  const EntityId dragged = spawn_rect(board.world, 0, 0, 4, 4);
  // A child with no box or rectangle of its own still moves with its parent, so the full moving
  // set is 2: the dragged entity and this one.
  const EntityId child = board.world.spawn(testing::Parent{dragged});
  board.preview.selection = {dragged};
  board.preview.dragging = true;
  std::vector<std::size_t> moving;
  const auto tick = [&] {
    (void)board.tick();
    moving.push_back(board.loop.last_cache_decision().moving.size());
  };
  tick();  // the first camera counts as a move
  tick();
  tick();
  tick();
  // Restarts the wait: tick 5 is the move, ticks 6 and 7 are the two still frames, and tick 8 has
  // the set of 2 again.
  board.camera.centre_x = 5.0f;
  tick();
  tick();
  tick();
  tick();
  EXPECT_EQ(moving, (std::vector<std::size_t>{0, 0, 0, 2, 0, 0, 0, 2}));
  EXPECT_TRUE(board.loop.last_cache_decision().moving.contains(child));
  EXPECT_TRUE(board.loop.last_cache_decision().use_cache);  // the transform triggers it
  EXPECT_TRUE(board.loop.last_cache_decision().refresh);     // no background exists
  // Drawn directly all the same, so the select tool never waits for a cache.
  const bool* ready = board.preview.get_custom<bool>(varkel_core::preview::kSelectDragTextureReadyKey);
  ASSERT_NE(ready, nullptr);
  EXPECT_TRUE(*ready);
}

TEST(RuntimeLoop, DragAccumulationLimits) {
  struct Case {
    std::vector<std::size_t> changed_per_tick;
    std::size_t moving;  // the dragged entity and what the drag accumulated
  };
  // 128 changed entities in a tick are taken, 129 are not; 160 in all keep the cache, 161 do not.
  const std::vector<Case> cases{{{128}, 129}, {{129}, 1}, {{100, 60}, 161}, {{100, 61}, 0}};
  for (const Case& c : cases) {
    LoopBoard board;
    const EntityId dragged = spawn_rect(board.world, 0, 0, 4, 4);
    std::vector<EntityId> others;
    // Enough for the largest case, which changes 161 different entities; made before the settling
    // ticks so that their creation is not counted in the drag.
    for (int i = 0; i < 200; ++i) others.push_back(board.world.spawn(Locked{}));
    for (int i = 0; i < 3; ++i) (void)board.tick();  // let the camera settle
    board.preview.selection = {dragged};
    board.preview.dragging = true;
    std::size_t next = 0;
    for (const std::size_t n : c.changed_per_tick) {
      // Inserting Locked over an existing Locked still counts as a change. The index runs on
      // across ticks, so 100 and 60 touch 160 different entities.
      for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(board.world.insert(others[next++], Locked{}));
      (void)board.tick();
    }
    (void)board.tick();
    // Read after one more tick without changes, so the accumulated set has to persist. A refused
    // tick of 129 leaves the dragged entity alone, giving 1, while 100 and 61 pass the total limit
    // and drop even that one, giving 0.
    EXPECT_EQ(board.loop.last_cache_decision().moving.size(), c.moving) << next;
    // Dropping the drag forgets the accumulation.
    board.preview.dragging = false;
    board.preview.selection.clear();
    (void)board.tick();
    EXPECT_TRUE(board.loop.last_cache_decision().moving.empty());
  }
}

// ---- slow stages ----

TEST(RuntimeLoop, SlowStagesAreLoggedFromFourMilliseconds) {
  LoopBoard board;
  board.loop.runtime().register_plugin(std::make_unique<TestRectPlugin>(nullptr, "fast"));
  (void)spawn_rect(board.world, 0, 0, 4, 4);
  (void)spawn_rect(board.world, 9, 0, 4, 4);
  (void)board.tick();  // the plugins' entity sets are known from here on
  // The manual clock moves only through these hooks, so this stage takes exactly 4.00 ms, the
  // least that is logged, and the late system's 3.99 ms stays just under.
  board.plugin->on_update_world = [&] { board.clock.advance(4.0); };
  board.late->on_update = [&] { board.clock.advance(3.99); };
  // Nothing in the world has changed since the last tick, so without forcing neither the updates
  // nor the late system would run.
  board.loop.force_update("test.rect");
  board.loop.force_update("fast");
  const CapturedLog log("varkel_renderer::runtime", spdlog::level::debug);
  (void)board.tick();
  const std::vector<std::string> lines = log.lines();
  // Only two stages reach the limit: the plugin's own update, and the stage around it, where 4.00
  // and 3.99 ms add up to 7.99.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("perf plugin.update_world took 4.00ms plugin=test.rect entities=2"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("perf update_plugins_world took 7.99ms plugins=2"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace varkel_renderer::runtime::loop
