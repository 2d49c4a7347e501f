// Two clients of one board against the local service: edits made through one host reach the
// other's world and both documents end equal; a board that goes keeps its edits.
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/realtime/pending.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_renderer/host/selection_state.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/lifecycle.hpp>
#include <varkel_session/snapshot_cache.hpp>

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
  void open() {
    auto record = run(varkel_session::board_fetch::fetch_state(state, kBoard));
    ASSERT_TRUE(record.has_value()) << record.error().text;
    auto board = varkel_session::board_load::load_board(std::move(*record), {paths(), "Tester"});
    ASSERT_TRUE(board.has_value()) << board.error().text;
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
  void TearDown() override { fs::remove_all(root); }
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

world_command::WorldCommand moved(varkel_core::entity::EntityId entity, double x) {
  world_command::WorldCommand command;
  command.value = world_command::SetComponent{
      entity, Json{{"type", "transform"}, {"position", {x, 0.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}};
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
  const auto x_on = [&](Client& client) {
    return client.board().host->world.get<varkel_core::components::Transform>(entity_on(client))->position.x;
  };
  const float start = x_on(a);
  varkel_renderer::host::selection_state::select_entity(*a.board().host, entity_on(a));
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
  until([&] { return red_on(a) && a.document() == b.document(); });
  EXPECT_EQ(x_on(a), nudged);
  EXPECT_EQ(x_on(b), nudged);
  EXPECT_EQ(a.document().at(target).at("shape")["position"][0].get<double>(), nudged);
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
    varkel_renderer::host::selection_state::select_entity(*a.board().host, local());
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
