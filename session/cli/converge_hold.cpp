/*
 * Reduces a board to two hashes, one of its live world and one of its replica's document, and
 * keeps a session stepping for a set time. Both sides are first brought to one shape, components
 * by element id, so that a single function hashes them and the results compare as strings.
 */
#include "converge_hold.hpp"

#include <csignal>
#include <thread>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_core/yrs_map/entity_index.hpp>
#include <varkel_session/snapshot_cache.hpp>

namespace varkel_session {

namespace yrs_map = varkel_core::yrs_map;
using varkel_base::json::Json;

namespace {

constexpr auto kFrame = std::chrono::milliseconds(16);

// The handler may interrupt the loop at any point, and this is the type a signal handler can
// portably write.
volatile std::sig_atomic_t interrupted = 0;

std::string projection_digest(const yrs_map::entity_index::EntityIndex& entities) {
  Json object = Json::object();
  for (const auto& [id, components] : entities) {
    Json record = Json::object();
    for (const auto& [type, value] : components) record[type] = value;
    object[std::to_string(id)] = std::move(record);
  }
  return snapshot_cache::sha256_prefix(object.dump());
}

}  // namespace

Digests digests(const board_load::BoardHost& board) {
  const auto shown = yrs_map::canonical_rollback::state_from_world(board.host->world, *board.registry);
  return {projection_digest(yrs_map::entity_index::index(shown)), projection_digest(board.replica->known())};
}

void hold(Session& session, std::chrono::milliseconds time) {
  // An interrupt ends the hold early and the comparison still runs: whoever drives the
  // others' edits need not guess how long they take.
  interrupted = 0;
  // The old handlers are kept and put back after the loop, so that a later interrupt acts as it
  // did before the hold.
  struct sigaction action {};
  action.sa_handler = [](int) { interrupted = 1; };
  ::sigemptyset(&action.sa_mask);
  struct sigaction old_int {}, old_term {};
  ::sigaction(SIGINT, &action, &old_int);
  ::sigaction(SIGTERM, &action, &old_term);
  const auto until = std::chrono::steady_clock::now() + time;
  while (interrupted == 0 && std::chrono::steady_clock::now() < until) {
    (void)session.step();
    // The pause comes on top of the step's own time: a hold of 1000 ms makes at most 63 steps.
    std::this_thread::sleep_for(kFrame);
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGTERM, &old_term, nullptr);
}

}  // namespace varkel_session
