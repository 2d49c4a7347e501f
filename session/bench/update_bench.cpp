// What the board session adds to other users' updates and to an edit's trip to another
// client, against the same work done bare, in the same run:
//   session remote_apply entities=10000 updates=100 us=<t> replica_us=<t> ratio=<us/replica_us>
// 100 document updates of another client (one moved element each) applied to a live board of
// 10,000 elements through the world step's remote pass, one frame each, against the same
// updates on a bare replica of the same document.
//   session converge edits=200 median_ms=<t> relay_median_ms=<t> ratio=<median_ms/relay_median_ms>
// An element moved through one client's host until the other client's document shows it,
// both boards stepped as frames would, against a bare commit of the same size relayed between
// two plain WebSocket clients, its sender first writing the same pending file. This runs on a
// board of its own with one element per edit: the local service copies its whole document
// for each commit, which on the large board would time the service rather than the clients.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/realtime/base64.hpp>
#include <varkel_client/realtime/pending.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/lifecycle.hpp>
#include <varkel_session/snapshot_cache.hpp>
#include <varkel_session/update_apply.hpp>

namespace {

namespace fs = std::filesystem;
namespace realtime = varkel_client::realtime;
using varkel_base::json::Json;
using varkel_client::testing::run;
using Clock = std::chrono::steady_clock;

constexpr const char* kApplyBoard = "b-roadmap";
constexpr const char* kConvergeBoard = "b-sketches";
constexpr int kEntities = 10000;
constexpr int kUpdates = 100;
constexpr int kEdits = 200;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void fail(const std::string& why) { std::fprintf(stderr, "session bench: %s\n", why.c_str()); }

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0.0 : values[values.size() / 2];
}

