// The animation plugin on a board clock driven by hand: time steps, frame rates, end and loop
// of playback, the player cap, hidden tabs, fitting, culling, fetches and instanced draws.
#include <varkel_plugin_animation/render_plugin.hpp>

#include <cmath>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "held_workers.hpp"

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_plugin_animation/lottie/parser.hpp>
#include <varkel_renderer/budgets.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_plugin_animation::plugin {
namespace {

namespace runtime = varkel_renderer::runtime;
using components::Animation;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

// A square (unless told otherwise) composition of a red square in its middle.
std::string lottie(double ip, double op, double fr = 30, double w = 100, double h = 100) {
  return fmt::format(
      R"({{"v":"5.7.0","fr":{},"ip":{},"op":{},"w":{},"h":{},"layers":[{{"ty":4,"ip":{},"op":{},"ks":{{}},)"
      R"("shapes":[{{"ty":"gr","it":[{{"ty":"rc","p":{{"k":[{},{}]}},"s":{{"k":[{},{}]}}}},)"
      R"({{"ty":"fl","c":{{"k":[1,0,0,1]}},"o":{{"k":100}}}}]}}]}}]}})",
      fr, ip, op, w, h, ip, op, w / 2, h / 2, w / 2, h / 2);
}

Animation playing(std::string path, float target_fps = 60.0f, float speed = 1.0f, bool looping = true) {
  return Animation{std::move(path), 0.0f, speed, target_fps, true, looping};
}

struct Player {
  varkel_base::clock::ManualClock clock{1000.0};
  std::map<std::string, std::string, std::less<>> files{{"square.json", lottie(0, 60)}};
  std::vector<std::string> requested;
  AnimationPlugin plugin{clock, [this](std::string path, fetch::PendingQueue pending, fetch::FailedQueue failed) {
                           requested.push_back(path);
                           const auto file = files.find(path);
                           if (file == files.end()) {
                             failed->push_back(std::move(path));
                           } else {
                             pending->push_back({std::move(path), lottie::LottieParser::load(file->second)});
                           }
                         }};
  varkel_renderer::backend::WgpuBackend backend;
  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  VoskWorld world;
  std::vector<EntityId> entities;
  runtime::PreviewState preview;

  Player() {
    auto context = varkel_renderer::gpu::GpuContext::for_board(varkel_gpu::harness::test_gpu());
    backend.set_gpu_context(std::move(context));
    plugin.init(*backend.gpu_context());
  }

  EntityId add(Animation animation, Transform placement = {},
               std::optional<BoundingBox> box = BoundingBox{{-50, -50}, {50, 50}}) {
    const EntityId entity = world.spawn(std::move(animation), placement);
    if (box) {
      EXPECT_TRUE(world.insert(entity, *box).has_value());
    }
    entities.push_back(entity);
    return entity;
  }

  // One prepare, then the tasks it started (the bakes on the workers) run to their end; what
  // they made is taken by the next prepare.
  std::vector<runtime::RenderItem> frame(double advance_ms = 0.0) {
    auto items = prepare(advance_ms);
    tasks.run();
    return items;
  }

  std::vector<runtime::RenderItem> prepare(double advance_ms = 0.0) {
    clock.advance(advance_ms);
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.preview = &preview;
    context.camera = {800, 600, 0, 0, 1};
    std::vector<runtime::RenderItem> items;
    const auto entered = tasks.enter();
    plugin.prepare(world, entities, context, items);
    return items;
  }

  // Loads the files: the first prepare fetches, the second asks for the bakes, the third
  // uploads them.
  void load() {
    for (int i = 0; i < 3; ++i) (void)frame();
  }

  float playhead(EntityId entity) const { return plugin.playback(entity)->frame; }

