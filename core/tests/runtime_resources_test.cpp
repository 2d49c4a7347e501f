/*
 * Exercises the board's small runtime stores and value types: laser trails, plugin configs, remote
 * locks, camera extents, the frame step and asset URLs. Each test builds its own objects, so
 * nothing carries over between them. Times are plain millisecond numbers passed in by the caller,
 * which lets the age rules be tested at their exact bounds without a clock.
 */
#include <gtest/gtest.h>

#include <limits>

#include <varkel_core/board_asset_urls.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_base/json.hpp>

namespace varkel_core::components::runtime_resources {
namespace {

constexpr std::array<float, 3> kRed{1, 0, 0};
constexpr std::array<float, 3> kBlue{0, 0, 1};

TEST(LaserTrails, KeepsTheNewest256PointsAndRecolours) {
  LaserTrails trails;
  // One push more than the cap, with x equal to the push number, so the front point shows which
  // was dropped: 0 goes, 1 to 256 stay.
  for (int i = 0; i < 257; ++i) trails.push("u1", kRed, static_cast<float>(i), 0, 1000.0 + i);
  const LaserTrail& trail = trails.trails.at("u1");
  ASSERT_EQ(trail.points.size(), 256u);
  EXPECT_EQ(trail.points.front().x, 1.0f);
  EXPECT_EQ(trail.points.back().x, 256.0f);

  // The colour belongs to the trail, not to a point, so one push recolours the older points too.
  // The trail is full, so the count must stay at 256.
  trails.push("u1", kBlue, 0, 0, 2000.0);
  EXPECT_EQ(trails.trails.at("u1").colour, kBlue);
  EXPECT_EQ(trails.trails.at("u1").points.size(), 256u);
}

TEST(LaserTrails, PointsLiveStrictlyLessThanTwoSeconds) {
  LaserTrails trails;
  trails.push("u1", kRed, 0, 0, 1000.0);
  trails.push("u1", kRed, 1, 0, 1500.0);
  trails.push("u2", kBlue, 0, 0, 1000.0);

  EXPECT_TRUE(trails.any_active(2999.0));
  EXPECT_TRUE(trails.any_active(3000.0));  // the 1500 ms point is still young
  trails.prune(3000.0);                    // drops every point of t = 1000 exactly at the bound
  ASSERT_EQ(trails.trails.size(), 1u);      // u2 is left without points and goes
  EXPECT_EQ(trails.trails.at("u1").points.size(), 1u);

  // 3500 − 1500 = 2000, exactly the bound, so the last point is already inactive before prune
  // removes it.
  EXPECT_FALSE(trails.any_active(3500.0));
  trails.prune(3500.0);
  EXPECT_TRUE(trails.trails.empty());
}

TEST(LaserTrails, APointWithoutAValidTimeIsPruned) {
  LaserTrails trails;
  // Comparisons with NaN are false. A rule that drops points once their age reaches 2000 would
  // keep this one for ever, so a point must instead prove that it is young.
  trails.push("u1", kRed, 0, 0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(trails.any_active(0.0));
  trails.prune(0.0);
  EXPECT_TRUE(trails.trails.empty());
}

TEST(PluginConfigs, EverySetCounts) {
  PluginConfigs configs;
  configs.set("grid", varkel_base::json::Json{{"gridType", "dots"}});
  // An equal value still raises the version, as it counts calls to set and not changes.
  configs.set("grid", varkel_base::json::Json{{"gridType", "dots"}});
  EXPECT_EQ(configs.version, 2u);
  configs.set("grid", varkel_base::json::Json{{"gridType", "lines"}});
  EXPECT_EQ(configs.configs.at("grid").at("gridType"), "lines");
  EXPECT_EQ(configs.version, 3u);
}

TEST(RemoteLocks, ContainsOnlyLockedEntitiesAndKnowsTheirHolder) {
  RemoteLocks locks;
  EXPECT_FALSE(locks.contains({1, 1}));
  locks.holders.emplace(EntityId{1, 1}, "user-7");
  EXPECT_TRUE(locks.contains({1, 1}));
  EXPECT_FALSE(locks.contains({1, 2}));
  EXPECT_EQ(locks.holders.at({1, 1}), "user-7");
}

TEST(CameraResources, HalfExtentsAndFrameStep) {
  // Half the view divided by the zoom: 800 / 2 / 2 = 200 and 600 / 2 / 2 = 150.
  const CameraViewport view = CameraViewport::from_view({5, 6}, 800, 600, 2);
  EXPECT_EQ(view.half_width, 200.0f);
  EXPECT_EQ(view.half_height, 150.0f);
  EXPECT_EQ(view.zoom, 2.0f);
  // Zoom 0 must still give a finite extent, while the zoom field keeps the 0 it was given.
  const CameraViewport flat = CameraViewport::from_view({}, 2, 2, 0);
  EXPECT_EQ(flat.half_width, 10000.0f);
  EXPECT_EQ(flat.zoom, 0.0f);

  // The step is held between 1/240 and 0.05 seconds, and NaN takes the lower end.
  EXPECT_EQ(FrameDeltaSeconds::clamped(10.0f).value, 0.05f);
  EXPECT_EQ(FrameDeltaSeconds::clamped(-1.0f).value, 1.0f / 240.0f);
  EXPECT_EQ(FrameDeltaSeconds::clamped(std::numeric_limits<float>::quiet_NaN()).value, 1.0f / 240.0f);
  EXPECT_EQ(FrameDeltaSeconds::clamped(0.016f).value, 0.016f);
}

TEST(BoardAssetUrls, EmptyKeysAndUrlsAreNone) {
  board_asset_urls::BoardAssetUrls urls;
  urls.urls = {{"", "https://example.test/empty-key"}, {"img/a", "https://example.test/a"}, {"img/b", ""}};
  EXPECT_FALSE(urls.url(""));
  EXPECT_EQ(urls.url("img/a"), "https://example.test/a");
  EXPECT_FALSE(urls.url("img/b"));
  EXPECT_FALSE(urls.url("img/c"));
}

}  // namespace
}  // namespace varkel_core::components::runtime_resources
