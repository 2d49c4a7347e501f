// Two clients of one board against the local service: edits made through one host reach the
// other's world and both documents end equal; a board that goes keeps its edits.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <future>
#include <iostream>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <crdt/doc.hpp>
#include <crdt/testing/hex.hpp>
#include <crdt/testing/oracle_peer.hpp>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/realtime/pending.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/lifecycle.hpp>
#include <varkel_session/snapshot_cache.hpp>
#include <varkel_session/update_apply.hpp>
#include <varkel_session/world_step.hpp>

namespace {

namespace fs = std::filesystem;
namespace world_command = varkel_core::world_command;
using varkel_base::json::Json;
using varkel_client::testing::run;

constexpr const char* kBoard = "b-roadmap";

struct Client {
  Client(const varkel_client::testing::Service& service, const std::string& email, const std::string& password,
         const std::string& user, fs::path dir)
      : dir(std::move(dir)), state(paths()), boards(state, config) {
    auto client = varkel_client::BoardClient::create(service.url());
    EXPECT_TRUE(client.has_value());
    EXPECT_TRUE(run(varkel_client::auth::login(*client, email, password)).has_value());
    state.set_auth(varkel_session::board_state::Auth{service.url(), client->token(), user});
  }
  varkel_client::platform::Paths paths() const {
    return {dir / "session.json", dir / "auth.token", dir / "pending", dir / "snapshots"};
  }
  void open(varkel_client::realtime::RealtimeTimings timings = {}) {
    auto record = run(varkel_session::board_fetch::fetch_state(state, kBoard));
    ASSERT_TRUE(record.has_value()) << varkel_base::message(record.error());
    auto board = varkel_session::board_load::load_board(std::move(*record), {paths(), "Tester", timings});
    ASSERT_TRUE(board.has_value()) << varkel_base::message(board.error());
    boards.add(std::move(*board));
    boards.set_active(kBoard);
  }
  varkel_session::board_load::BoardHost& board() { return *boards.find(kBoard); }
  const varkel_core::yrs_map::entity_index::EntityIndex& document() { return board().replica->known(); }
  // An edit as a tool makes it: through the host, out as its "world_commit".
  void edit(const world_command::WorldCommand& command) {
    board().host->apply_world_commands(std::span(&command, 1));
    board().host->flush_ui_events();
  }

  fs::path dir;
  varkel_session::event_routing::RoutingConfig config;
  varkel_session::board_state::BoardState state;
  varkel_session::lifecycle::Boards boards;
};

class Convergence : public ::testing::Test {
 protected:
  // Steps both boards until the condition holds; the test's own time limit ends a hang.
  template <class Condition>
  void until(Condition condition) {
    while (!condition()) {
      a.boards.step();
      b.boards.step();
      std::this_thread::yield();
    }
  }

