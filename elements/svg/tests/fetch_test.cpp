// The fetch task against an asset root served on the loopback interface.
#include <varkel_plugin_svg/fetch.hpp>
#include <varkel_plugin_svg/resources.hpp>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_base/file.hpp>
#include <varkel_base/testing/captured_log.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/testing/served_assets.hpp>

namespace varkel_plugin_svg {
namespace {

namespace fs = std::filesystem;
using varkel_utils::net::local_tasks::LocalTaskSet;

// A failed ASSERT_TRUE returns from this helper only, and the calling test carries on. The macro
// also requires the function to return void.
void write(const fs::path& path, std::vector<std::uint8_t> bytes) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(varkel_base::file::write_atomically(path, bytes, fs::perms::owner_read | fs::perms::owner_write));
}

// The smallest file the reader accepts: a 32-byte header with the magic in little-endian order,
// version 4 and every count zero.
std::vector<std::uint8_t> empty_atlas() {
  std::vector<std::uint8_t> bytes(32, 0);
  bytes[0] = 0x4E, bytes[1] = 0x4F, bytes[2] = 0x43, bytes[3] = 0x49, bytes[4] = 4;
  return bytes;
}

// Each object starts with two empty queues, which are passed on as shared pointers, so results can
// be read here after the tasks have run.
struct Queues {
  LoadedQueue loaded = std::make_shared<LoadedQueue::element_type>();
  FailedQueue failed = std::make_shared<FailedQueue::element_type>();
};

void fetch_all(const Queues& queues, std::initializer_list<std::string_view> urls) {
  LocalTaskSet set;
  {
    // The tasks are spawned while the set is entered, since spawn_fetch is given no set. The guard
    // ends with the inner block, before run() drives them.
    const auto entered = set.enter();
    for (auto url : urls) spawn_fetch(std::string(url), queues.loaded, queues.failed);
  }
  set.run();
}

TEST(IconAtlasFetch, LoadedAndFailedQueuesAndAMalformedFileLeavesTheCache) {
  // The process id keeps test processes that run at the same time out of each other's directories.
  const fs::path root = fs::temp_directory_path() / fmt::format("varkel_svg_fetch_{}", getpid());
  write(root / "assets/svg/icons.atlas", empty_atlas());
  // Three bytes cannot hold the 32-byte header, so the download succeeds and the parse fails.
  write(root / "assets/emoji/system_emoji.atlas", {1, 2, 3});
  varkel_utils::testing::ServedAssets served(root);
  varkel_base::testing::CapturedLog log("varkel_plugin_svg::plugin", spdlog::level::err);

  Queues queues;
  fetch_all(queues, {kIconsAtlasUrl, kSystemEmojiAtlasUrl, "/assets/svg/missing.atlas"});
  ASSERT_EQ(queues.loaded->size(), 1u);
  EXPECT_EQ(queues.loaded->front().first, kIconsAtlasUrl);
  ASSERT_EQ(queues.failed->size(), 2u);
  // The checks by position rely on the malformed file failing before the missing one, the order in
  // which they were spawned.
  EXPECT_EQ(queues.failed->at(0), std::pair(std::string(kSystemEmojiAtlasUrl), std::string("Invalid atlas: too small")));
  EXPECT_TRUE(queues.failed->at(1).second.starts_with("HTTP error: ")) << queues.failed->at(1).second;
  EXPECT_EQ(log.lines().front(), "[SVG] Atlas load failed: /assets/emoji/system_emoji.atlas - Invalid atlas: too small");
  EXPECT_TRUE(fs::exists(*varkel_utils::net::asset_cache::cache_path_for(served.origin() + std::string(kIconsAtlasUrl))));

  // Mended on the server, the atlas loads: the malformed bytes were not kept.
  write(root / "assets/emoji/system_emoji.atlas", empty_atlas());
  // Fresh queues, so the count below covers only the second fetch and not the icon atlas loaded
  // earlier.
  Queues again;
  fetch_all(again, {kSystemEmojiAtlasUrl});
  EXPECT_EQ(again.loaded->size(), 1u);
  fs::remove_all(root);
}

}  // namespace
}  // namespace varkel_plugin_svg
