// A fetched board made live against the local service: the world from the document, the
// realtime task's session, the first view and the failures that release everything.
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_client/realtime/base64.hpp>
#include <varkel_client/realtime/pending.hpp>
#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_core/yrs_map/local_commit.hpp>
#include <varkel_session/snapshot_cache.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>

namespace {

namespace fs = std::filesystem;
using varkel_base::json::Json;
using varkel_client::testing::run;
using varkel_session::board_load::load_board;

// Each test talks to its own service, logged in by SetUp, and follows one path: fetched() asks
// that service for the record, the test may alter it, and load_board turns it into a live board
// whose files lie under dir. Boards are locals of the test bodies, so they are destroyed before
// TearDown removes the directory and before the service member goes.
class BoardLoad : public ::testing::Test {
 protected:
  // A fatal failure in here makes gtest skip the test body, so no test runs without a login.
  void SetUp() override {
    auto client = varkel_client::BoardClient::create(service.url());
    ASSERT_TRUE(client.has_value());
    ASSERT_TRUE(run(varkel_client::auth::login(*client, "anna@example.test", "anna-dev-password")).has_value());
    // The URL and user id given here must match those the pending test passes to pending_path, or
    // it would write its file where the load does not look.
    state.set_auth(varkel_session::board_state::Auth{service.url(), client->token(), "u-anna"});
  }
  void TearDown() override { fs::remove_all(dir); }
  // Fetches anew on each call and moves the record out, so a test can change its copy without
  // touching another load.
  varkel_session::fetched::Fetched fetched() {
    auto record = run(varkel_session::board_fetch::fetch_state(state, "b-roadmap"));
    EXPECT_TRUE(record.has_value()) << varkel_base::message(record.error());
    return std::move(*record);
  }
  // Each call gives the same paths, which is how a second load in one test finds the file an
  // earlier board left.
  varkel_session::board_load::LoadOptions options() const {
    return {varkel_client::platform::Paths{dir / "session.json", dir / "auth.token", dir / "pending", dir / "snapshots"}, "Anna"};
  }
  // Reads the world back into the document's JSON form, so that tests can count its entities.
  static Json projection(const varkel_session::board_load::BoardHost& board) {
    return varkel_core::yrs_map::canonical_rollback::state_from_world(board.host->world, *board.registry);
  }

