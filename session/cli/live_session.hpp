#pragma once
// One signed-in client of varkel-session with its open boards, as the commands that keep a
// board live hold it.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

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
    if (sign_in) state.set_auth(board_state::Auth{api, sign_in->token, sign_in->user_id});
  }
  // The board fetched and loaded, and active.
  board_load::BoardHost* open(const std::string& board_id) {
    auto record = boost::asio::co_spawn(pool, board_fetch::fetch_state(state, board_id), boost::asio::use_future).get();
    if (!record) {
      std::cerr << "varkel-session: fetch failed: " << record.error().text << '\n';
      return nullptr;
    }
    if (record->realtime) events_since = record->realtime->since;
    auto board = board_load::load_board(std::move(*record), {state.paths(), ""});
    if (!board) {
      std::cerr << "varkel-session: build board " << board_id << " failed: " << board.error().text << '\n';
      return nullptr;
    }
    boards.add(std::move(*board));
    boards.set_active(board_id);
    return boards.find(board_id);
  }

  boost::asio::thread_pool& pool;
  event_routing::RoutingConfig config;
  board_state::BoardState state;
  lifecycle::Boards boards;
  // The newest event the fetch saw: the service's log is read after it.
  std::int64_t events_since = 0;
};

}  // namespace varkel_session
