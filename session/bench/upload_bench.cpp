// A 50 MB file through the board session's upload (the file read, its progress, its record
// and the completion handed to the board), against the service client's upload of the same
// bytes alone: the session's own cost. One line:
//   session upload bytes=50000000 ms=<t> client_ms=<t> ratio=<ms/client_ms>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_base/testing/timing.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/board_data.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_board/bundle_registry.hpp>
#include <varkel_session/uploads.hpp>

namespace {

constexpr std::size_t kBytes = 50'000'000;
constexpr int kRounds = 10;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  namespace uploads = varkel_session::uploads;
  using varkel_client::testing::run;
  varkel_client::testing::Service service;
  service.control("POST", "/_control/settings", {{"upload_limit", 64 << 20}});
  auto client = varkel_client::BoardClient::create(service.url());
  if (!client || !run(varkel_client::auth::login(*client, "anna@example.test", "anna-dev-password"))) return 1;
  const fs::path file = fs::temp_directory_path() / ("varkel-upload-bench-" + std::to_string(::getpid()) + ".bin");
  auto made = std::make_shared<varkel_client::request::Bytes>(kBytes);
  for (std::size_t i = 0; i < made->size(); ++i) (*made)[i] = static_cast<std::uint8_t>(i * 31);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(made->data()), static_cast<std::streamsize>(kBytes));
  // The client's side is handed bytes already in memory: only the upload is timed.
  const std::shared_ptr<const varkel_client::request::Bytes> bytes = std::move(made);

  const varkel_base::clock::SteadyClock clock;
  std::vector<double> client_ms;
  std::vector<double> session_ms;
  const auto direct_upload = [&] {
    const auto start = std::chrono::steady_clock::now();
    varkel_client::board_data::Upload upload{"files", "file", "bench.bin", "application/octet-stream", bytes};
    const bool done = run(varkel_client::board_data::upload_media(*client, "b-roadmap", std::move(upload), {})).has_value();
    client_ms.push_back(ms_since(start));
    return done;
  };
  // Sent as a board's file kind sends it.
  const auto bundles = varkel_board::bundle_registry::build_bundle_registry(&clock);
  const auto* kind = bundles.registrar.plugins.uploads().upload_kind("file");
  if (kind == nullptr) return 1;
  const auto session_upload = [&] {
    uploads::UploadState state;
    uploads::CompletionQueue queue;
    const auto start = std::chrono::steady_clock::now();
    {
      const uploads::UploadState::Running running(state);
      uploads::run_media_upload({"file", *kind, file, {service.url(), "b-roadmap", client->token()}, {0.0f, 0.0f}, {}}, state,
                                queue, clock);
    }
    session_ms.push_back(ms_since(start));
    return queue.take_all().size() == 1;
  };
  // Taken in turns, each first in every other round, so that neither the service's store
  // growing nor the one after the other going faster weighs on one side.
  for (int round = 0; round < kRounds; ++round) {
    const bool done = round % 2 == 0 ? direct_upload() && session_upload() : session_upload() && direct_upload();
    if (!done) {
      std::fprintf(stderr, "an upload failed\n");
      fs::remove(file);
      return 1;
    }
  }
  fs::remove(file);
  const double session = varkel_base::testing::median(session_ms);
  const double direct = varkel_base::testing::median(client_ms);
  std::printf("session upload bytes=%zu ms=%.0f client_ms=%.0f ratio=%.2f\n", kBytes, session, direct, session / direct);
  return 0;
}