  // The batches drawn into an 800 × 600 target; the draw calls made.
  std::uint32_t draw(const std::vector<runtime::RenderBatch>& batches, varkel_gpu::RgbaImage* image = nullptr) {
    auto& gpu = varkel_gpu::harness::test_gpu();
    varkel_gpu::harness::OffscreenTarget target(gpu, 800, 600);
    runtime::RenderPlugin* plugins[] = {&plugin};
    const auto drawn = varkel_renderer::test_scene::draw_batches(backend, {&target.colour(), 800, 600, {0, 0, 0, 0}},
                                                                 {800, 600, 0, 0, 1}, preview, plugins, batches);
    EXPECT_TRUE(drawn);
    if (image != nullptr) *image = *target.read();
    EXPECT_TRUE(gpu.take_errors().empty());
    return drawn ? *drawn : 0;
  }
};

TEST(AnimationPlayback, TimeStepsAreBoundedAndPaced) {
  Player p;
  p.clock.set(0.0);  // the first frames' step is then 0.016 s each
  const EntityId sixty = p.add(playing("square.json"));
  const EntityId slow = p.add(playing("square.json", 24.0f));
  p.load();
  EXPECT_FLOAT_EQ(p.plugin.playback(sixty)->accumulator, 0.016f);
  EXPECT_EQ(p.playhead(sixty), 0.0f);
  (void)p.frame(1000.0);  // still 0.016 s: the last frame time was 0
  EXPECT_FLOAT_EQ(p.playhead(sixty), 0.5f);
  EXPECT_FLOAT_EQ(p.playhead(slow), 0.0f);
  (void)p.frame(5000.0);  // a stall: 0.1 s of time, one step of 1/60 s or 1/24 s
  EXPECT_FLOAT_EQ(p.playhead(sixty), 1.0f);
  EXPECT_FLOAT_EQ(p.playhead(slow), 1.25f);
  (void)p.frame(100.0);
  EXPECT_FLOAT_EQ(p.playhead(sixty), 1.5f);
  EXPECT_FLOAT_EQ(p.playhead(slow), 2.5f);
  EXPECT_EQ(p.plugin.playing_count(), 2u);
  EXPECT_TRUE(p.plugin.requires_continuous_update());
  EXPECT_EQ(p.plugin.continuous_entities(), (std::vector<EntityId>{sixty, slow}));
  // Both just stepped: the sooner is the 60 fps one, due in 1/60 s.
  EXPECT_NEAR(*p.plugin.continuous_update_delay_ms(), 1000.0 / 60.0, 1e-3);
}

TEST(AnimationPlayback, NonLoopingStopsOnItsLastFrameAndAsksForNoMoreFrames) {
  Player p;
  const EntityId once = p.add(playing("square.json", 60.0f, 200.0f, false));
  p.load();
  (void)p.frame(100.0);
  EXPECT_EQ(p.playhead(once), 59.0f);
  for (int i = 0; i < 3; ++i) (void)p.frame(100.0);
  EXPECT_EQ(p.playhead(once), 59.0f);
  EXPECT_EQ(p.plugin.playing_count(), 0u);
  EXPECT_FALSE(p.plugin.requires_continuous_update());
  EXPECT_EQ(p.plugin.continuous_update_delay_ms(), std::nullopt);
  EXPECT_EQ(p.plugin.instances("square.json")->at(0).frame_index, 59u);
  // A changed record plays again.
  ASSERT_TRUE(p.world.insert(once, playing("square.json", 60.0f, 1.0f, true)).has_value());
  (void)p.frame(100.0);
  EXPECT_EQ(p.plugin.playing_count(), 1u);
  EXPECT_FLOAT_EQ(p.playhead(once), 59.5f);
}

TEST(AnimationPlayback, LoopsWrapInOneStep) {
  const struct {
    float playhead;
    float low, high;
  } cases[] = {{60.5f, 0.5f, 0.5f}, {-1.0f, 59.0f, 59.0f}, {1e30f, 0.0f, 59.999f}, {12.0f, 12.0f, 12.0f}};
  for (const auto& c : cases) {
    Player p;
    const EntityId e = p.add(Animation{"square.json", c.playhead, 0.0f, 60.0f, true, true});
    p.load();
    (void)p.frame(100.0);
    EXPECT_GE(p.playhead(e), c.low) << c.playhead;
    EXPECT_LE(p.playhead(e), c.high) << c.playhead;
  }
  // A huge speed wraps at once as well.
  Player p;
  const EntityId fast = p.add(playing("square.json", 60.0f, 1e30f));
  p.load();
  (void)p.frame(100.0);
  EXPECT_GE(p.playhead(fast), 0.0f);
  EXPECT_LT(p.playhead(fast), 60.0f);
}

TEST(AnimationPlayback, EmptyRangeNeverSteps) {
  Player p;
  p.files["still.json"] = lottie(10, 10);
  const EntityId still = p.add(playing("still.json"));
  p.load();
  (void)p.frame(100.0);
  EXPECT_EQ(p.playhead(still), 0.0f);
  EXPECT_NE(p.plugin.composition("still.json"), nullptr);
  EXPECT_EQ(p.plugin.composition_gpu("still.json"), nullptr);
  EXPECT_EQ(p.plugin.playing_count(), 0u);
  EXPECT_FALSE(p.plugin.requires_continuous_update());
}

// ip -0.9 and op 59.9 bake 59 frames (0 … 58): no playhead may name a 60th.
TEST(AnimationPlayback, FrameIndexStaysWithinTheBakedFrames) {
  Player p;
  p.files["odd.json"] = lottie(-0.9, 59.9);
  const EntityId looping = p.add(Animation{"odd.json", 59.5f, 0.0f, 60.0f, true, true});
  const EntityId once = p.add(playing("odd.json", 60.0f, 200.0f, false), Transform{{10, 0}});
  p.load();
  ASSERT_EQ(p.plugin.composition_gpu("odd.json")->frame_count, 59u);
  for (int i = 0; i < 3; ++i) {
    (void)p.frame(100.0);
    for (const auto& instance : *p.plugin.instances("odd.json")) EXPECT_LE(instance.frame_index, 58u);
  }
  EXPECT_FLOAT_EQ(p.playhead(once), 58.9f);
  EXPECT_FLOAT_EQ(p.playhead(looping), 59.5f);
}

// A composition longer than the bake budget holds is baked as a window of frames, baked again
// from the playhead once it leaves the window; until that bake arrives the old window's last
// frame is drawn.
TEST(AnimationPlayback, LongCompositionsPlayThroughMovingWindows) {
  Player p;
  p.files["long.json"] = lottie(0, 1e6);
  const EntityId probe = p.add(Animation{"long.json", 0.0f, 1.0f, 60.0f, false, true});
  p.load();
  const auto* gpu = p.plugin.composition_gpu("long.json");
  ASSERT_NE(gpu, nullptr);
  EXPECT_EQ(gpu->first_frame, 0);
  EXPECT_EQ(gpu->total_frames, 1'000'000);
  const std::uint32_t window = gpu->frame_count;
  ASSERT_GT(window, 3600u);
  ASSERT_LT(window, 1'000'000u);
  ASSERT_TRUE(p.world.despawn(probe));
  p.entities.clear();
  // Half a frame before the window's end: drawn from the window, then past it.
  const EntityId e = p.add(Animation{"long.json", static_cast<float>(window) - 0.5f, 1.0f, 60.0f, true, true});
  (void)p.frame();
  EXPECT_EQ(p.plugin.composition_gpu("long.json")->first_frame, 0);
  EXPECT_EQ(p.plugin.instances("long.json")->at(0).frame_index, window - 1);
  (void)p.frame(100.0);
  EXPECT_FLOAT_EQ(p.playhead(e), static_cast<float>(window));
  EXPECT_EQ(p.plugin.composition_gpu("long.json")->first_frame, 0);
  EXPECT_EQ(p.plugin.instances("long.json")->at(0).frame_index, window - 1);
  EXPECT_TRUE(p.plugin.has_pending_work());
  (void)p.frame();
  EXPECT_EQ(p.plugin.composition_gpu("long.json")->first_frame, window);
  EXPECT_EQ(p.plugin.instances("long.json")->at(0).frame_index, 0u);
  EXPECT_FALSE(p.plugin.has_pending_work());
  varkel_gpu::RgbaImage image;
  EXPECT_EQ(p.draw(varkel_renderer::test_scene::batches_of(p.frame()), &image), 1u);
  const std::uint8_t* middle = image.pixel(400, 300);
  EXPECT_TRUE(middle[0] > 200 && middle[1] < 30) << int{middle[0]} << " " << int{middle[1]};
}

// With the clock followed, a playing element shows the frame of the clock's moment, played
// from the clock's zero, and stays there while the clock stands.
TEST(AnimationPlayback, AFollowedClockShowsTheFrameOfItsMoment) {
  Player p;  // the clock stands at 1 s
  p.plugin.configure(Json::parse(R"({"followClock": true})"));
  const EntityId looping = p.add(playing("square.json"));
  const EntityId once = p.add(playing("square.json", 60.0f, 1.0f, false), Transform{{10, 0}});
  const EntityId stopped = p.add(Animation{"square.json", 12.0f, 1.0f, 60.0f, false, true}, Transform{{20, 0}});
  p.load();
  for (int i = 0; i < 3; ++i) {
    (void)p.frame();
    EXPECT_FLOAT_EQ(p.playhead(looping), 30.0f);  // 1 s at 30 frames a second
    EXPECT_FLOAT_EQ(p.playhead(once), 30.0f);
    EXPECT_FLOAT_EQ(p.playhead(stopped), 12.0f);
  }
  EXPECT_EQ(p.plugin.instances("square.json")->at(0).frame_index, 30u);
  p.clock.set(2500.0);
  (void)p.frame();
  EXPECT_FLOAT_EQ(p.playhead(looping), 15.0f);  // 75 frames into a loop of 60
  EXPECT_FLOAT_EQ(p.playhead(once), 59.0f);
  EXPECT_FLOAT_EQ(p.playhead(stopped), 12.0f);
}

TEST(AnimationPlayback, MoreThanSixteenPlayersRunAtThirtyFrames) {
  for (const int players : {16, 17}) {
    Player p;
    std::vector<EntityId> added;
    for (int i = 0; i < players; ++i) added.push_back(p.add(playing("square.json")));
    p.load();
    (void)p.frame(100.0);
    const float expected = players > 16 ? 1.0f : 0.5f;  // frames of a 1/30 s or a 1/60 s step
    for (const EntityId e : added) EXPECT_FLOAT_EQ(p.playhead(e), expected) << players;
  }
}

TEST(AnimationPlayback, HiddenTabFreezesPlayback) {
  Player p;
  const EntityId e = p.add(playing("square.json"));
  p.load();
  p.plugin.configure(Json::parse(R"({"tabVisible": "no"})"));
  (void)p.frame(100.0);
  EXPECT_FLOAT_EQ(p.playhead(e), 0.5f);
  p.plugin.configure(Json::parse(R"({"tabVisible": false})"));
  (void)p.frame(100.0);
  EXPECT_FLOAT_EQ(p.playhead(e), 0.5f);
  EXPECT_FALSE(p.plugin.requires_continuous_update());
  EXPECT_EQ(p.plugin.continuous_update_delay_ms(), std::nullopt);
  EXPECT_TRUE(p.plugin.continuous_entities().empty());
  p.plugin.configure(Json::parse(R"({"tabVisible": true, "windowFocused": false})"));
  (void)p.frame(100.0);
  EXPECT_FLOAT_EQ(p.playhead(e), 0.5f);
  p.plugin.configure(Json::parse(R"({"windowFocused": true})"));
  (void)p.frame(100.0);
  EXPECT_FLOAT_EQ(p.playhead(e), 1.0f);
}

TEST(AnimationPlacement, PictureKeepsTheCompositionsAspectAndIsCulled) {
  Player p;
  p.add(playing("square.json"), Transform{{100, 50}}, BoundingBox{{-200, -50}, {200, 50}});
  p.add(playing("square.json"), Transform{{-100, 0}}, BoundingBox{{-50, -200}, {50, 200}});
  p.add(playing("square.json"), Transform{{0, 0}, {2, 1}}, std::nullopt);
  p.add(playing("square.json"), Transform{{600, 0}, {2, 1}}, std::nullopt);  // touches the right edge
  p.add(playing("square.json"), Transform{{601, 0}, {2, 1}}, std::nullopt);  // just outside
  p.load();
  const auto items = p.frame();
  const auto& instances = *p.plugin.instances("square.json");
  ASSERT_EQ(instances.size(), 4u);
  EXPECT_EQ(instances[0].offset, (std::array{50.0f, 0.0f}));
  EXPECT_EQ(instances[0].size, (std::array{100.0f, 100.0f}));
  EXPECT_EQ(instances[1].size, (std::array{100.0f, 100.0f}));
  EXPECT_EQ(instances[2].size, (std::array{200.0f, 200.0f}));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2].bounds.min, (varkel_core::Vec2{-200, -100}));
  EXPECT_EQ(items[2].bounds.max, (varkel_core::Vec2{200, 100}));
  EXPECT_EQ(items[2].layer, 1);
  EXPECT_EQ(p.plugin.stats(), (std::array<std::uint32_t, 2>{4, 5}));
}

