#pragma once
// presence: a board kept live without a window, showing other people on it and, when asked,
// following one of them or presenting.
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include <varkel_client/token_store.hpp>

namespace varkel_session {

// presence BOARD [--follow USER] [--present] [--laser X,Y] [--seconds N]: steps the board's
// frames at 60 Hz, for N seconds or until interrupted, and prints one JSON line whenever
// other users' cursors, the follow state or the camera change. Once the board's realtime
// session lists its users, it follows USER, starts presenting, and points the laser at X,Y.
int show_presence(boost::asio::thread_pool& pool, const std::string& api,
             const std::optional<varkel_client::token_store::SignIn>& sign_in, const std::vector<std::string>& args);

}  // namespace varkel_session
