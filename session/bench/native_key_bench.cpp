// A typed key on a canonical board, against the same intent on a bare replica, in one run:
//   session native_key chars=10000 key_us=<t> replica_us=<t> ratio=<key_us/replica_us>
// One key typed through the board session's key queue into a text box of 10,000 characters
// being edited (the intent anchored, written into the replica, the world and the caret
// updated, the commit enveloped and queued), against the same intent anchored and applied on
// a bare replica of the same document. Medians of 300 keys each.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include <crdt/map.hpp>

#include <varkel_base/clock.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text_session.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/controls.hpp>
#include <varkel_session/lifecycle.hpp>

#include <varkel_base/testing/timing.hpp>

#include "live_board.hpp"

namespace {

using varkel_base::testing::median;

namespace realtime = varkel_client::realtime;
namespace yrs_map = varkel_core::yrs_map;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using Clock = std::chrono::steady_clock;

constexpr const char* kBoard = "b-roadmap";
constexpr std::uint32_t kChars = 10000;
// The text grows by one character per key, from 10,000 to 10,300, so the last key works on a text
// only 3 percent longer than the first.
constexpr int kKeys = 300;
// High word 1, low word 5000, which is 4294972296. The same number serves as the world entity's
// bits, its synced id and the key the replica is searched by.
constexpr std::uint64_t kText = (std::uint64_t{1} << 32) | 5000;

double us_since(Clock::time_point start) { return std::chrono::duration<double, std::micro>(Clock::now() - start).count(); }

int fail(const std::string& why) {
  std::fprintf(stderr, "session bench: %s\n", why.c_str());
  return 1;
}

}  // namespace

// The order of the setup matters: the text box is committed to the board's document before the
// bare replica is built from that document's state, so both sides start from the same 10,000
// characters. Each round then appends one "a" to both, which keeps their lengths equal.
int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  varkel_session_bench::LiveBoard live;
  const auto opened_board = live.open(kBoard);
  if (!opened_board) return fail("the board did not open");
  auto& boards = live.boards;
  auto& board = *opened_board;
  auto& host = *board.host;

  const EntityId entity = *EntityId::from_bits(kText);
  varkel_core::world_command::WorldCommand spawn;
  // All the characters sit in one span of one paragraph, so block 0 is the only block and the
  // caret offsets below count straight through the text.
  spawn.value = varkel_core::world_command::Spawn{
      entity, {Json{{"type", "text.content"}, {"x", 0.0}, {"y", 400.0}, {"width", 600.0},
                    {"blocks", {{{"type", "paragraph"}, {"spans", {{{"text", std::string(kChars, 'x')}}}}}}}}}};
  host.apply_world_commands(std::span(&spawn, 1));
  host.world.bind_synced(entity, {kText});
  host.flush_ui_events();
  if (!boards.step()) return fail("the text box was not committed");
  // The spawn's own commit leaves the queue here, before the first timed key.
  live.drop_sent();
  if (!varkel_editor::host::selection_state::start_seeded_edit(host, entity, std::nullopt)) return fail("no edit");
  // Used for both ends of the selection, this is a collapsed caret behind the last character, so
  // typed keys append.
  const varkel_core::text::TextPoint end{0, kChars, true};
  (void)host.bounds_providers->set_canonical_text_selection(host.world, entity, end, end);

  // The bare replica: the same document, the same session and intent.
  auto bare = yrs_map::authority_replica::AuthorityReplica::bootstrap_from_update_with_schema_and_config(
      board.replica->shadow().doc().read()->encode_state_as_update(), board.client_band_id + 1,
      board.replica->shadow().schema(), {.capture_timeout_ms = 500, .clock = std::make_shared<varkel_base::clock::SteadyClock>()});
  if (!bare) return fail(yrs_map::message(bare.error()));
  // The same caret as on the board, in the replica's own selection type: block 0, offset 10,000,
  // both ends equal.
  const yrs_map::text_anchor::LocalTextSelection at_end{{0, kChars, 1}, {0, kChars, 1}};
  auto opened = yrs_map::text_session::open_text_session(*bare, kText, at_end);
  if (!opened) return fail(yrs_map::message(opened.error()));

  std::vector<double> key_us;
  std::vector<double> replica_us;
  // Each round times one key on either side, so a slow spell of the machine falls on both and not
  // on one median alone.
  for (int i = 0; i < kKeys; ++i) {
    auto start = Clock::now();
    // No board step runs in this loop, so the time covers just what this call does itself.
    varkel_session::controls::queue_key(boards, true, "KeyA", "a");
    key_us.push_back(us_since(start));
    // Emptied outside the timed part, so the queue does not grow over the 300 keys.
    live.drop_sent();

    // Round i finds i characters already appended: the caret is at 10,000 in round 0 and at 10,299
    // in round 299.
    const std::uint32_t offset = kChars + static_cast<std::uint32_t>(i);
    const yrs_map::text_anchor::LocalTextSelection caret{{0, offset, 1}, {0, offset, 1}};
    const yrs_map::text_intents::LocalTextIntent intent{yrs_map::text_intents::Local::InsertText{false, Json::object(), caret, "a"}};
    start = Clock::now();
    // The lambda bounds the read transaction: it ends on return, before the intent is applied to
    // the same replica. Anchoring stays inside the timed part because the board's key pays for it
    // too.
    auto anchored = [&]() -> yrs_map::ModelResult<yrs_map::text_intents::TextIntent> {
      const auto txn = bare->shadow().doc().read();
      const auto entities = crdt::find_root_map(*txn, yrs_map::kEntitiesRoot);
      const auto location = yrs_map::text::find_content(*txn, *entities, kText, "text.content");
      if (!location) return std::unexpected(location.error());
      return yrs_map::text_intents::anchor_local_text_intent(*txn, location->content, intent);
    }();
    if (!anchored) return fail(yrs_map::message(anchored.error()));
    // The session and epoch stay those of the opening, while the request number runs from 1 to
    // 300.
    auto commit = yrs_map::text_session::apply_text_intent(*bare, opened->session, opened->epoch, static_cast<std::uint64_t>(i) + 1, *anchored);
    replica_us.push_back(us_since(start));
    if (!commit) return fail(yrs_map::message(commit.error().error));
  }
  // The times count only if the keys went through the native text session, whose request number
  // must stand at 301 after 300 keys.
  const auto session = *boards.native_text_session(kBoard);
  if (!session || session->request_seq != kKeys + 1) return fail("not every key was committed natively");
  const double key = median(key_us);
  const double replica = median(replica_us);
  std::printf("session native_key chars=%u key_us=%.1f replica_us=%.1f ratio=%.2f\n", kChars, key, replica, key / replica);
  return 0;
}
