// What the realtime task adds to a commit's round trip and to keeping its pending file.
//   realtime commit_ack commits=1000 median_us=<t> raw_median_us=<t> ratio=<median_us/raw_median_us>
// One commit at a time from the board's queue until the service's ack has emptied the pending
// file, against the same frames sent on a bare WebSocket with the same two pending-file writes
// per commit (the commit on receipt, the empty queue on its ack).
//   realtime pending_save commits=1000 bytes=<n> ms=<t> write_ms=<t> ratio=<ms/write_ms>
// Saving a queue of 1000 commits, each with the text made when it was queued, against the
// atomic write of the same bytes alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>
#include <variant>

#include <unistd.h>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include <crdt/doc.hpp>
#include <varkel_base/file.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/realtime/base64.hpp>
#include <varkel_client/realtime/session.hpp>
#include <varkel_client/testing/service.hpp>

namespace {

using namespace varkel_client;
using namespace varkel_client::realtime;
using Clock = std::chrono::steady_clock;
using testing::run;

constexpr int kCommits = 1000;
constexpr const char* kBoard = "b-roadmap";

// A self-contained document update of a fresh writer, as the board's glue makes one.
OutgoingCommit doc_commit(int writer, std::string id, std::int64_t generation) {
  crdt::Doc doc(static_cast<crdt::ClientId>(writer));
  auto map = doc.get_map("scratch");
  {
    auto txn = doc.transact();
    map->set(*txn, "n", crdt::Any(static_cast<double>(writer)));
  }
  const Json kDespawn = {{"type", "despawn"}, {"entity", 4294967297ULL}};
  Json payload = {{"actions", Json::array({{{"forward", Json::array({kDespawn})}, {"inverse", Json::array()}}})},
                  {"client_event_id", id}};
  return OutgoingCommit{"world_commit", id,
                        ClientYrsEnvelope{"yrs-v1", 1, 2, generation, 0, static_cast<std::uint64_t>(writer),
                                          base64_encode(doc.read()->encode_state_as_update())},
                        std::move(payload)};
}

std::vector<OutgoingCommit> commits(int first_writer, std::string_view prefix, std::int64_t generation) {
  std::vector<OutgoingCommit> all;
  for (int i = 0; i < kCommits; ++i) {
    all.push_back(doc_commit(first_writer + i, fmt::format("{}-{}", prefix, i), generation));
  }
  return all;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0.0 : values[values.size() / 2];
}

double us_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Board {
  std::string token;
  std::int64_t head = 0;
  std::int64_t generation = 0;
};

RealtimeConfig config(const testing::Service& service, const Board& board, const std::filesystem::path& pending) {
  RealtimeConfig c;
  c.api_base = service.url();
  c.board_id = kBoard;
  c.token = board.token;
  c.session_id = new_session_id();
  c.display_name = "Bench";
  c.ws_url = realtime_url(c.api_base, c.board_id, c.session_id, c.display_name, true);
  c.pending_path = pending;
  c.canonical = CanonicalCursor{board.head, board.generation};
  c.last_seq = board.head;
  return c;
}

// Each commit pushed by the board, timed until its update has come back and the task's
// published pending count is back to zero, which it is only once the ack's save has happened.
std::vector<double> through_task(RealtimeConfig c, std::vector<OutgoingCommit> queue) {
  boost::asio::thread_pool pool{2};
  auto [task, board] = make_realtime_queues();
  auto done = boost::asio::co_spawn(boost::asio::make_strand(pool), run_realtime(std::move(c), std::move(task)),
                                    boost::asio::use_future);
  std::vector<double> times;
  for (auto& commit : queue) {
    const auto start = Clock::now();
    board.outgoing.push(Commit{std::move(commit)});
    // The service hands the sender its own update back once it has acknowledged it.
    for (;;) {
      auto update = board.remote.pop_wait();
      if (!update) return times;
      if (std::holds_alternative<remote::DocumentUpdate>(*update)) break;
    }
    while (board.status->count.load() != 0) std::this_thread::yield();
    times.push_back(us_since(start));
  }
  { auto outgoing = std::move(board.outgoing); }
  done.get();
  pool.join();
  return times;
}

// The same frames on a plain Beast WebSocket, one at a time, each waiting for its ack.
std::vector<double> bare(const RealtimeConfig& c, const std::vector<OutgoingCommit>& queue) {
  namespace beast = boost::beast;
  using boost::asio::ip::tcp;
  std::vector<double> times;
  const std::string_view rest = std::string_view(c.ws_url).substr(std::string_view("ws://").size());
  const auto colon = rest.find(':');
  const auto slash = rest.find('/');
  const std::string host(rest.substr(0, colon));
  const std::string port(rest.substr(colon + 1, slash - colon - 1));
  boost::asio::io_context context;
  tcp::resolver resolver(context);
  beast::websocket::stream<tcp::socket> ws(context);
  beast::error_code ec;
  boost::asio::connect(ws.next_layer(), resolver.resolve(host, port, ec), ec);
  if (ec) return times;
  // As the task's connection does: each small frame goes out at once.
  ws.next_layer().set_option(tcp::no_delay(true), ec);
  ws.set_option(beast::websocket::stream_base::decorator([&](beast::websocket::request_type& request) {
    request.set(beast::http::field::authorization, fmt::format("Bearer {}", *c.token));
  }));
  ws.handshake(fmt::format("{}:{}", host, port), std::string(rest.substr(slash)), ec);
  if (ec) return times;
  for (const auto& commit : queue) {
    const auto start = Clock::now();
    if (!save_pending(c.pending_path, std::span(&commit, 1))) return times;
    const auto frame = binary_commit_frame(commit_message(commit, c.session_id));
    if (!frame) return times;
    ws.binary(true);
    ws.write(boost::asio::buffer(*frame), ec);
    if (ec) return times;
    for (;;) {
      beast::flat_buffer buffer;
      ws.read(buffer, ec);
      if (ec) return times;
      if (ws.got_binary()) continue;
      const auto message = varkel_base::json::parse(beast::buffers_to_string(buffer.data()));
      if (message && message->is_object() && message->value("type", "") == "ack" &&
          message->value("client_event_id", "") == commit.client_event_id) {
        break;
      }
    }
    if (!save_pending(c.pending_path, std::span<const OutgoingCommit>{})) return times;
    times.push_back(us_since(start));
  }
  return times;
}

void commit_ack(const std::filesystem::path& folder) {
  testing::Service service;
  const auto token = run(network::login_email(service.url(), "anna@example.test", "anna-dev-password"));
  if (!token) return;
  auto info = [&] {
    const Json board = service.control("GET", fmt::format("/_control/boards/{}", kBoard));
    return Board{*token, board["head"].get<std::int64_t>(), board["generation"].get<std::int64_t>()};
  };
  const auto pending = folder / (std::string(kBoard) + ".json");
  Board board = info();
  const auto task_times = through_task(config(service, board, pending), commits(200'000, "task", board.generation));
  board = info();
  const auto raw_times = bare(config(service, board, pending), commits(300'000, "raw", board.generation));
  if (task_times.size() != kCommits || raw_times.size() != kCommits) {
    std::fprintf(stderr, "realtime commit_ack: only %zu and %zu commits acknowledged\n", task_times.size(),
                 raw_times.size());
    return;
  }
  const double us = median(task_times);
  const double raw_us = median(raw_times);
  std::printf("realtime commit_ack commits=%d median_us=%.0f raw_median_us=%.0f ratio=%.2f\n", kCommits, us, raw_us,
              us / raw_us);
}

void pending_save(const std::filesystem::path& folder) {
  const auto commits_to_queue = commits(400'000, "save", 1);
  // Each commit's text is made once, as the task does when the board queues it.
  std::vector<PendingEntry> queue;
  for (const auto& commit : commits_to_queue) queue.push_back(pending_entry(commit));
  const auto path = folder / "saved.json";
  const std::string text = pending_text(commits_to_queue);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  constexpr int kRounds = 21;
  std::vector<double> save_ms;
  std::vector<double> write_ms;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    if (!save_pending_entries(path, queue)) return;
    save_ms.push_back(us_since(start) / 1000.0);
    start = Clock::now();
    if (!varkel_base::file::write_atomically(path, bytes, std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write)) {
      return;
    }
    write_ms.push_back(us_since(start) / 1000.0);
  }
  const double ms = median(save_ms);
  const double write = median(write_ms);
  std::printf("realtime pending_save commits=%d bytes=%zu ms=%.2f write_ms=%.2f ratio=%.2f\n", kCommits, text.size(),
              ms, write, ms / write);
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / fmt::format("varkel-realtime-bench-{}", ::getpid());
  std::filesystem::create_directories(folder);
  commit_ack(folder);
  pending_save(folder);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
