// Lottie files fetched by the plugin against an asset root served on the loopback interface.
#include <varkel_plugin_animation/fetch.hpp>
#include <varkel_plugin_animation/render_plugin.hpp>

#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "held_workers.hpp"

#include <varkel_base/clock.hpp>
#include <varkel_base/file.hpp>
#include <varkel_base/testing/captured_log.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_animation/components.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/testing/served_assets.hpp>

namespace varkel_plugin_animation {
namespace {

namespace fs = std::filesystem;
using varkel_utils::net::local_tasks::LocalTaskSet;

// Makes the parent folders as needed. A failed ASSERT returns from this helper only, so the
// calling test would go on without the file.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  ASSERT_TRUE(varkel_base::file::write_atomically(path, bytes, fs::perms::owner_read | fs::perms::owner_write));
}

// A valid composition without layers; its 400 × 300 is what the dimension lookup has to return
// later.
constexpr std::string_view kCat = R"({"v":"5","fr":30,"ip":0,"op":60,"w":400,"h":300,"layers":[]})";

// Entities that carry only an Animation, plus two ways to drive the plugin over them: frame()
// finishes the fetches it starts, step() leaves them under way. The entities are handed over in
// the order they were added, which the expected request order relies on.
struct Board {
  // Never initialised with a device: the plugin parses but bakes nothing.
  varkel_renderer::gpu::GpuContext gpu;
  varkel_core::world::VoskWorld world;
  std::vector<varkel_core::entity::EntityId> entities;
  void add(std::string path) {
    const auto entity = world.spawn_empty();
    ASSERT_TRUE(world.insert(entity, components::Animation{std::move(path)}).has_value());
    entities.push_back(entity);
  }
  // One frame's prepare, then whatever fetches it started, run to their end.
  void frame(plugin::AnimationPlugin& plugin) {
    LocalTaskSet set;
    {
      // Tasks started during prepare join the set that is entered, so prepare has to run inside
      // this scope. What they deliver is taken up by a later prepare, which is why the tests call
      // frame() twice before looking at a composition.
      const auto entered = set.enter();
      varkel_renderer::runtime::PrepareContext context;
      context.gpu = &gpu;
      std::vector<varkel_renderer::runtime::RenderItem> items;
      plugin.prepare(world, entities, context, items);
    }
    set.run();
  }
  // One frame's prepare, then the ready work of its tasks, without waiting for any.
  void step(plugin::AnimationPlugin& plugin, LocalTaskSet& set) {
    {
      const auto entered = set.enter();
      varkel_renderer::runtime::PrepareContext context;
      context.gpu = &gpu;
      std::vector<varkel_renderer::runtime::RenderItem> items;
      plugin.prepare(world, entities, context, items);
    }
    set.poll();
  }
};

using varkel_plugin_animation::testing::eventually;
using varkel_plugin_animation::testing::HeldWorkers;

// Slashes between segments stay as they are, while everything special inside a segment is
// percent-encoded byte by byte: the two UTF-8 bytes of ä become %C3%A4.
TEST(LottieUrl, EncodesEachSegmentAndRefusesPathsThatLeaveTheFolder) {
  EXPECT_EQ(fetch::lottie_url("cat dance.json"), "/assets/lottie/cat%20dance.json");
  EXPECT_EQ(fetch::lottie_url("pets/cat?x#y.json"), "/assets/lottie/pets/cat%3Fx%23y.json");
  EXPECT_EQ(fetch::lottie_url("k\xC3\xA4tze.json"), "/assets/lottie/k%C3%A4tze.json");
  // Refused are dot segments, empty segments (also from a leading or trailing slash), control
  // characters and the empty path.
  for (const char* refused : {"../x.json", "a/./b.json", "a//b.json", "", "/abs.json", "x/", "a\nb.json", ".."}) {
    EXPECT_EQ(fetch::lottie_url(refused), std::nullopt) << refused;
  }
}

TEST(AnimationFetch, OnePerPathAndFailuresEndThePendingWork) {
  const fs::path root = fs::temp_directory_path() / fmt::format("varkel_animation_fetch_{}", getpid());
  write(root / "assets/lottie/cat.json", kCat);
  write(root / "assets/lottie/cat dance.json", kCat);
  varkel_utils::testing::ServedAssets served(root);
  varkel_base::testing::CapturedLog log("varkel_plugin_animation::plugin", spdlog::level::err);

  std::vector<std::string> requested;
  varkel_base::clock::ManualClock clock(1000.0);
  // Notes the path, then starts the real fetch, so requests are counted without changing what
  // happens to them.
  plugin::AnimationPlugin plugin(clock, [&](std::string path, fetch::PendingQueue pending, fetch::FailedQueue failed) {
    requested.push_back(path);
    fetch::spawn_fetch(std::move(path), std::move(pending), std::move(failed));
  });
  Board board;
  for (int i = 0; i < 3; ++i) board.add("cat.json");
  board.add("cat dance.json");
  board.add("../x.json");
  board.add("a/./b.json");
  board.add("missing.json");
  EXPECT_EQ(fetch::get_composition_dimensions("cat dance.json"), std::nullopt);
  board.frame(plugin);
  // Three entities with cat.json make one request. The two paths that leave the folder are
  // requested as well: they are refused inside the fetch, not by the plugin.
  EXPECT_EQ(requested, (std::vector<std::string>{"cat.json", "cat dance.json", "../x.json", "a/./b.json", "missing.json"}));
  EXPECT_TRUE(plugin.has_pending_work());  // fetched and read, not taken yet
  // This frame takes the results; the next one shows that neither loaded nor failed paths are
  // asked for again while the clock stands still.
  board.frame(plugin);
  board.frame(plugin);
  EXPECT_EQ(requested.size(), 5u);
  EXPECT_FALSE(plugin.has_pending_work());
  // Players wait for their next step now, no longer for files.
  EXPECT_GT(plugin.continuous_update_delay_ms().value_or(0.0), 0.0);
  ASSERT_NE(plugin.composition("cat dance.json"), nullptr);
  EXPECT_EQ(fetch::get_composition_dimensions("cat.json"), (std::pair{400.0f, 300.0f}));

  const auto& lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Failed to load animation ../x.json: invalid file path");
  EXPECT_EQ(lines[1], "Failed to load animation a/./b.json: invalid file path");
  // Only the start is compared, since the rest of the message comes from the failed request.
  EXPECT_TRUE(lines[2].starts_with("Failed to load animation missing.json: ")) << lines[2];

  // Another board's plugin parses the same path again and shares the one entry.
  write(root / "assets/lottie/cat.json", R"({"v":"5","fr":30,"ip":0,"op":60,"w":40,"h":30,"layers":[]})");
  plugin::AnimationPlugin other(clock);
  Board second;
  second.add("cat.json");
  second.frame(other);
  second.frame(other);
  EXPECT_NE(other.composition("cat.json"), nullptr);
  // Checks only that a size is known, not whether it is 400 × 300 or 40 × 30.
  EXPECT_TRUE(fetch::get_composition_dimensions("cat.json").has_value());
  fs::remove_all(root);
}

// With every worker thread held, a fetched file waits to be read while frames go on; once they
// are free, it is read and shown.
TEST(AnimationFetch, FilesAreReadOffTheThreadThatDraws) {
  const fs::path root = fs::temp_directory_path() / fmt::format("varkel_animation_off_thread_{}", getpid());
  write(root / "assets/lottie/cat.json", kCat);
  varkel_utils::testing::ServedAssets served(root);
  varkel_base::testing::CapturedLog log("varkel_plugin_animation::plugin", spdlog::level::info);
  varkel_base::clock::ManualClock clock(1000.0);
  plugin::AnimationPlugin plugin(clock);
  Board board;
  board.add("cat.json");

  // Has to be in place before the first step, or a free worker could read the file early. The
  // plugin, world and server are declared above it and so outlive it.
  HeldWorkers held;
  LocalTaskSet set;
  // This message is logged once the body has arrived, before it is parsed, so it tells the fetch
  // from the reading. It is the reason the log is captured at info level here.
  const auto loaded = [&] {
    const auto lines = log.lines();
    return std::ranges::find(lines, "Loaded Lottie JSON: cat.json") != lines.end();
  };
  board.step(plugin, set);
  // Polls without preparing frames: the download completes with no worker thread free.
  EXPECT_TRUE(eventually([&] {
    set.poll();
    return loaded();
  }));
  // Further frames neither block nor read the file themselves, so the composition stays absent and
  // the work stays pending.
  for (int i = 0; i < 3; ++i) board.step(plugin, set);
  EXPECT_EQ(plugin.composition("cat.json"), nullptr);
  EXPECT_TRUE(plugin.has_pending_work());

  held.release();
  // Steps whole frames instead of only polling, because the finished composition is taken over in
  // prepare.
  EXPECT_TRUE(eventually([&] {
    board.step(plugin, set);
    return plugin.composition("cat.json") != nullptr;
  }));
  EXPECT_FALSE(plugin.has_pending_work());
  fs::remove_all(root);
}

// A body that arrived whole but does not parse is dropped from the disk cache and asked for
// again after 5 s of the board clock, then after 10 s; in between nothing is pending.
TEST(AnimationFetch, UnparsableBodyIsForgottenAndRefetchedLater) {
  const fs::path root = fs::temp_directory_path() / fmt::format("varkel_animation_refetch_{}", getpid());
  // Cut off in the middle of the object: the server delivers it in full, so the fetch succeeds and
  // only the parse fails.
  write(root / "assets/lottie/bad.json", "{\"v\": ");
  varkel_utils::testing::ServedAssets served(root);
  varkel_base::testing::CapturedLog log("varkel_plugin_animation::plugin", spdlog::level::err);
  varkel_base::clock::ManualClock clock(1000.0);
  int requests = 0;
  plugin::AnimationPlugin plugin(clock, [&](std::string path, fetch::PendingQueue pending, fetch::FailedQueue failed) {
    ++requests;
    fetch::spawn_fetch(std::move(path), std::move(pending), std::move(failed));
  });
  Board board;
  board.add("bad.json");
  board.frame(plugin);
  // Resolved the same way as the fetched address, so this is the very file the first frame stored;
  // its existence is asserted first, or its absence later would prove nothing.
  const auto cached = varkel_utils::net::asset_cache::cache_path_for(
      varkel_utils::net::asset_cache::resolve_asset_url(*fetch::lottie_url("bad.json")));
  ASSERT_TRUE(cached && fs::exists(*cached));
  board.frame(plugin);  // parsed: fails
  EXPECT_FALSE(fs::exists(*cached));
  EXPECT_FALSE(plugin.has_pending_work());
  EXPECT_FALSE(plugin.requires_continuous_update());
  // 49 steps of 100 ms make 4.9 s, just short of the first wait: still one request and one logged
  // failure.
  for (int i = 0; i < 49; ++i) {
    clock.advance(100.0);
    board.frame(plugin);
  }
  EXPECT_EQ(requests, 1);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("Failed to parse animation bad.json: JSON parse error: ")) << log.lines()[0];
  clock.advance(100.0);  // 5 s after the failure
  board.frame(plugin);
  EXPECT_EQ(requests, 2);
  // The second body is parsed and fails here with the clock unmoved, so the 10 s wait counts from
  // this moment.
  board.frame(plugin);
  EXPECT_EQ(log.lines().size(), 2u);
  // 9.9 s is still too early; the last 100 ms complete the 10 s and bring the third request.
  clock.advance(9900.0);
  board.frame(plugin);
  EXPECT_EQ(requests, 2);
  clock.advance(100.0);
  board.frame(plugin);
  EXPECT_EQ(requests, 3);
  fs::remove_all(root);
}

}  // namespace
}  // namespace varkel_plugin_animation
