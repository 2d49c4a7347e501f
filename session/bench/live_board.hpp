#pragma once
// A board of the local service made live in a board session of the benchmark's own, signed in
// as a seed user, active, with its commits kept in a queue here: the service's copy of its
// document per commit is not what a benchmark times.
#include <cstdio>
#include <optional>
#include <string>

#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/lifecycle.hpp>

namespace varkel_session_bench {

struct LiveBoard {
  varkel_client::testing::Service service;
  varkel_session::board_state::BoardState state{std::nullopt};
  varkel_session::event_routing::RoutingConfig config;
  varkel_session::lifecycle::Boards boards{state, config};
  std::optional<varkel_client::realtime::Receiver<varkel_client::realtime::Outgoing>> sent;

  // The board loaded and made active; null, with why on standard error, otherwise.
  varkel_session::board_load::BoardHost* open(const std::string& board_id) {
    const auto refused = [](const std::string& why) {
      std::fprintf(stderr, "the bench's board did not open: %s\n", why.c_str());
      return nullptr;
    };
    auto client = varkel_client::BoardClient::create(service.url());
    if (!client || !varkel_client::testing::run(varkel_client::auth::login(*client, "anna@example.test", "anna-dev-password")))
      return refused("no sign-in");
    state.set_auth(varkel_session::board_state::Auth{service.url(), client->token(), "u-anna"});
    auto record = varkel_client::testing::run(varkel_session::board_fetch::fetch_state(state, board_id));
    if (!record) return refused(varkel_base::message(record.error()));
    auto loaded = varkel_session::board_load::load_board(std::move(*record), {std::nullopt, "Anna"});
    if (!loaded) return refused(varkel_base::message(loaded.error()));
    auto [tx, rx] = varkel_client::realtime::make_queue<varkel_client::realtime::Outgoing>();
    loaded->commit_outgoing = std::move(tx);
    sent.emplace(std::move(rx));
    boards.add(std::move(*loaded));
    boards.set_active(board_id);
    return boards.find(board_id);
  }
  // The commits sent so far, dropped.
  void drop_sent() {
    while (sent && sent->try_pop()) {
    }
  }
};

}  // namespace varkel_session_bench