  varkel_client::testing::Service service;
  fs::path root = fs::temp_directory_path() / ("varkel-converge-" + std::to_string(::getpid()));
  varkel_base::testing::RemovedAtEnd removed{root};
  Client a{service, "anna@example.test", "anna-dev-password", "u-anna", root / "a"};
  Client b{service, "boris@example.test", "boris-dev-password", "u-boris", root / "b"};
};

// An element's x in the document: a move writes its "transform" record; until then a shape
// holds its place in its "shape" record.
template <class Records>
double position_x(const Records& records) {
  const auto transform = records.find("transform");
  const auto& record = transform != records.end() ? transform->second : records.at("shape");
  return record["position"][0].template get<double>();
}

Json moved_record(double x) {
  return Json{{"type", "transform"}, {"position", {x, 0.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}};
}

world_command::WorldCommand moved(varkel_core::entity::EntityId entity, double x) {
  world_command::WorldCommand command;
  command.value = world_command::SetComponent{entity, moved_record(x)};
  return command;
}

TEST_F(Convergence, AMoveADeleteAndACreateCrossAndBothDocumentsEndEqual) {
  a.open();
  b.open();
  ASSERT_FALSE(a.document().empty());
  const std::uint64_t target = a.document().begin()->first;
  const auto local = a.board().host->world.lookup_synced({target});
  ASSERT_TRUE(local.has_value());
  a.edit(moved(*local, 40.0));
  until([&] {
    const auto& doc = b.document();
    const auto found = doc.find(target);
    return found != doc.end() && position_x(found->second) == 40.0;
  });

  // A delete by one and a create by the other, at the same time.
  const std::uint64_t created = (std::uint64_t{1} << 32) | 4242;
  world_command::WorldCommand despawn;
  despawn.value = world_command::Despawn{*local};
  world_command::WorldCommand spawn;
  spawn.value = world_command::Spawn{
      *varkel_core::entity::EntityId::from_bits(created),
      {Json{{"type", "entity_type"}, {"entity_type", "shape-element"}},
       Json{{"type", "transform"}, {"position", {7.0, 7.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}};
  a.edit(despawn);
  b.edit(spawn);
  until([&] { return a.document() == b.document() && !a.document().contains(target) && a.document().contains(created); });
  EXPECT_TRUE(a.board().host->world.lookup_synced({created}).has_value());
  EXPECT_FALSE(b.board().host->world.lookup_synced({target}).has_value());
}

// A shape holds its place in its "shape" record as well as in its placement: a nudge from the
// keyboard keeps both in step, so that another user's later change of one field of that
// record does not put the shape back where it stood.
TEST_F(Convergence, ANudgedShapeStaysWhenAnotherUserChangesOneFieldOfIt) {
  a.open();
  b.open();
  const std::uint64_t target = (std::uint64_t{1} << 32) | 1;  // the first rectangle
  const auto entity_on = [&](Client& client) { return *client.board().host->world.lookup_synced({target}); };
  // Another user's commands can reach a board a frame before their document update, and the
  // board takes the document's word meanwhile: for that frame the shape may have no placement.
  const auto x_on = [&](Client& client) {
    const auto* placed = client.board().host->world.get<varkel_core::components::Transform>(entity_on(client));
    return placed != nullptr ? placed->position.x : std::numeric_limits<float>::quiet_NaN();
  };
  const float start = x_on(a);
  varkel_editor::host::selection_state::select_entity(*a.board().host, entity_on(a));
  a.boards.apply_input_now(varkel_core::input::Key{"ArrowRight", "ArrowRight", false, false, {}});
  a.board().host->flush_ui_events();
  const float nudged = x_on(a);
  ASSERT_GT(nudged, start);
  until([&] { return x_on(b) == nudged; });

  // Another user recolours it, writing that one field of the record.
  const Json recolour{
      {"op", "set_field"}, {"entity", target}, {"component", "shape"}, {"field", "fill"}, {"value", "#FF0000"}};
  b.boards.events().shadow_local_commits.push_back(
      {kBoard, {{"ops", Json::array({recolour})}, {"client_event_id", "recolour:1"}}});
  const auto red_on = [&](Client& client) {
    const auto* fill = client.board().host->world.get<varkel_plugin_shape_element::components::Fill>(entity_on(client));
    return fill != nullptr && fill->color.r == 1.0f && fill->color.g == 0.0f;
  };
  until([&] { return red_on(a) && a.document() == b.document() && x_on(a) == nudged && x_on(b) == nudged; });
  EXPECT_EQ(a.document().at(target).at("shape")["position"][0].get<double>(), nudged);
}

// What a board shows: its world's projection.
Json shown(const varkel_session::board_load::BoardHost& board) {
  return varkel_core::yrs_map::canonical_rollback::state_from_world(board.host->world, *board.registry);
}

// What a board opened from the service's document alone shows, and that document.
struct ServiceBoard {
  Json shown;
  varkel_core::yrs_map::entity_index::EntityIndex document;
};

ServiceBoard service_board(const Client& client) {
  varkel_session::board_state::BoardState state(std::nullopt);
  state.set_auth(*client.state.auth());
  auto record = run(varkel_session::board_fetch::fetch_state(state, kBoard));
  EXPECT_TRUE(record.has_value());
  if (!record) return {};
  record->realtime.reset();
  auto board = varkel_session::board_load::load_board(std::move(*record), {std::nullopt, ""});
  EXPECT_TRUE(board.has_value());
  if (!board) return {};
  return {shown(*board), board->replica->known()};
}

// A connection the service no longer answers looks open: it is given up once it has been
// silent for the time limit, and the next one brings the board what it missed meanwhile.
TEST_F(Convergence, AStalledConnectionIsGivenUpAndTheBoardCatchesUp) {
  using namespace std::chrono_literals;
  a.open(varkel_client::realtime::RealtimeTimings{.reconnect_pause = 100ms, .idle_timeout = 2'000ms});
  b.open();
  const std::uint64_t target = a.document().begin()->first;
  until([&] { return service.control("GET", fmt::format("/_control/boards/{}", kBoard))["connections"].size() == 2; });
  service.control("POST", fmt::format("/_control/boards/{}/stall", kBoard), {{"session_id", a.board().session_id}});
  // Each acknowledged before the next.
  for (const double x : {31.0, 32.0, 33.0}) {
    const auto taken = b.board().pending_status->taken.load();
    b.edit(moved(*b.board().host->world.lookup_synced({target}), x));
    until([&] { return b.board().pending_status->taken.load() > taken && b.board().pending_status->count.load() == 0; });
  }
  until([&] { return position_x(a.document().at(target)) == 33.0 && a.document() == b.document(); });
  EXPECT_EQ(shown(a.board()), shown(b.board()));
}

TEST_F(Convergence, ConcurrentMovesOfOneElementLeaveEachBoardAsItsDocumentSays) {
  a.open();
  b.open();
  const std::uint64_t target = a.document().begin()->first;
  a.edit(moved(*a.board().host->world.lookup_synced({target}), 10.0));
  b.edit(moved(*b.board().host->world.lookup_synced({target}), 20.0));
  // Both written into their documents before either has heard of the other: the document
  // keeps one of the two, and the board whose value it kept gets the other as a command.
  ASSERT_TRUE(varkel_session::update_apply::commit_local_edits(a.board(), a.state, a.boards.events().shadow_local_commits));
  ASSERT_TRUE(varkel_session::update_apply::commit_local_edits(b.board(), b.state, b.boards.events().shadow_local_commits));
  until([&] {
    return a.document() == b.document() && a.board().pending_status->count.load() == 0 &&
           b.board().pending_status->count.load() == 0;
  });
  const double kept = position_x(a.document().at(target));
  EXPECT_TRUE(kept == 10.0 || kept == 20.0) << kept;
  const auto service = service_board(a);
  EXPECT_EQ(service.document, a.document());
  for (auto* client : {&a, &b}) EXPECT_EQ(shown(client->board()), service.shown);
}

// A Yjs document writing to the board as another client would: its updates go out through
// a board's realtime task of their own, and every update the service sends it is applied.
class YjsClient {
 public:
  static constexpr std::uint64_t kClientId = 7777;

  explicit YjsClient(const varkel_client::testing::Service& service, fs::path dir)
      : client_(service, "boris@example.test", "boris-dev-password", "u-boris", std::move(dir)) {
    auto record = run(varkel_session::board_fetch::fetch_state(client_.state, kBoard));
    EXPECT_TRUE(record.has_value() && record->canonical.has_value());
    peer_.call({{"cmd", "new"}, {"doc", 0}, {"client", kClientId}});
    apply(record->canonical->base);
    for (const auto& envelope : record->canonical->updates) apply(envelope.update);
    auto board = varkel_session::board_load::load_board(std::move(*record), {client_.paths(), "Yjs"});
    EXPECT_TRUE(board.has_value());
    board_.emplace(std::move(*board));
  }

  // Sets one field of an element's component, with the command a client sends beside it.
  void write(std::uint64_t entity, const char* component, const char* field, const Json& value, const Json& record) {
    const Json op{{"op", "set"},
                  {"root", "entities"},
                  {"path", {std::to_string(entity), "components", component, "fields"}},
                  {"key", field},
                  {"json", value}};
    const Json updates = peer_.call({{"cmd", "ops"}, {"doc", 0}, {"transactions", {{op}}}})["updates"];
    auto writer = *board_->canonical_writer;
    writer.writer_client_id = kClientId;
    writer.observed_seq = observed_;
    for (const auto& hex : updates) {
      const auto update = crdt::test::from_hex(hex.get<std::string>());
      auto envelope = varkel_session::canonical::canonical_client_envelope(update, writer, 2);
      ASSERT_TRUE(envelope.has_value());
      varkel_client::realtime::OutgoingCommit commit;
      commit.event_type = "world_commit";
      commit.payload = Json{{"actions", {{{"forward", {{{"type", "set_component"}, {"entity", entity}, {"component", record}}}},
                                          {"inverse", Json::array()}}}}};
      commit.yrs = std::move(*envelope);
      ASSERT_TRUE(board_->commit_outgoing->push(varkel_client::realtime::Commit{std::move(commit)}));
    }
  }
  // Applies what the service sent so far.
  void receive() {
    while (auto update = board_->remote_updates_rx->try_pop()) {
      if (const auto* document = std::get_if<varkel_client::realtime::remote::DocumentUpdate>(&*update)) {
        apply(document->update);
        observed_ = std::max(observed_, document->seq);
      }
    }
  }
  bool all_sent() const { return board_->pending_status->count.load() == 0; }
  varkel_core::yrs_map::entity_index::EntityIndex document() {
    crdt::Doc doc(1);
    EXPECT_TRUE(doc.apply_update(crdt::test::from_hex(peer_.call({{"cmd", "state"}, {"doc", 0}})["update"].get<std::string>())));
    return varkel_core::yrs_map::entity_index::index(varkel_core::yrs_map::projection::doc_to_snapshot(doc).value());
  }

 private:
  void apply(const std::vector<std::uint8_t>& update) {
    peer_.call({{"cmd", "apply"}, {"doc", 0}, {"update", crdt::test::to_hex(update)}});
  }

  Client client_;
  crdt::test::OraclePeer peer_;
  std::optional<varkel_session::board_load::BoardHost> board_;
  std::int64_t observed_ = 0;
};

// varkel-session as the viewer Chen runs it, with a session folder of its own: its exit
// status and what it printed.
std::pair<int, std::string> run_as_viewer(const varkel_client::testing::Service& service, const fs::path& dir,
                                          const std::string& args) {
  const std::string command = fmt::format(
      "env VARKEL_SESSION_FILE={} VARKEL_TOKEN_STORE=file VARKEL_API={} VARKEL_PASSWORD=chen-dev-password {} {} 2>&1 </dev/null",
      (dir / "session.json").string(), service.url(), varkel_base::testing::build_path("session/varkel-session").string(), args);
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  return {WEXITSTATUS(::pclose(pipe)), out};
}

std::uint32_t seed_of_run() {
  if (const char* given = std::getenv("VARKEL_TEST_SEED")) return static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10));
  return std::random_device{}();
}

// Each round the two boards and the Yjs client move one element at once, in an order and
// with deliveries between the writes that the seed picks. After each round both boards show
// what a board opened from the service's document shows, and hold that document.
TEST_F(Convergence, ThreeWritersOfOneFieldLeaveBothBoardsAsTheServicesDocumentSays) {
  const auto seed = seed_of_run();
  std::cout << "seed " << seed << " (VARKEL_TEST_SEED repeats it)\n";
  std::mt19937 random(seed);
  std::atomic<std::uint64_t> shared{0};
  a.open();
  b.open();
  const std::uint64_t target = a.document().begin()->first;
  // The element gets its "transform" record first, which the Yjs client then writes into.
  a.edit(moved(*a.board().host->world.lookup_synced({target}), 0.0));
  until([&] { return b.document().at(target).contains("transform"); });
  YjsClient yjs(service, root / "yjs");
  fs::create_directories(root / "viewer");
  ASSERT_EQ(run_as_viewer(service, root / "viewer", "login chen@example.test").first, 0);
  // A third board, opened by `converge --hold` for each block of rounds: live while they
  // run, then compared with its document and the service's.
  std::future<std::pair<int, std::string>> held;

  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(fmt::format("round {} of seed {}", round, seed));
    if (round % 10 == 0) {
      held = std::async(std::launch::async, [&] { return run_as_viewer(service, root / "viewer", "converge b-roadmap --hold 1"); });
    }
    const double base = 1000.0 + 10.0 * round;
    a.edit(moved(*a.board().host->world.lookup_synced({target}), base + 1));
    b.edit(moved(*b.board().host->world.lookup_synced({target}), base + 2));
    // Each writer's turn comes in a shuffled order; before it, the boards take in what has
    // arrived or not, so that a writer has seen some of the others' writes or none.
    std::vector<int> turns{0, 1, 2};
    std::ranges::shuffle(turns, random);
    for (const int turn : turns) {
      for (auto* client : {&a, &b}) {
        if (random() % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3));
        if (random() % 3 == 0) (void)varkel_session::update_apply::apply_remote_updates(
            client->board(), client->state, varkel_session::world_step::drain_queues(client->board(), shared, 0).remote,
            client->boards.events().shadow_local_commits);
      }
      if (turn == 2) {
        yjs.receive();
        yjs.write(target, "transform", "position", {base + 3, 0}, moved_record(base + 3));
      } else {
        auto& client = turn == 0 ? a : b;
        ASSERT_TRUE(varkel_session::update_apply::commit_local_edits(client.board(), client.state,
                                                                     client.boards.events().shadow_local_commits));
      }
    }
    until([&] {
      yjs.receive();
      return a.board().pending_status->count.load() == 0 && b.board().pending_status->count.load() == 0 &&
             yjs.all_sent() && a.document() == b.document() && yjs.document() == a.document();
    });
    const auto kept = position_x(a.document().at(target));
    ASSERT_TRUE(kept == base + 1 || kept == base + 2 || kept == base + 3) << kept;
    const auto service = service_board(a);
    ASSERT_EQ(service.document, a.document());
    for (auto* client : {&a, &b}) ASSERT_EQ(shown(client->board()), service.shown) << (client == &a ? "a" : "b");
    if (round % 10 == 9) {
      const auto [status, out] = held.get();
      ASSERT_EQ(status, 0) << out;
    }
  }
}

TEST_F(Convergence, ClosingABoardKeepsItsHeldBackEditsInThePendingFile) {
  a.open();
  const std::uint64_t target = a.document().begin()->first;
  const auto local = a.board().host->world.lookup_synced({target});
  ASSERT_TRUE(local.has_value());
  // Edited and closed before any world step could commit it.
  a.edit(moved(*local, 123.0));
  ASSERT_FALSE(a.boards.events().shadow_local_commits.empty());
  a.boards.close_board(kBoard);
  EXPECT_TRUE(a.boards.events().shadow_local_commits.empty());
  a.open();
  const auto& doc = a.document();
  ASSERT_TRUE(doc.contains(target));
  EXPECT_EQ(position_x(doc.at(target)), 123.0);
}

TEST_F(Convergence, AtThePendingLimitTheBoardTurnsReadOnlyWithItsMessage) {
  a.open();
  a.board().pending_limit = 0;
  ASSERT_TRUE(a.boards.step());
  EXPECT_TRUE(a.board().read_only);
  EXPECT_TRUE(a.board().last_message.has_value());
  EXPECT_EQ(a.state.message(kBoard), a.board().last_message);
}

TEST_F(Convergence, AReadOnlyBoardRefusesAnEditLocallyAndLosesNothing) {
  a.open();
  const std::uint64_t target = a.document().begin()->first;
  const auto local = [&] { return a.board().host->world.lookup_synced({target}); };
  // A delete as the user makes it: the element selected, then the key.
  const auto press_delete = [&] {
    varkel_editor::host::selection_state::select_entity(*a.board().host, local());
    a.boards.apply_input_now(varkel_core::input::Key{"Delete", "Delete", false, false, {}});
    a.board().host->flush_ui_events();
  };
  const auto kept = [&] { return local().has_value() && a.boards.events().shadow_local_commits.empty(); };

  a.board().pending_limit = 0;
  ASSERT_TRUE(a.boards.step());
  press_delete();
  EXPECT_TRUE(kept());
  ASSERT_TRUE(a.boards.snapshot());
  EXPECT_TRUE(a.boards.snapshot()->read_only);

  // Refused by the service: read-only for good, with the reason kept.
  service.control("POST", "/_control/faults", Json{{"path", "/boards/b-roadmap/ws"}, {"status", 403}, {"times", 1000}});
  service.control("POST", "/_control/boards/b-roadmap/drop", Json{{"session_id", a.board().session_id}});
  a.board().pending_limit = varkel_session::board_load::kDefaultPendingLimit;
  until([&] { return a.board().refused; });
  ASSERT_TRUE(a.boards.step());
  press_delete();
  EXPECT_TRUE(kept());
  EXPECT_TRUE(a.state.message(kBoard).has_value());
  EXPECT_EQ(a.board().pending_status->count.load(), 0u);
  EXPECT_TRUE(a.document().contains(target));

  // Once the board takes edits again, the same keys delete: the refusals above were the
  // read-only state's.
  service.control("DELETE", "/_control/faults");
  a.boards.close_board(kBoard);
  a.open();
  ASSERT_TRUE(a.boards.step());
  press_delete();
  EXPECT_FALSE(local().has_value());
}

// Offline: the handshake refused by a fault, the connection dropped, three edits made.
class Offline : public Convergence {
 protected:
  void go_offline_and_edit() {
    a.open();
    b.open();
    service.control("POST", "/_control/faults", Json{{"path", "/boards/b-roadmap/ws"}, {"status", 503}, {"times", 1000}});
    service.control("POST", "/_control/boards/b-roadmap/drop", Json{{"session_id", a.board().session_id}});
    auto it = a.document().begin();
    for (int i = 0; i < 3; ++i, ++it) {
      targets.push_back(it->first);
      a.edit(moved(*a.board().host->world.lookup_synced({it->first}), 500.0 + i));
    }
    until([&] { return a.board().pending_status->count.load() == 3; });
  }
  // The other client's document holds the three edits and equals this one's.
  void converged() {
    until([&] {
      const auto& doc = b.document();
      for (int i = 0; i < 3; ++i) {
        const auto found = doc.find(targets[i]);
        if (found == doc.end() || position_x(found->second) != 500.0 + i) return false;
      }
      return a.document() == b.document();
    });
  }
  // The same, stepping both and loading again every board that asks for it.
  void converged_across_reloads() {
    for (;;) {
      a.boards.step();
      b.boards.step();
      for (auto* client : {&a, &b}) {
        for (const auto& id : client->boards.take_reloads()) {
          (void)id;
          client->open();
        }
      }
      const auto& doc = b.document();
      const auto found = doc.find(targets[2]);
      if (found != doc.end() && position_x(found->second) == 502.0 && a.document() == doc) break;
      std::this_thread::yield();
    }
  }
  std::vector<std::uint64_t> targets;
};

TEST_F(Offline, TheEditsArriveOnceTheFaultsClear) {
  go_offline_and_edit();
  service.control("DELETE", "/_control/faults");
  converged();
  until([&] { return a.board().pending_status->count.load() == 0; });
}

TEST_F(Offline, ABoardClosedOfflineSendsItsEditsWhenOpenedAgain) {
  go_offline_and_edit();
  a.boards.close_board(kBoard);
  service.control("DELETE", "/_control/faults");
  a.open();
  converged();
}

TEST_F(Offline, TheEditsSurviveACompactionMeanwhile) {
  go_offline_and_edit();
  service.control("POST", "/_control/boards/b-roadmap/bump-generation");
  service.control("DELETE", "/_control/faults");
  // The old generation makes both boards reload; the reloaded ones hold the edits.
  converged_across_reloads();
}

TEST_F(Offline, TheEditsArriveAfterTheServiceRestartsMidSession) {
  go_offline_and_edit();
  // The restarted service has no faults; both boards reconnect, or reload when it asks.
  service.restart();
  converged_across_reloads();
  until([&] { return a.board().pending_status->count.load() == 0; });
}

TEST_F(Convergence, AViewersEditIsRefusedWithItsReasonAndReloadsOnce) {
  Client c{service, "chen@example.test", "chen-dev-password", "u-chen", root / "c"};
  c.open();
  const std::uint64_t target = c.document().begin()->first;
  c.edit(moved(*c.board().host->world.lookup_synced({target}), 9.0));
  std::vector<std::string> reloads;
  while (reloads.empty()) {
    c.boards.step();
    reloads = c.boards.take_reloads();
    std::this_thread::yield();
  }
  EXPECT_EQ(reloads, std::vector<std::string>{kBoard});
  EXPECT_TRUE(c.state.message(kBoard).has_value());
  // The refused edit is not kept: the reloaded board has nothing left to send.
  c.open();
  EXPECT_EQ(c.board().pending_status->count.load(), 0u);
  EXPECT_NE(position_x(c.document().at(target)), 9.0);
}

}  // namespace