TEST(AnimationDraws, OnePathIsFetchedOnceAndDrawnInRuns) {
  Player p;
  const EntityId left = p.add(playing("square.json"), Transform{{-100, 0}});
  p.add(playing("square.json"), Transform{{0, 0}});
  const EntityId right = p.add(playing("square.json"), Transform{{100, 0}});
  p.load();
  EXPECT_EQ(p.requested, (std::vector<std::string>{"square.json"}));
  const auto items = p.frame();
  ASSERT_EQ(items.size(), 3u);
  // All three in one batch, in any order: one instanced draw.
  varkel_gpu::RgbaImage image;
  EXPECT_EQ(p.draw({runtime::RenderBatch{{items[2], items[0], items[1]}, "animation"}}, &image), 1u);
  // The red square fills the middle half of each element's box.
  const auto red_at = [&](int x, int y) {
    const std::uint8_t* px = image.pixel(static_cast<std::uint32_t>(x + 400), static_cast<std::uint32_t>(y + 300));
    return px[0] > 200 && px[1] < 30 && px[3] > 200;
  };
  EXPECT_TRUE(red_at(-100, 0));
  EXPECT_TRUE(red_at(100, 20));
  EXPECT_FALSE(red_at(-140, 0));
  // The first and the third without the second: two runs.
  EXPECT_EQ(p.draw({runtime::RenderBatch{{items[0], items[2]}, "animation"}}), 2u);
  EXPECT_EQ(items[0].entity, left);
  EXPECT_EQ(items[2].entity, right);
}

