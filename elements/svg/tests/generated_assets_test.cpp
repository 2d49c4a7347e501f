// The icon and emoji atlases the project generates, through the real fetcher from loopback.
#include <gtest/gtest.h>

#include <varkel_plugin_svg/fetch.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_utils/testing/served_assets.hpp>
#include <varkel_base/testing/paths.hpp>

namespace varkel_plugin_svg {
namespace {

TEST(GeneratedIconAtlases, LoadAndNameTheirGlyphs) {
  const varkel_utils::testing::ServedAssets served(varkel_base::testing::build_path("asset-root"));
  auto loaded = std::make_shared<LoadedQueue::element_type>();
  auto failed = std::make_shared<FailedQueue::element_type>();
  for (auto url : {kIconsAtlasUrl, kEmojiAtlasUrl, kSystemEmojiAtlasUrl}) {
    varkel_utils::testing::run_task(fetch_atlas(std::string(url), loaded, failed));
  }
  ASSERT_TRUE(failed->empty()) << failed->front().first << ": " << failed->front().second;
  ASSERT_EQ(loaded->size(), 3u);
  const SvgAtlas& icons = loaded->at(0).second;
  const SvgAtlas& emoji = loaded->at(1).second;
  const SvgAtlas& system = loaded->at(2).second;
  for (const char* name : {"mood-smile", "smile-o", "glass", "made-ring", "made-linear", "made-radial", "made-several"}) {
    EXPECT_TRUE(icons.get_glyph_index(name)) << name;
  }
  EXPECT_EQ(icons.gradients.size(), 2u);
  const auto ring = *icons.get_glyph_index("made-ring");
  EXPECT_EQ(icons.paths[icons.glyph_path_ranges[ring * 2]].fill_rule, 1u);
  // Emoji by their text, system emoji by code points in hexadecimal joined by "-".
  for (const char* name : {"\U0001F600", "\U0001F642", "\u263A\uFE0F"}) EXPECT_TRUE(emoji.get_glyph_index(name)) << name;
  for (const char* name : {"1f600", "1f642", "263a-fe0f"}) EXPECT_TRUE(system.get_glyph_index(name)) << name;
  EXPECT_EQ(emoji.glyph_names.size(), system.glyph_names.size());
  // A made emoji has several paths, each with its colour.
  const auto face = *system.get_glyph_index("1f642");
  EXPECT_GT(system.glyph_path_ranges[face * 2 + 1], 2u);
}

}  // namespace
}  // namespace varkel_plugin_svg
