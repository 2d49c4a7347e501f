#pragma once
// One signed-in client of varkel-session with its open boards, as the commands that keep a
// board live hold it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <varkel_client/network.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_client/token_store.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/lifecycle.hpp>

namespace varkel_session {

struct Session {
  Session(boost::asio::thread_pool& pool, const std::string& api,
          const std::optional<varkel_client::token_store::SignIn>& sign_in,
          std::optional<varkel_client::platform::Paths> paths)
      : pool(pool), state(std::move(paths)), boards(state, config) {
    if (!sign_in) return;
    state.set_auth(board_state::Auth{api, sign_in->token, sign_in->user_id});
    // Others see the user by the name the service gives, as in the window.
    if (const auto me = boost::asio::co_spawn(pool, varkel_client::network::fetch_me(api, sign_in->token),
                                              boost::asio::use_future)
                            .get()) {
      display_name = me->username;
    }
    boards.set_user(sign_in->user_id, display_name);
  }
  // The board fetched and loaded, and active.
  board_load::BoardHost* open(const std::string& board_id) {
    auto record = boost::asio::co_spawn(pool, board_fetch::fetch_state(state, board_id), boost::asio::use_future).get();
    if (!record) {
      std::cerr << "varkel-session: fetch failed: " << varkel_base::message(record.error()) << '\n';
      return nullptr;
    }
    if (record->realtime) events_since = record->realtime->since;
    auto board = board_load::load_board(std::move(*record), {state.paths(), display_name});
    if (!board) {
      std::cerr << "varkel-session: build board " << board_id << " failed: " << varkel_base::message(board.error()) << '\n';
      return nullptr;
    }
    boards.add(std::move(*board));
    boards.set_active(board_id);
    ++loads;
    return boards.find(board_id);
  }
  // One frame of the active board. A board that asked for a reload (its document left behind
  // by a resync, a refused commit or an update it could not apply) is fetched and loaded
  // again, as the window does, and tried again after a pause while its fetch fails.
  bool step() {
    const bool completed = boards.step();
    for (auto& board_id : boards.take_reloads()) {
      if (std::ranges::find(reloads, board_id) == reloads.end()) reloads.push_back(std::move(board_id));
    }
    if (!reloads.empty() && std::chrono::steady_clock::now() >= next_reload) {
      std::erase_if(reloads, [this](const std::string& board_id) { return open(board_id) != nullptr; });
      next_reload = std::chrono::steady_clock::now() + board_state::kFirstRetry;
    }
    return completed;
  }

  boost::asio::thread_pool& pool;
  event_routing::RoutingConfig config;
  board_state::BoardState state;
  lifecycle::Boards boards;
  // The signed-in user's name; empty (shown as "Desktop") when the service did not say.
  std::string display_name;
  // The newest event the fetch saw: the service's log is read after it.
  std::int64_t events_since = 0;
  // Boards loaded so far, reloads among them: each load starts following and presenting afresh.
  std::uint64_t loads = 0;
  // The boards dropped for a reload whose fetch has not succeeded yet.
  std::vector<std::string> reloads;
  std::chrono::steady_clock::time_point next_reload{};
};

}  // namespace varkel_session
