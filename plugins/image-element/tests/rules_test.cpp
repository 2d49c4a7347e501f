// The renderer's rules that need no GPU: mip levels, frame picking, quad and mask sizes; and
// the decode that runs off the board's thread.
#include <varkel_plugin_image_element/render_plugin.hpp>

#include <gtest/gtest.h>

#include <varkel_core/board_asset_urls.hpp>
#include <varkel_plugin_image_element/loader.hpp>
#include <varkel_utils/testing/served_assets.hpp>

namespace varkel_plugin_image_element::renderer {
namespace {

TEST(ImageRules, MipLevels) {
  EXPECT_EQ(mip_level_count(1, 1), 1u);
  EXPECT_EQ(mip_level_count(3, 2), 2u);
  EXPECT_EQ(mip_level_count(4, 1), 3u);
  EXPECT_EQ(mip_level_count(5000, 7), 3u);
}

TEST(ImageRules, FramesFollowTheClock) {
  const std::vector<std::uint32_t> ends = frame_ends(std::vector<std::uint32_t>{100, 20, 100});
  EXPECT_EQ(ends, (std::vector<std::uint32_t>{100, 120, 220}));
  // 1.7e12 is 60 ms into a 220 ms loop.
  EXPECT_EQ(frame_at(ends, 1.7e12), 0u);
  EXPECT_EQ(frame_at(ends, 1.7e12 + 50), 1u);
  EXPECT_EQ(frame_at(ends, 1.7e12 + 65), 2u);
  EXPECT_EQ(frame_at(ends, -5), 0u);
  EXPECT_EQ(frame_at({}, 50), 0u);
  EXPECT_EQ(frame_at(std::vector<std::uint32_t>{0, 0}, 50), 0u);
  EXPECT_EQ(frame_ends(std::vector<std::uint32_t>{UINT32_MAX, 5}), (std::vector<std::uint32_t>{UINT32_MAX, UINT32_MAX}));
}

TEST(ImageRules, QuadAndMask) {
  const ImageUniform plain = image_uniform(10, 20, 40, 20, {1, 1}, 0.5f, 0);
  EXPECT_EQ(plain.world_pos, (std::array<float, 2>{-10, 10}));
  EXPECT_EQ(plain.world_size, (std::array<float, 2>{40, 20}));
  EXPECT_EQ(plain.rotation, 0.5f);
  // A round avatar keeps its circle when mirrored: the radius comes from the sides' lengths.
  const ImageUniform round = image_uniform(0, 0, 40, 40, {1, 1}, 0, 1000);
  const ImageUniform mirrored = image_uniform(0, 0, 40, 40, {-1, 1}, 0, 1000);
  EXPECT_EQ(round.corner_radius, 20.0f);
  EXPECT_EQ(mirrored.corner_radius, 20.0f);
  EXPECT_EQ(mirrored.world_size, (std::array<float, 2>{-40, 40}));
  EXPECT_EQ(mirrored.world_pos, (std::array<float, 2>{20, -20}));
  EXPECT_EQ(image_uniform(0, 0, 40, 40, {2, 2}, 0, 5).corner_radius, 10.0f);
  EXPECT_EQ(image_uniform(0, 0, 40, 40, {1, 1}, 0, std::nanf("")).corner_radius, 20.0f);
}

// A covering picture shows its centred part of the box's aspect, whichever side is longer.
TEST(ImageRules, CoverWindow) {
  EXPECT_EQ(cover_window(100, 100, 400, 100), (UvWindow{{0.375f, 0.0f}, {0.25f, 1.0f}}));
  EXPECT_EQ(cover_window(200, 100, 100, 200), (UvWindow{{0.0f, 0.375f}, {1.0f, 0.25f}}));
  EXPECT_EQ(cover_window(50, 25, 100, 50), (UvWindow{{0.0f, 0.0f}, {1.0f, 1.0f}}));
  EXPECT_EQ(cover_window(0, 25, 100, 50), UvWindow{});
  EXPECT_EQ(cover_window(50, 25, 0, 50), UvWindow{});
}

TEST(ImageRules, BoardAssetUrlWinsOverTheStoredUrl) {
  varkel_core::world::VoskWorld world;
  const components::ImageSource source{"/stored.png", "key", "", 1, 1, 0};
  EXPECT_EQ(effective_image_url(world, source), "/stored.png");
  world.insert_resource(varkel_core::board_asset_urls::BoardAssetUrls{{{"key", "/mapped.png"}}});
  EXPECT_EQ(effective_image_url(world, source), "/mapped.png");
  EXPECT_EQ(effective_image_url(world, components::ImageSource{"/other.png", "", "", 1, 1, 0}), "/other.png");
}

}  // namespace
}  // namespace varkel_plugin_image_element::renderer

namespace varkel_plugin_image_element::loader {
namespace {

// Decoded on a worker and handed back to the task: shrunk to the device's largest side,
// aspect kept; what does not decode says so.
TEST(DecodeOffThread, FitsTheDeviceAndNamesFailures) {
  Bytes farbfeld = {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd', 0, 0, 0, 4, 0, 0, 0, 2};
  farbfeld.resize(farbfeld.size() + 4 * 2 * 8, 0xff);
  varkel_utils::image::DecodeLimits limits;
  limits.fit_side = 2;
  const auto fitted = varkel_utils::testing::run_task(decode_off_thread(farbfeld, limits));
  ASSERT_TRUE(fitted) << message(fitted.error());
  const auto& image = std::get<varkel_utils::image::Static>(*fitted).image;
  EXPECT_EQ(image.width, 2u);
  EXPECT_EQ(image.height, 1u);
  const auto refused = varkel_utils::testing::run_task(decode_off_thread(Bytes{'n', 'o'}, {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(message(refused.error()), "Decode error: decode: unsupported image format");
}

}  // namespace
}  // namespace varkel_plugin_image_element::loader
