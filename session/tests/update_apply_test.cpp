// Edits between a loaded board's world and its document: held-back local edits written and
// sent as enveloped commits, other users' updates applied in their passes, and where each
// host event goes.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/canonical.hpp>
#include <varkel_session/event_routing.hpp>
#include <varkel_session/update_apply.hpp>

namespace {

namespace fs = std::filesystem;
namespace realtime = varkel_client::realtime;
using varkel_base::json::Json;
using varkel_client::testing::run;
using varkel_session::board_load::BoardHost;
using varkel_session::canonical::ShadowCommits;

// The value is 30064771079. The tests use it as an id the loaded board does not hold yet, so
// finding it in the document or in the world afterwards shows that the spawn was applied.
constexpr std::uint64_t kNewId = (std::uint64_t{7} << 32) | 7;

// The wire form of a spawn with two component records. Its position (1, 2) differs from the (5, 6)
// that a later action sets, so a test can tell which of the two was written last.
Json spawn_command(std::uint64_t id) {
  return Json{{"type", "spawn"},
              {"entity", id},
              {"components",
               Json::array({{{"type", "entity_type"}, {"entity_type", "shape-element"}},
                            {{"type", "transform"}, {"position", {1.0, 2.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}})}};
}

// Loads b-roadmap from the local service as Anna and then puts a queue of the fixture's own in
// place of the board's outgoing one. A test hands edits to commit or updates to
// apply_remote_updates, then looks at three places: the board's document or world, the queue of
// sent commits, and the resync requests and messages in state.
class UpdateApply : public ::testing::Test {
 protected:
  // The order matters: the login gives the token, set_auth puts it into state, and the fetch reads
  // it from there. Each ASSERT ends the set-up at the first step that fails, and googletest then
  // skips the test body, which dereferences board and sent unchecked.
  void SetUp() override {
    auto client = varkel_client::BoardClient::create(service.url());
    ASSERT_TRUE(client.has_value());
    ASSERT_TRUE(run(varkel_client::auth::login(*client, "anna@example.test", "anna-dev-password")).has_value());
    state.set_auth(varkel_session::board_state::Auth{service.url(), client->token(), "u-anna"});
    auto record = run(varkel_session::board_fetch::fetch_state(state, "b-roadmap"));
    ASSERT_TRUE(record.has_value()) << varkel_base::message(record.error());
    auto loaded = varkel_session::board_load::load_board(std::move(*record), {std::nullopt, "Anna"});
    ASSERT_TRUE(loaded.has_value()) << varkel_base::message(loaded.error());
    board.emplace(std::move(*loaded));
    // The sent commits stay here instead of reaching the service.
    auto [tx, rx] = realtime::make_queue<realtime::Outgoing>();
    board->commit_outgoing = std::move(tx);
    // The fixture holds the receiving end because its lifetime is the channel's: a test that
    // resets it closes the channel and makes the next send fail.
    sent.emplace(std::move(rx));
  }
  // Empties the queue, so a second call returns what was sent since the first. An item that is no
  // commit makes std::get throw and fails the test.
  std::vector<realtime::OutgoingCommit> sent_commits() {
    std::vector<realtime::OutgoingCommit> commits;
    while (auto item = sent->try_pop()) commits.push_back(std::get<realtime::Commit>(*item).commit);
    return commits;
  }
  // Takes the edits by reference: those of this board are removed from shadow whether they were
  // sent or refused, and those of other boards stay in it.
  bool commit(ShadowCommits& shadow) { return varkel_session::update_apply::commit_local_edits(*board, state, shadow); }
  bool in_document(std::uint64_t id) const { return board->replica->known().contains(id); }

  varkel_client::testing::Service service;
  varkel_session::board_state::BoardState state{std::nullopt};
  std::optional<BoardHost> board;
  std::optional<realtime::Receiver<realtime::Outgoing>> sent;
};

TEST_F(UpdateApply, ForwardCommandsAreWrittenAndEachEditIsItsOwnCommitWithoutOps) {
  const auto set = Json{{"type", "set_component"},
                        {"entity", kNewId},
                        {"component", {{"type", "transform"}, {"position", {5.0, 6.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}};
  // Three held-back edits for two boards. The null "ops" of the first counts as none, so its two
  // actions are written from their forward commands instead. The b-other edit stands between the
  // two of b-roadmap to show that it is passed over and does not stop the one behind it.
  ShadowCommits shadow{
      {"b-roadmap", {{"ops", nullptr}, {"actions", {{{"forward", {spawn_command(kNewId)}}}, {{"forward", {set}}}}}, {"client_event_id", "c:1"}}},
      {"b-other", {{"actions", Json::array()}}},
      {"b-roadmap", {{"actions", {{{"forward", {{{"type", "despawn"}, {"entity", kNewId}}}}}}}, {"client_event_id", "c:2"}}},
  };
  // The first edit is committed alone, so that the document can be checked before the despawn in
  // the last one removes the element again.
  ShadowCommits first{shadow.front()};
  shadow.pop_front();
  ASSERT_TRUE(commit(first));
  // The spawn's records, then the whole transform of the second action.
  const auto& written = board->replica->known().at(kNewId);
  EXPECT_EQ(written.at("transform")["position"], Json({5.0, 6.0}));
  EXPECT_TRUE(written.contains("entity_type"));
  ASSERT_TRUE(commit(shadow));
  EXPECT_FALSE(in_document(kNewId));
  const auto commits = sent_commits();
  // One commit for each b-roadmap edit: the first holds two actions and still goes out once, under
  // its own client_event_id.
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[0].client_event_id, "c:1");
  EXPECT_EQ(commits[1].client_event_id, "c:2");
  for (const auto& sent_commit : commits) {
    EXPECT_EQ(sent_commit.event_type, "world_commit");
    EXPECT_FALSE(sent_commit.payload.contains("ops"));
    EXPECT_TRUE(sent_commit.payload.contains("actions"));
    ASSERT_TRUE(sent_commit.yrs.has_value());
    EXPECT_EQ(sent_commit.yrs->writer_client_id, board->client_band_id);
    EXPECT_EQ(sent_commit.yrs->schema_version, 2);
    EXPECT_FALSE(sent_commit.yrs->update_b64.empty());
  }
  ASSERT_EQ(shadow.size(), 1u);
  EXPECT_EQ(shadow.front().board_id, "b-other");
  EXPECT_TRUE(state.drain_resync_requests().empty());
}

TEST_F(UpdateApply, ABadEditIsNotSentAndTheBoardReloads) {
  // First a good spawn, so that the document has a shape whose geometry is opaque.
  const Json ops = {{{"op", "create"}, {"entity", kNewId}},
                    {{"op", "set_opaque"}, {"entity", kNewId}, {"component", "shape-element.geometry"}, {"value", {{"type", "shape-element.geometry"}, {"kind", "rect"}}}}};
  ShadowCommits good{{"b-roadmap", {{"ops", ops}}}};
  ASSERT_TRUE(commit(good));
  ASSERT_EQ(sent_commits().size(), 1u);
  // Two ways to fail: ops of the wrong JSON type, and a field set inside a component that the good
  // edit stored as one opaque value.
  for (const auto& payload :
       {Json{{"ops", "not a list"}},
        Json{{"ops", {{{"op", "set_field"}, {"entity", kNewId}, {"component", "shape-element.geometry"}, {"field", "kind"}, {"value", "oval"}}}}}}) {
    // A second edit waits behind the bad one. It is neither sent nor kept, because the reload
    // replaces the document it was made on.
    ShadowCommits shadow{{"b-roadmap", payload}, {"b-roadmap", {{"actions", Json::array()}}}};
    EXPECT_FALSE(commit(shadow)) << payload.dump();
    EXPECT_TRUE(sent_commits().empty()) << payload.dump();
    EXPECT_TRUE(shadow.empty());
    // One request for the two dropped edits. Draining also empties the list, so the next payload
    // starts from none.
    EXPECT_EQ(state.drain_resync_requests(), std::vector<std::string>{"b-roadmap"});
  }
}

// The reload throws the edit away: the board keeps why, for whoever made it.
TEST_F(UpdateApply, AFailedEditLeavesItsReasonForTheBoard) {
  ShadowCommits bad{{"b-roadmap", {{"ops", "not a list"}}}};
  EXPECT_FALSE(commit(bad));
  EXPECT_EQ(state.message("b-roadmap"), "canonical commit field delta: invalid type: string, expected a list of document mutations");
  sent.reset();  // the realtime task has gone
  ShadowCommits unsent{{"b-roadmap", {{"actions", {{{"forward", {spawn_command(kNewId)}}}}}}}};
  EXPECT_FALSE(commit(unsent));
  EXPECT_EQ(state.message("b-roadmap"), "realtime outgoing channel closed");
}

TEST_F(UpdateApply, WithoutAReplicaTheEditsAreNotSent) {
  EXPECT_TRUE(varkel_session::canonical::canonical_text_v2(*board));
  // Without a replica there is no document to write the edit into, so the commit fails and asks
  // for a reload instead of sending an edit without an update.
  board->replica.reset();
  EXPECT_FALSE(varkel_session::canonical::canonical_text_v2(*board));
  ShadowCommits shadow{{"b-roadmap", {{"actions", Json::array()}}}};
  EXPECT_FALSE(commit(shadow));
  EXPECT_TRUE(sent_commits().empty());
  EXPECT_EQ(state.drain_resync_requests().size(), 1u);
}

TEST_F(UpdateApply, ARejectionStopsTheFrameAfterItsOrdinalAndItsReasonStays) {
  // The order is what is tested: the ordinal ahead of the rejection is applied (3), and the spawn
  // behind it is not.
  std::vector<realtime::RemoteUpdate> updates;
  updates.emplace_back(realtime::remote::IdOrdinal{3});
  updates.emplace_back(realtime::remote::Rejected{"viewer may not edit", "c:9"});
  auto spawn = varkel_core::world_command::from_json(spawn_command(kNewId));
  ASSERT_TRUE(spawn.has_value());
  updates.emplace_back(realtime::remote::Commands{{*spawn}});
  EXPECT_FALSE(varkel_session::update_apply::apply_remote_updates(*board, state, std::move(updates), {}));
  EXPECT_EQ(board->host->commits.wire_ids.id_ordinal, 3u);
  EXPECT_FALSE(board->host->world.lookup_synced({kNewId}).has_value());
  EXPECT_EQ(state.drain_resync_requests(), std::vector<std::string>{"b-roadmap"});
  EXPECT_EQ(state.message("b-roadmap"), "viewer may not edit");
}

TEST_F(UpdateApply, CommandsOfAFrameGoBeforeItsDocumentUpdatesAndABadUpdateReloads) {
  auto spawn = varkel_core::world_command::from_json(spawn_command(kNewId));
  ASSERT_TRUE(spawn.has_value());
  std::vector<realtime::RemoteUpdate> updates;
  // Bytes that cannot be read as an update, placed ahead of the spawn. The spawn still reaches the
  // world, which shows that the commands are not applied in list order but before the document
  // updates.
  updates.emplace_back(realtime::remote::DocumentUpdate{{0xff, 0x01, 0x02}, 5});
  updates.emplace_back(realtime::remote::Commands{{*spawn}});
  EXPECT_FALSE(varkel_session::update_apply::apply_remote_updates(*board, state, std::move(updates), {}));
  EXPECT_TRUE(board->host->world.lookup_synced({kNewId}).has_value());
  EXPECT_EQ(state.drain_resync_requests().size(), 1u);
}

TEST_F(UpdateApply, ARefusedSessionMakesTheBoardReadOnly) {
  std::vector<realtime::RemoteUpdate> updates;
  updates.emplace_back(realtime::remote::Refused{403, "forbidden"});
  // A refused session counts as handled: the call returns true and no reload is asked for, since
  // the board stays open for reading.
  EXPECT_TRUE(varkel_session::update_apply::apply_remote_updates(*board, state, std::move(updates), {}));
  EXPECT_TRUE(board->read_only);
  EXPECT_EQ(board->last_message, "forbidden");
  EXPECT_TRUE(state.drain_resync_requests().empty());
}

TEST(CanonicalEnvelope, TheSchemaVersionMustFitTheWire) {
  const std::vector<std::uint8_t> update{1, 2, 3};
  const varkel_session::board_load::CanonicalWriter writer{4, 9, 77, true};
  // 2147483648 is 2^31, one more than a signed 32-bit integer holds, so no envelope is made. The
  // next call uses the largest value that fits.
  EXPECT_FALSE(varkel_session::canonical::canonical_client_envelope(update, writer, 2147483648u).has_value());
  const auto envelope = varkel_session::canonical::canonical_client_envelope(update, writer, 2147483647u);
  ASSERT_TRUE(envelope.has_value());
  EXPECT_EQ(envelope->schema_version, 2147483647);
  EXPECT_EQ(envelope->update_b64, "AQID");
  EXPECT_EQ((std::tuple{envelope->base_generation, envelope->observed_seq, envelope->writer_client_id}), (std::tuple{4, 9, 77u}));
}

}  // namespace