  varkel_client::testing::Service service;
  // The process id keeps test processes running side by side apart; tests within one process share
  // the name, hence the removal in TearDown.
  fs::path dir = fs::temp_directory_path() / ("varkel-load-" + std::to_string(::getpid()));
  varkel_session::board_state::BoardState state{std::nullopt};
};

TEST_F(BoardLoad, ACanonicalBoardShowsTheDocumentAndEachLoadHasItsOwnSession) {
  auto record = fetched();
  // An element the snapshot holds and the document does not is gone after the replacement.
  const std::uint64_t stray = (std::uint64_t{9} << 32) | 9;
  // Only the snapshot state gets the stray, id 38654705673; the canonical part of the record stays
  // as fetched, so the two disagree by exactly this element.
  record.state["entities"].push_back(
      {{"id", stray}, {"components", Json::array({{{"type", "entity_type"}, {"entity_type", "shape-element"}}})}});
  const auto board = load_board(std::move(record), options());
  ASSERT_TRUE(board.has_value()) << varkel_base::message(board.error());
  EXPECT_EQ(projection(*board)["entities"].size(), 3u);
  EXPECT_FALSE(board->host->world.lookup_synced({stray}).has_value());
  ASSERT_TRUE(board->replica && board->canonical_writer);
  // The writer signs with the board's own band id, the same id the pending test puts in its
  // envelope.
  EXPECT_EQ(board->canonical_writer->writer_client_id, board->client_band_id);
  EXPECT_GE(board->client_band_id, 1u);
  // The upper bound keeps the id within the integers a double holds exactly.
  EXPECT_LT(board->client_band_id, std::uint64_t{1} << 52);
  EXPECT_TRUE(board->remote_updates_rx && board->outgoing && board->rest);

  // The first board is still alive here, so two sessions on the same board exist side by side.
  const auto again = load_board(fetched(), options());
  ASSERT_TRUE(again.has_value()) << varkel_base::message(again.error());
  // An empty id would also differ from a filled one, so the inequality below proves little without
  // this check.
  EXPECT_FALSE(board->session_id.empty());
  EXPECT_NE(board->session_id, again->session_id);
}

TEST_F(BoardLoad, AnEditLeftPendingByAnEndedRunIsInTheWorldAtTheNextLoad) {
  const auto entity = *varkel_core::entity::EntityId::from_bits((std::uint64_t{5} << 32) | 5);
  {
    // The inner scope destroys this board before the next load begins.
    auto first = load_board(fetched(), options());
    ASSERT_TRUE(first.has_value()) << varkel_base::message(first.error());
    varkel_core::world_command::WorldCommand spawn;
    spawn.value = varkel_core::world_command::Spawn{
        entity, {Json{{"type", "entity_type"}, {"entity_type", "shape-element"}},
                 Json{{"type", "transform"}, {"position", {1.0, 2.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}};
    // The commit gives the encoded update, which is all the pending entry needs from this edit.
    const auto commit = varkel_core::yrs_map::local_commit::commit_local_commands(*first->replica, {}, std::span(&spawn, 1));
    ASSERT_TRUE(commit.has_value());
    varkel_client::realtime::OutgoingCommit pending;
    pending.event_type = "world_commit";
    pending.client_event_id = "left-pending";
    // The action list is empty on purpose: the edit travels only in the envelope's update, so an
    // element seen after the next load must have come from those bytes.
    pending.payload = Json{{"actions", Json::array()}};
    // Generation and sequence are taken from the first board's writer, so the entry names the
    // state the edit was made on.
    pending.yrs = varkel_client::realtime::ClientYrsEnvelope{
        "yrs-v1", 1, 2, first->canonical_writer->base_generation, first->canonical_writer->observed_seq,
        first->client_band_id, varkel_client::realtime::base64_encode(commit->update)};
    // The run ends before it sends anything: only the file remembers the edit.
    first->outgoing.reset();
    // Both handles are dropped before the file is written.
    first->commit_outgoing.reset();
    const auto path = varkel_session::snapshot_cache::pending_path(options().paths, service.url(), "u-anna", "b-roadmap");
    ASSERT_TRUE(varkel_client::realtime::save_pending(path, std::span(&pending, 1)).has_value());
  }
  // Read before the second load, because that load starts the task that may send the edit at once
  // and move the head.
  const auto head = service.control("GET", "/_control/boards/b-roadmap")["head"].get<std::int64_t>();
  const auto second = load_board(fetched(), options());
  ASSERT_TRUE(second.has_value()) << varkel_base::message(second.error());
  EXPECT_TRUE(second->host->world.lookup_synced({entity.to_bits()}).has_value());
  // The document's three elements plus the pending one.
  EXPECT_EQ(projection(*second)["entities"].size(), 4u);
  // Then the reopened board's task sends it and the service acknowledges it: the file empties
  // and the service's document holds the element. The test's own time limit ends a hang.
  const auto path = *varkel_session::snapshot_cache::pending_path(options().paths, service.url(), "u-anna", "b-roadmap");
  while (fs::exists(path)) std::this_thread::yield();
  // A file that vanished could also mean a dropped edit; a higher head shows that the service took
  // it.
  EXPECT_GT(service.control("GET", "/_control/boards/b-roadmap")["head"].get<std::int64_t>(), head);
  // With nothing left pending, a load shows it from the service's document alone.
  const auto third = load_board(fetched(), options());
  ASSERT_TRUE(third.has_value()) << varkel_base::message(third.error());
  EXPECT_TRUE(third->host->world.lookup_synced({entity.to_bits()}).has_value());
}

TEST_F(BoardLoad, AnAuthorityFlagInCapitalsFailsTheLoadAndLeavesNoConnection) {
  const Json info = service.control("GET", "/_control/boards/b-roadmap");
  // The genuine base is fetched before the fault is set, so the faked reply can carry the real
  // bytes.
  const auto base = fetched().canonical->base;
  // The reply repeats the real base, sequence and generation, which leaves the capitals in the
  // authority header as the point under test.
  service.control("POST", "/_control/faults",
                  {{"path", "/boards/b-roadmap/yrs/base"},
                   {"status", 200},
                   {"raw_body_b64", varkel_client::realtime::base64_encode(base)},
                   {"content_type", "application/octet-stream"},
                   {"headers", Json::array({Json::array({"x-base-seq", std::to_string(info["base_seq"].get<std::int64_t>())}),
                                            Json::array({"x-base-generation", std::to_string(info["generation"].get<std::int64_t>())}),
                                            Json::array({"x-client-yupdate-v1", "true"}),
                                            Json::array({"x-yrs-authority-v1", "TRUE"})})}});
  auto record = fetched();
  ASSERT_TRUE(record.canonical.has_value());
  // The fetch itself succeeds and reads "TRUE" as false, since the value is matched by case; it is
  // load_board that then refuses the record.
  EXPECT_FALSE(record.canonical->yrs_authority_v1);
  const auto board = load_board(std::move(record), options());
  ASSERT_FALSE(board.has_value());
  EXPECT_EQ(varkel_base::message(board.error()), "server does not provide canonical Yrs desktop authority");
  // The realtime task started before the failure is gone with everything else; the service
  // may take a moment to see its socket close. The test's own time limit ends a hang.
  while (!service.control("GET", "/_control/boards/b-roadmap")["connections"].empty()) std::this_thread::yield();
}

TEST_F(BoardLoad, WithoutTheAuthorityTheLoadFails) {
  auto record = fetched();
  // Everything else stays as fetched, so this flag alone decides the failure, with no faked reply
  // involved.
  record.canonical->yrs_authority_v1 = false;
  const auto board = load_board(std::move(record), options());
  ASSERT_FALSE(board.has_value());
  EXPECT_EQ(varkel_base::message(board.error()), "server does not provide canonical Yrs desktop authority");
}

// A document the replica cannot read fails the load, naming the step that read it.
TEST_F(BoardLoad, AnUnreadableDocumentNamesTheStepThatRefusedIt) {
  const std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff, 0x01};
  for (const bool in_base : {true, false}) {
    // Each pass needs a fresh record, because load_board consumes the one it is given.
    auto record = fetched();
    if (in_base) {
      record.canonical->base = garbage;
    } else {
      // The base stays intact here, so bootstrap succeeds and the load gets as far as catch-up
      // before it meets the bad bytes, appended after any fetched updates.
      record.canonical->updates.emplace_back().update = garbage;
    }
    const auto board = load_board(std::move(record), options());
    ASSERT_FALSE(board.has_value());
    // Exactly one step is recorded, and the message starts with its name, as in "canonical desktop
    // bootstrap: " followed by the cause.
    EXPECT_EQ(board.error().during, std::vector<std::string>{in_base ? "canonical desktop bootstrap" : "canonical desktop catch-up"});
    EXPECT_TRUE(std::holds_alternative<varkel_core::yrs_map::ModelError>(board.error().cause.cause));
    EXPECT_TRUE(varkel_base::message(board.error()).starts_with(board.error().during.front() + ": "));
  }
}

TEST_F(BoardLoad, ASavedZoomIsAtLeastTheSmallest) {
  // Zero and -3 are both raised to 0.01, while 2.5 is above the floor and passes through
  // unchanged, so exact float comparison holds.
  for (const auto& [saved, expected] : {std::pair{0.0f, 0.01f}, {-3.0f, 0.01f}, {2.5f, 2.5f}}) {
    auto record = fetched();
    record.view = varkel_session::fetched::SavedView{10.0f, 20.0f, saved};
    const auto board = load_board(std::move(record), options());
    ASSERT_TRUE(board.has_value()) << varkel_base::message(board.error());
    const auto view = board->host->camera_rig.view();
    EXPECT_EQ(view.zoom, expected) << saved;
    // Raising the zoom must not disturb the saved position.
    EXPECT_EQ(view.x, 10.0f);
  }
}

// The options are those of the other tests, paths included; it is the record without a canonical
// part that leaves the session id empty and the realtime members unset.
TEST_F(BoardLoad, AFileBoardHasNoRealtime) {
  varkel_session::fetched::Fetched record;
  record.state = Json{{"entities", Json::array()}};
  const auto board = load_board(std::move(record), options());
  ASSERT_TRUE(board.has_value());
  EXPECT_TRUE(board->session_id.empty());
  EXPECT_FALSE(board->rest || board->outgoing || board->replica);
}

}  // namespace
