// What refreshing a board's asset URLs costs when every presign takes the service 20 ms:
// 500 key fields holding 100 distinct keys, refreshed at once, against the same keys
// presigned one after another. One line:
//   client presign keys=500 distinct=100 requests=<n> ms=<t> serial_ms=<t> ratio=<ms/serial_ms>
#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include <varkel_client/board_data.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/testing/service.hpp>

namespace {

using namespace varkel_client;
using testing::run;

constexpr int kKeys = 500;
constexpr int kDistinct = 100;
constexpr int kDelayMs = 20;

// Keeps fractions of a millisecond; the steady clock is not moved by changes to the system time.
double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  testing::Service service;
  const auto token = run(network::login_email(service.url(), "anna@example.test", "anna-dev-password"));
  if (!token) return 1;
  auto client = BoardClient::create(service.url(), *token);
  if (!client) return 1;
  std::vector<std::string> keys;
  for (int i = 0; i < kDistinct; ++i) {
    // Each file holds 16 bytes of its own index, so no two have the same content; past 256 files
    // the byte would wrap and contents repeat.
    auto bytes = std::make_shared<const request::Bytes>(16, static_cast<std::uint8_t>(i));
    const auto stored = run(board_data::upload_media(*client, "b-roadmap", {"files", "file", fmt::format("{}.bin", i),
                                                                             "application/octet-stream", bytes},
                                                     nullptr));
    if (!stored) return 1;
    keys.push_back((*stored)["object_key"]);
  }
  Json tree = Json::array();
  // The keys repeat in a cycle: fields 0, 100, 200, 300 and 400 share the first key, so each key
  // fills five fields.
  for (int i = 0; i < kKeys; ++i) tree.push_back({{"objectKey", keys[i % kDistinct]}, {"url", ""}});
  const std::string path = "/boards/b-roadmap/files/presign";
  // Set after the uploads. 2000 is well above the 500 fields plus 100 serial calls at one request
  // each, so the delay should not run out midway.
  service.control("POST", "/_control/delays", {{"path", path}, {"ms", kDelayMs}, {"times", kKeys * 4}});
  service.control("DELETE", "/_control/requests");

  auto start = std::chrono::steady_clock::now();
  run(board_data::refresh_media_urls(*client, "b-roadmap", tree));
  const double ms = ms_since(start);
  // Counted before the serial loop, which asks for the same path and would add its own requests.
  const std::size_t requests = service.requests(path).size();

  start = std::chrono::steady_clock::now();
  // Each call ends before the next begins, so 100 keys at 20 ms take at least 2000 ms.
  for (const std::string& key : keys) (void)run(board_data::presign(*client, "b-roadmap", key));
  const double serial_ms = ms_since(start);

  // A ratio below 1 means the joint refresh was faster: 100 ms against 2000 ms prints 0.05.
  std::printf("client presign keys=%d distinct=%d requests=%zu ms=%.0f serial_ms=%.0f ratio=%.2f\n", kKeys, kDistinct,
              requests, ms, serial_ms, ms / serial_ms);
  return 0;
}