Json moved(std::uint64_t id, double x) {
  return Json{{"type", "set_component"},
              {"entity", id},
              {"component", {{"type", "transform"}, {"position", {x, 0.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}};
}

struct User {
  std::string email;
  std::string password;
  std::string id;
};

struct Client {
  Client(const varkel_client::testing::Service& service, const User& user, fs::path folder)
      : dir(std::move(folder)), state(paths()), boards(state, config) {
    auto client = varkel_client::BoardClient::create(service.url());
    if (client && run(varkel_client::auth::login(*client, user.email, user.password))) {
      state.set_auth(varkel_session::board_state::Auth{service.url(), client->token(), user.id});
    }
  }
  varkel_client::platform::Paths paths() const {
    return {dir / "session.json", dir / "auth.token", dir / "pending", dir / "snapshots"};
  }
  varkel_session::board_load::BoardHost* open(const char* id) {
    board_id = id;
    auto record = run(varkel_session::board_fetch::fetch_state(state, board_id));
    if (!record) return nullptr;
    auto board = varkel_session::board_load::load_board(std::move(*record), {paths(), "Bench"});
    if (!board) return nullptr;
    boards.add(std::move(*board));
    boards.set_active(board_id);
    return boards.find(board_id);
  }
  varkel_session::board_load::BoardHost& live() { return *boards.find(board_id); }

  fs::path dir;
  std::string board_id;
  varkel_session::event_routing::RoutingConfig config;
  varkel_session::board_state::BoardState state;
  varkel_session::lifecycle::Boards boards;
};

// A board's own commits of moves of the elements from `first` on, written by its document
// glue and kept here instead of being sent.
std::vector<realtime::OutgoingCommit> commits_of_moves(Client& client, std::uint64_t first, int count, double x) {
  auto& board = client.live();
  auto [tx, rx] = realtime::make_queue<realtime::Outgoing>();
  board.commit_outgoing = std::move(tx);
  varkel_session::canonical::ShadowCommits shadow;
  for (int i = 0; i < count; ++i) {
    shadow.push_back({client.board_id, Json{{"actions", {{{"forward", {moved(first + static_cast<std::uint64_t>(i), x)}}}}},
                                   {"client_event_id", fmt::format("bench:{}:{}", x, i)}}});
  }
  std::vector<realtime::OutgoingCommit> commits;
  if (!varkel_session::update_apply::commit_local_edits(board, client.state, shadow)) return commits;
  while (auto item = rx.try_pop()) commits.push_back(std::get<realtime::Commit>(*item).commit);
  return commits;
}

void remote_apply(const varkel_client::testing::Service& service, std::uint64_t first, const fs::path& root) {
  Client writer(service, {"boris@example.test", "boris-dev-password", "u-boris"}, root / "writer");
  Client live(service, {"anna@example.test", "anna-dev-password", "u-anna"}, root / "live");
  Client bare(service, {"anna@example.test", "anna-dev-password", "u-anna"}, root / "bare");
  if (!writer.open(kApplyBoard) || !live.open(kApplyBoard) || !bare.open(kApplyBoard)) return fail("a board did not open");
  const auto commits = commits_of_moves(writer, first, kUpdates, 77.0);
  std::vector<std::vector<std::uint8_t>> updates;
  for (const auto& commit : commits) {
    if (auto bytes = realtime::base64_decode(commit.yrs->update_b64)) updates.push_back(std::move(*bytes));
  }
  if (updates.size() != static_cast<std::size_t>(kUpdates)) return fail(fmt::format("{} updates made", updates.size()));

  auto& board = live.live();
  const auto start = Clock::now();
  for (const auto& update : updates) {
    std::vector<realtime::RemoteUpdate> frame{realtime::remote::DocumentUpdate{update, 0}};
    if (!varkel_session::update_apply::apply_remote_updates(board, live.state, std::move(frame), {})) {
      return fail("the live board refused an update");
    }
  }
  const double us = ms_since(start) * 1000.0;

  auto& replica = *bare.live().replica;
  const auto bare_start = Clock::now();
  for (const auto& update : updates) {
    if (!replica.apply_remote_update(update)) return fail("the bare replica refused an update");
  }
  const double replica_us = ms_since(bare_start) * 1000.0;
  std::printf("session remote_apply entities=%d updates=%d us=%.0f replica_us=%.0f ratio=%.2f\n", kEntities, kUpdates,
              us, replica_us, us / replica_us);
}

// Each edit made through one host, until the other client's document holds it.
std::vector<double> through_sessions(Client& a, Client& b, std::uint64_t first) {
  std::vector<double> times;
  for (int i = 0; i < kEdits; ++i) {
    const std::uint64_t target = first + static_cast<std::uint64_t>(i);
    const double x = 1000.0 + i;
    auto& host = *a.live().host;
    varkel_core::world_command::WorldCommand command;
    command.value = varkel_core::world_command::SetComponent{
        *host.world.lookup_synced({target}),
        Json{{"type", "transform"}, {"position", {x, 0.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}};
    const auto start = Clock::now();
    host.apply_world_commands(std::span(&command, 1));
    for (;;) {
      a.boards.step();
      b.boards.step();
      const auto& doc = b.live().replica->known();
      const auto found = doc.find(target);
      // A shape has no "transform" record until its first move arrives.
      const bool moved = found != doc.end() && found->second.contains("transform");
      if (moved && found->second.at("transform")["position"][0] == x) break;
      if (ms_since(start) > 10'000) return times;
      std::this_thread::yield();
    }
    times.push_back(ms_since(start));
  }
  return times;
}

// The same commits' frames from one plain WebSocket, each until the other one receives its
// update.
std::vector<double> relayed(const varkel_client::testing::Service& service, const std::string& token_a,
                            const std::string& token_b, const std::vector<realtime::OutgoingCommit>& commits,
                            const fs::path& pending) {
  namespace beast = boost::beast;
  using boost::asio::ip::tcp;
  using Socket = beast::websocket::stream<tcp::socket>;
  std::vector<double> times;
  boost::asio::io_context context;
  tcp::resolver resolver(context);
  const auto connect = [&](Socket& ws, const std::string& token, const std::string& session) {
    const auto url = realtime::realtime_url(service.url(), kConvergeBoard, session, "Bench", true);
    const std::string_view rest = std::string_view(url).substr(std::string_view("ws://").size());
    const auto colon = rest.find(':');
    const auto slash = rest.find('/');
    const std::string host(rest.substr(0, colon));
    const std::string port(rest.substr(colon + 1, slash - colon - 1));
    beast::error_code ec;
    boost::asio::connect(ws.next_layer(), resolver.resolve(host, port, ec), ec);
    if (ec) return false;
    ws.next_layer().set_option(tcp::no_delay(true), ec);
    ws.set_option(beast::websocket::stream_base::decorator([token](beast::websocket::request_type& request) {
      request.set(beast::http::field::authorization, fmt::format("Bearer {}", token));
    }));
    ws.handshake(fmt::format("{}:{}", host, port), std::string(rest.substr(slash)), ec);
    return !ec;
  };
  Socket sender(context);
  Socket receiver(context);
  const std::string session = varkel_client::new_session_id();
  if (!connect(sender, token_a, session) || !connect(receiver, token_b, varkel_client::new_session_id())) return times;
  beast::error_code ec;
  for (const auto& commit : commits) {
    const auto start = Clock::now();
    if (!realtime::save_pending(pending, std::span(&commit, 1))) return times;
    const auto frame = realtime::binary_commit_frame(realtime::commit_message(commit, session));
    if (!frame) return times;
    sender.binary(true);
    sender.write(boost::asio::buffer(*frame), ec);
    if (ec) return times;
    // The sender's answer first: the service acks before it relays, and a refused commit
    // would leave the receiver waiting for nothing. Its own echo of the previous commit is
    // passed over.
    for (;;) {
      beast::flat_buffer buffer;
      sender.read(buffer, ec);
      if (ec) return times;
      if (sender.got_binary()) continue;
      const auto message = varkel_base::json::parse(beast::buffers_to_string(buffer.data()));
      if (!message || !message->is_object()) continue;
      const auto type = message->value("type", "");
      if (type == "nack") {
        fail(fmt::format("the relayed commit was refused: {}", message->value("reason", "")));
        return times;
      }
      if (type == "ack") break;
    }
    for (;;) {
      beast::flat_buffer buffer;
      receiver.read(buffer, ec);
      if (ec) return times;
      if (receiver.got_binary()) break;
    }
    times.push_back(ms_since(start));
    if (!realtime::save_pending(pending, std::span<const realtime::OutgoingCommit>{})) return times;
  }
  return times;
}

void converge(const varkel_client::testing::Service& service, std::uint64_t first, const fs::path& root) {
  Client a(service, {"anna@example.test", "anna-dev-password", "u-anna"}, root / "a");
  Client b(service, {"boris@example.test", "boris-dev-password", "u-boris"}, root / "b");
  if (!a.open(kConvergeBoard) || !b.open(kConvergeBoard)) return fail("a board did not open");
  const auto times = through_sessions(a, b, first);

  // Commits of the same moves, made by a board of their own and relayed bare.
  Client maker(service, {"anna@example.test", "anna-dev-password", "u-anna"}, root / "maker");
  if (!maker.open(kConvergeBoard)) return fail("a board did not open");
  const auto commits = commits_of_moves(maker, first, kEdits, 3000.0);
  const auto pending = varkel_session::snapshot_cache::pending_path(
      varkel_client::platform::Paths{root / "relay" / "session.json", root / "relay" / "auth.token",
                                     root / "relay" / "pending", root / "relay" / "snapshots"},
      service.url(), "u-anna", kConvergeBoard);
  if (!pending) return fail("no pending file for the relay");
  fs::create_directories(pending->parent_path());
  const auto relay_times = relayed(service, *a.state.auth()->token, *b.state.auth()->token, commits, *pending);
  if (times.size() != static_cast<std::size_t>(kEdits) || relay_times.size() != static_cast<std::size_t>(kEdits)) {
    return fail(fmt::format("only {} and {} edits arrived", times.size(), relay_times.size()));
  }
  const double ms = median(times);
  const double relay_ms = median(relay_times);
  std::printf("session converge edits=%d median_ms=%.2f relay_median_ms=%.2f ratio=%.2f\n", kEdits, ms, relay_ms,
              ms / relay_ms);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  varkel_client::testing::Service service;
  const Json large = service.control("POST", fmt::format("/_control/boards/{}/generate", kApplyBoard),
                                     Json{{"entities", kEntities}, {"snapshot", true}});
  const Json small = service.control("POST", fmt::format("/_control/boards/{}/generate", kConvergeBoard),
                                     Json{{"entities", kEdits}, {"snapshot", true}});
  const fs::path root = fs::temp_directory_path() / ("varkel-update-bench-" + std::to_string(::getpid()));
  remote_apply(service, large["first_id"].get<std::uint64_t>(), root);
  converge(service, small["first_id"].get<std::uint64_t>(), root);
  fs::remove_all(root);
  return 0;
}