using varkel_plugin_animation::testing::eventually;
using varkel_plugin_animation::testing::HeldWorkers;

// With every worker thread held, frames go on while a bake waits: before the first bake
// nothing of the file is drawn and its element waits at its playhead; while the window is
// baked again the old window's last frame is drawn. Once the workers are free, each arrives.
TEST(AnimationDraws, BakesRunOffTheThreadThatDraws) {
  Player p;
  p.files["long.json"] = lottie(0, 1e6);
  const EntityId e = p.add(playing("long.json"));
  const auto step = [&](double advance_ms = 0.0) {
    (void)p.prepare(advance_ms);
    (void)p.tasks.poll();
  };
  {
    HeldWorkers held;
    for (int i = 0; i < 3; ++i) step(100.0);
    EXPECT_NE(p.plugin.composition("long.json"), nullptr);
    EXPECT_EQ(p.plugin.composition_gpu("long.json"), nullptr);
    EXPECT_TRUE(p.plugin.has_pending_work());
    EXPECT_FALSE(p.plugin.is_ready(p.world));
    EXPECT_EQ(p.playhead(e), 0.0f);
    held.release();
    EXPECT_TRUE(eventually([&] {
      step();
      return !p.plugin.has_pending_work();
    }));
  }
  const auto* gpu = p.plugin.composition_gpu("long.json");
  ASSERT_NE(gpu, nullptr);
  const std::uint32_t window = gpu->frame_count;
  ASSERT_LT(window, 1'000'000u);
  EXPECT_TRUE(p.plugin.is_ready(p.world));

  ASSERT_TRUE(p.world.despawn(e));
  p.entities.clear();
  p.add(Animation{"long.json", static_cast<float>(window) + 10.0f, 0.0f, 60.0f, true, true});
  HeldWorkers held;
  for (int i = 0; i < 3; ++i) step(100.0);
  EXPECT_EQ(p.plugin.composition_gpu("long.json")->first_frame, 0);
  EXPECT_EQ(p.plugin.instances("long.json")->at(0).frame_index, window - 1);
  EXPECT_TRUE(p.plugin.has_pending_work());
  held.release();
  EXPECT_TRUE(eventually([&] {
    step();
    return !p.plugin.has_pending_work();
  }));
  EXPECT_EQ(p.plugin.composition_gpu("long.json")->first_frame, window + 10);
  EXPECT_EQ(p.plugin.instances("long.json")->at(0).frame_index, 0u);
}

