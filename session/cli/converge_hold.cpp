#include "converge_hold.hpp"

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
  const auto until = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < until) {
    (void)session.step();
    std::this_thread::sleep_for(kFrame);
  }
}

}  // namespace varkel_session
