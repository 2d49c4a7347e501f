#include <varkel_utils/net/asset_cache.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_utils/net/siphash.hpp>

namespace varkel_utils::net::asset_cache {
namespace {

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

TEST(SipHash, PublishedVectors) {
  // SipHash-2-4 with the key 00..0f over 00..(n-1): the reference vectors of the SipHash paper.
  const siphash::Key key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
  EXPECT_EQ(siphash::siphash(counting(0), key, 2, 4), 0x726fdb47dd0e0e31ull);
  EXPECT_EQ(siphash::siphash(counting(15), key, 2, 4), 0xa129ca6149be45e5ull);
  // SipHash-1-3 with the same key and messages, as the Rust siphasher crate's
  // test_siphash_1_3 table lists them (its bytes read as a little-endian number).
  const std::vector<std::pair<std::size_t, std::uint64_t>> keyed{
      {0, 0xabac0158050fc4dcull},  {1, 0xc9f49bf37d57ca93ull}, {2, 0x82cb9b024dc7d44dull},
      {3, 0x8bf80ab8e7ddf7fbull},  {7, 0xd3927d989bb11140ull}, {8, 0x369095118d299a8eull},
      {15, 0xd320d86d2a519956ull}, {63, 0x9d199062b7bbb3a8ull}};
  for (const auto& [n, expected] : keyed) EXPECT_EQ(siphash::siphash13(counting(n), key), expected) << n;
  // SipHash-1-3 with both keys zero, as the cache uses it: the reference implementation's
  // values that OCaml's test suite records for the same messages.
  const std::vector<std::pair<std::size_t, std::uint64_t>> unkeyed{
      {0, 0xd1fba762150c532cull}, {1, 0x68a914128e01e473ull}, {7, 0x2f098ab0c751325aull},
      {8, 0xead411e67ebe2eeaull}, {15, 0xf30eb725bb91c9eaull}, {16, 0x8972188433a5c5b7ull},
      {63, 0x385d3e39e5f37359ull}};
  for (const auto& [n, expected] : unkeyed) EXPECT_EQ(siphash::siphash13(counting(n)), expected) << n;
}

TEST(AssetCache, ResolveTable) {
  set_asset_base("https://assets.example/base//");
  const std::vector<std::pair<const char*, std::string>> cases{
      {"icons/a.svg", "https://assets.example/base/icons/a.svg"},
      {"/icons/a.svg", "https://assets.example/base/icons/a.svg"},
      {"//icons/a.svg", "https://assets.example/base//icons/a.svg"},
      {"http://other.example/x.png", "http://other.example/x.png"},
      {"HTTPS://other.example/x.png", "HTTPS://other.example/x.png"},  // absolute whatever its case
  };
  for (const auto& [url, resolved] : cases) EXPECT_EQ(resolve_asset_url(url), resolved) << url;
  set_asset_base("");
  EXPECT_EQ(resolve_asset_url("/icons/a.svg"), "/icons/a.svg");
}

TEST(AssetCache, KeyDropsOnlyThePresigningParameters) {
  EXPECT_EQ(cache_key("https://h/a.png?v=2&X-Amz-Signature=ab&x-amz-date=1&w=3#f"), "https://h/a.png?v=2&w=3#f");
  EXPECT_EQ(cache_key("https://h/a.png?Signature=1&Expires=2"), "https://h/a.png");
  set_cache_dir(std::filesystem::path("/cache"));
  EXPECT_EQ(cache_path_for("https://h/a.png?X-Amz-Signature=1"), cache_path_for("https://h/a.png?X-Amz-Signature=2"));
  EXPECT_NE(cache_path_for("https://h/a.png?v=1"), cache_path_for("https://h/a.png?v=2"));
  EXPECT_NE(cache_path_for("https://h/a.png#1"), cache_path_for("https://h/a.png#2"));
  // The name: SipHash-1-3 of the key's bytes and 0xFF.
  std::string key = "https://h/a.png";
  key.push_back(static_cast<char>(0xFF));
  const auto hash = siphash::siphash13({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  EXPECT_EQ(cache_path_for("https://h/a.png"), std::filesystem::path("/cache") / name);
  set_cache_dir(std::nullopt);
  EXPECT_FALSE(cache_path_for("https://h/a.png"));
}

TEST(AssetCache, WritePrivateFilesAtomically) {
  const auto root = std::filesystem::temp_directory_path() / ("varkel_cache_" + std::to_string(getpid()));
  const auto file = root / "assets" / "0123456789abcdef";
  write_cache(file, std::vector<std::uint8_t>{1, 2, 3});
  struct stat folder_mode {}, file_mode {};
  ASSERT_EQ(::stat(file.parent_path().c_str(), &folder_mode), 0);
  ASSERT_EQ(::stat(file.c_str(), &file_mode), 0);
  EXPECT_EQ(folder_mode.st_mode & 0777, 0700u);
  EXPECT_EQ(file_mode.st_mode & 0777, 0600u);
  EXPECT_EQ(std::filesystem::file_size(file), 3u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);  // no temporary left

  // A folder that cannot be made: nothing under the final name.
  std::ofstream(root / "plain") << "x";
  write_cache(root / "plain" / "0123456789abcdef", std::vector<std::uint8_t>{1});
  EXPECT_FALSE(std::filesystem::exists(root / "plain" / "0123456789abcdef"));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace varkel_utils::net::asset_cache