// Bakes run one after another, each bounded by what the others left of the board's budget:
// two windows of a long file fill it and the third file is left out, said once.
TEST(AnimationDraws, BakedAnimationsStayWithinTheBoardsBudget) {
  Player p;
  for (const char* path : {"a.json", "b.json", "c.json"}) {
    p.files[path] = lottie(0, 1e6);
    p.add(playing(path), Transform{{static_cast<float>(p.entities.size()) * 100.0f, 0}});
  }
  p.load();
  for (int i = 0; i < 10 && p.plugin.has_pending_work(); ++i) (void)p.frame();
  EXPECT_FALSE(p.plugin.has_pending_work());
  EXPECT_LE(p.plugin.baked_bytes(), varkel_renderer::budgets::kBakedAnimationBytes);
  EXPECT_NE(p.plugin.composition_gpu("a.json"), nullptr);
  EXPECT_NE(p.plugin.composition_gpu("b.json"), nullptr);
  EXPECT_EQ(p.plugin.composition_gpu("c.json"), nullptr);
  const auto left_out = p.plugin.omissions(p.world);
  ASSERT_EQ(left_out.size(), 1u);
  EXPECT_EQ(left_out[0].entity, p.entities[2]);
  EXPECT_TRUE(left_out[0].reason.starts_with("animation not drawn (frame 0 alone exceeds the bake budget"))
      << left_out[0].reason;
}

TEST(AnimationDraws, FailedAndUnbakedFilesDrawNothingAndSettle) {
  Player p;
  p.files["bad.json"] = "[[[";
  p.add(playing("missing.json"));
  p.add(playing("bad.json"));
  EXPECT_FALSE(p.plugin.is_ready(p.world));
  p.load();
  EXPECT_TRUE(p.plugin.is_ready(p.world));
  EXPECT_FALSE(p.plugin.has_pending_work());
  EXPECT_FALSE(p.plugin.requires_continuous_update());
  const auto items = p.frame();
  EXPECT_EQ(items.size(), 2u);
  EXPECT_EQ(p.draw(varkel_renderer::test_scene::batches_of(items)), 0u);
  // The unparsable file is due again after 5 s of the board clock.
  p.clock.advance(5000.0);
  EXPECT_FALSE(p.plugin.is_ready(p.world));
}

}  // namespace
}  // namespace varkel_plugin_animation::plugin
