// Media files other users point at: only http(s), never this machine or its network but the
// service's, and audio no larger than its cap.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <varkel_base/testing/paths.hpp>
#include <varkel_client/network.hpp>
#include <varkel_utils/net/static_server.hpp>
#include <varkel_utils/testing/served_assets.hpp>

namespace varkel_client::network {
namespace {

namespace fs = std::filesystem;
// No server runs at this address. It plays a service on another machine, so that loopback
// addresses get no exemption.
const std::string kService = "https://board.example";

// The refused addresses differ in their reason: a scheme other than http or https, loopback by
// name, IPv4 or IPv6, a private range, credentials before the host, and an empty text.
TEST(MediaFetch, OnlyWebAddressesAwayFromThisMachineAreFetched) {
  const std::pair<const char*, bool> cases[] = {
      {"https://cdn.example/a.mp3", true},   {"http://93.184.216.34/a.mp3", true},
      {"file:///etc/passwd", false},         {"concat:a|b", false},
      {"http://127.0.0.1:9/x", false},       {"http://localhost/x", false},
      {"http://10.1.2.3/x", false},          {"http://[::1]/x", false},
      {"http://user:pw@cdn.example/a", false}, {"", false},
      {"https://board.example/files/a.mp3", true}};
  for (const auto& [url, fetched] : cases) EXPECT_EQ(is_fetchable_media_url(url, kService), fetched) << url;
  // The service's own address may be on this machine.
  EXPECT_TRUE(is_fetchable_media_url("http://127.0.0.1:8787/f/a.mp3", "http://127.0.0.1:8787"));
}

// Members are built in order and destroyed in reverse: removed needs root to be set already, and
// the server goes away before the folder it serves.
struct Served : ::testing::Test {
  fs::path root = fs::path(::testing::TempDir()) / ("varkel-media-fetch-" + std::to_string(::getpid()));
  varkel_base::testing::RemovedAtEnd removed{root};
  std::unique_ptr<varkel_utils::net::static_server::StaticServer> server;
  void SetUp() override {
    fs::create_directories(root);
    // The 3 MiB size lies between the two caps used below, 2 MiB and 200 MiB. The stream closes at
    // the end of the statement, so the file is complete before the server starts.
    std::ofstream(root / "a.mp3", std::ios::binary) << std::string(3 << 20, 'a');
    server = std::move(varkel_utils::net::static_server::StaticServer::start(root).value());
  }
  // A refusal and an exceeded cap look the same to the caller: an empty vector.
  std::vector<std::uint8_t> download(const std::string& api_base, const std::string& url, std::size_t cap) {
    return varkel_utils::testing::run_task(download_audio(api_base, std::nullopt, "b-1", "", url, cap));
  }
};

TEST_F(Served, AudioComesWholeUpToItsCap) {
  const auto url = server->origin() + "/a.mp3";
  EXPECT_EQ(download(server->origin(), url, kMaxAudioBytes).size(), std::size_t{3} << 20);
  // A file over the cap gives nothing at all, not its first 2 MiB.
  EXPECT_TRUE(download(server->origin(), url, std::size_t{2} << 20).empty());
  // The same loopback address when it is not the service's: nothing is fetched.
  EXPECT_TRUE(download(kService, url, kMaxAudioBytes).empty());
  // The file exists and is readable here, so an empty result comes from the refused scheme and not
  // from a missing file.
  EXPECT_TRUE(download(kService, "file://" + (root / "a.mp3").string(), kMaxAudioBytes).empty());
  EXPECT_EQ(varkel_utils::testing::run_task(resolve_url(kService, std::nullopt, "b-1", "", "http://127.0.0.1:9/x")), "");
  EXPECT_EQ(kMaxAudioBytes, std::size_t{200} << 20);
}

}  // namespace
}  // namespace varkel_client::network
